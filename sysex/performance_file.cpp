/*
 * Converts a Performance to and from its JSON document. Writing puts the unit's encodings into one
 * byte array and adds the values that array cannot hold as a layer beside it. Reading goes the
 * same way in a fixed order: format, byte array, tuning tables, program table, then the layer,
 * which overrides what the bytes gave. Each reader fills a scratch record and copies it out at the
 * end, so the helpers may stop halfway through a bad array without harm to the caller's state.
 */
#include "sysex/performance_file.h"

#include <cstring>
#include <memory>
#include <string>

#include "engine/voice_params.h"
#include "sysex/tx81z_records.h"

namespace vzor {

namespace {

using nlohmann::json;

// Byte offsets inside "data".
constexpr size_t kPcedAt = 4;
// Each block starts where the one before it ends: the 832 voice bytes fill 169 to 1000, the octave
// table 1001 to 1024, and the full table runs from 1025 to the end at 1281. Changing one size
// moves all later offsets.
constexpr size_t kEffectAt = 114;
constexpr size_t kVoicesAt = 169;
constexpr size_t kOctaveAt = 1001;
constexpr size_t kFullAt = 1025;

// A JSON integer (signed or unsigned) within [lo, hi]; floats, strings and
// unsigned values beyond int64 are refused.
bool IntegerWithin(const json& v, int64_t lo, int64_t hi, int64_t& out) {
  // Unsigned goes first because is_number_integer is true for it too, and reading 2^63 as int64
  // would turn it negative. The test for a negative hi is needed because the cast below would make
  // it a huge limit.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (hi < 0 || u > static_cast<uint64_t>(hi)) return false;
    out = static_cast<int64_t>(u);
    return out >= lo;
  }
  if (!v.is_number_integer()) return false;
  out = v.get<int64_t>();
  return out >= lo && out <= hi;
}

// An array of exactly n integers within [lo, hi].
template <typename T>
bool IntArray(const json& v, size_t n, int64_t lo, int64_t hi, T* out) {
  // A failure can leave the first elements written, so callers pass a local array or a scratch
  // record. The range must fit T, since the cast does not check it.
  if (!v.is_array() || v.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    int64_t x = 0;
    if (!IntegerWithin(v[i], lo, hi, x)) return false;
    out[i] = static_cast<T>(x);
  }
  return true;
}

// Takes JSON true and false only; 0 and 1 are refused.
bool BoolArray(const json& v, size_t n, bool* out) {
  if (!v.is_array() || v.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!v[i].is_boolean()) return false;
    out[i] = v[i].get<bool>();
  }
  return true;
}

// A string member of at most maxBytes bytes (UTF-8 counted in bytes) into a
// NUL-terminated buffer; a missing member reads as empty.
template <size_t N>
bool ReadSourceText(const json& voice, const char* name, size_t maxBytes, char (&out)[N]) {
  static_assert(N > 0);
  // Zeroing the whole buffer supplies the closing NUL and leaves no bytes of an earlier text
  // behind.
  std::memset(out, 0, N);
  const auto it = voice.find(name);
  if (it == voice.end()) return true;
  if (!it->is_string()) return false;
  const std::string& text = it->get_ref<const std::string&>();
  // The second test keeps one byte for the NUL: a text of N bytes is refused, one of N - 1 fits if
  // maxBytes allows it.
  if (text.size() > maxBytes || text.size() >= N) return false;
  std::memcpy(out, text.data(), text.size());
  return true;
}

// A member that is absent leaves the value already in the state: pans from the output assigns,
// notes from the PCED. After a failure the state is half changed and the caller must drop it.
bool ReadLayer(const json& layer, PerformanceState& s) {
  if (!layer.is_object()) return false;
  if (const auto it = layer.find("pan"); it != layer.end() && !IntArray(*it, kPartCount, -100, 100, s.pan)) {
    return false;
  }
  if (const auto it = layer.find("voices"); it != layer.end()) {
    if (!it->is_array() || it->size() != static_cast<size_t>(kPartCount)) return false;
    for (int p = 0; p < kPartCount; ++p) {
      const json& v = (*it)[static_cast<size_t>(p)];
      if (!v.is_object()) return false;
      PartSource& src = s.sources[p];
      if (!ReadSourceText(v, "path", kMaxSourcePathBytes, src.path)) return false;
      if (!ReadSourceText(v, "hardwareName", kMaxSourceHardwareNameBytes, src.hardwareName)) return false;
      src.edited = false;
      if (const auto e = v.find("edited"); e != v.end()) {
        if (!e->is_boolean()) return false;
        src.edited = e->get<bool>();
      }
    }
  }
  if (const auto it = layer.find("multiTimbral"); it != layer.end()) {
    if (!it->is_boolean()) return false;
    s.multiTimbral = it->get<bool>();
  }
  if (const auto it = layer.find("lfoOwn"); it != layer.end() && !BoolArray(*it, kPartCount, s.lfoOwn)) return false;
  if (const auto it = layer.find("maxNotes"); it != layer.end()) {
    // Read into an array of its own because the notes are spread over the part records. Only each
    // part's range is checked here; the caller runs IsValid on the whole state afterwards.
    uint8_t notes[kPartCount];
    if (!IntArray(*it, kPartCount, 0, kMaxPerformanceNotes, notes)) return false;
    for (int p = 0; p < kPartCount; ++p) s.pced.parts[p].maxNotes = notes[p];
  }
  return true;
}

}  // namespace

// The voice bytes lie part after part, kVoiceParamCount to each. A value outside its parameter's
// range refuses the whole block; nothing is clamped.
bool PerformanceFromBytes(const uint8_t* pced, size_t pcedSize, const uint8_t* effect, size_t effectSize,
                          const uint8_t (&voices)[kPartVoiceBytes], PerformanceState& out) {
  auto s = std::make_unique<PerformanceState>();
  if (!DecodePced(pced, pcedSize, s->pced) || !DecodeEffectData(effect, effectSize, s->effect)) return false;
  size_t at = 0;
  for (VoiceParams& voice : s->partVoices) {
    for (int i = 0; i < kVoiceParamCount; ++i) {
      const int value = voices[at++];
      if (value < VoiceParamMin(i) || value > VoiceParamMax(i)) return false;
      voice[static_cast<size_t>(i)] = value;
    }
  }
  for (int p = 0; p < kPartCount; ++p) s->pan[p] = static_cast<int8_t>(OutputToPan(s->pced.parts[p].output));
  out = *s;
  return true;
}

// Builds the document aside and moves it out last, so a state that cannot be encoded leaves the
// output alone.
bool WritePerformanceJson(const PerformanceState& state, json& out) {
  uint8_t data[kPerformanceDataBytes];
  if (!EncodePerformanceData(state, data)) return false;  // checks IsValid and the PCED encoder
  json doc = json::object();
  doc["format"] = kPerformanceFileFormat;
  doc["data"] = json::array();
  json& d = doc["data"];
  for (uint8_t b : data) d.push_back(b);
  json layer = json::object();
  json pan = json::array(), voices = json::array(), lfoOwn = json::array(), maxNotes = json::array();
  for (int p = 0; p < kPartCount; ++p) {
    pan.push_back(state.pan[p]);
    const PartSource& src = state.sources[p];
    // The buffers are NUL-terminated by the record's rule; a full one is cut.
    voices.push_back(json{{"path", std::string(src.path, strnlen(src.path, sizeof src.path))},
                          {"edited", src.edited},
                          {"hardwareName", std::string(src.hardwareName, strnlen(src.hardwareName, sizeof src.hardwareName))}});
    lfoOwn.push_back(state.lfoOwn[p]);
    maxNotes.push_back(state.pced.parts[p].maxNotes);  // the full budget, not the projection
  }
  layer["pan"] = std::move(pan);
  layer["voices"] = std::move(voices);
  layer["multiTimbral"] = state.multiTimbral;
  layer["lfoOwn"] = std::move(lfoOwn);
  layer["maxNotes"] = std::move(maxNotes);
  doc["layer"] = std::move(layer);
  json table = json::array();
  for (uint8_t entry : state.programTable) table.push_back(entry);
  doc["programTable"] = std::move(table);
  out = std::move(doc);
  return true;
}

bool ReadPerformanceJson(const json& document, PerformanceState& out) {
  if (!document.is_object()) return false;
  const auto format = document.find("format");
  int64_t formatValue = 0;
  // Equal lower and upper limits make this a test for exactly the one format number.
  if (format == document.end() || !IntegerWithin(*format, kPerformanceFileFormat, kPerformanceFileFormat, formatValue)) {
    return false;
  }
  const auto dataIt = document.find("data");
  if (dataIt == document.end()) return false;
  uint8_t data[kPerformanceDataBytes];
  if (!IntArray(*dataIt, kPerformanceDataBytes, 0, 255, data)) return false;
  // The first four bytes are a head: a fixed 1, the two receive modes (0 to 17) and a flag byte in
  // which only bits 0 and 1 may be set.
  if (data[0] != 1 || data[1] > 17 || data[2] > 17 || data[3] > 3) return false;

  auto s = std::make_unique<PerformanceState>();
  uint8_t voices[kPartVoiceBytes];
  std::memcpy(voices, data + kVoicesAt, sizeof voices);
  // The PCED decoder applies the unit's limits: at most 8 notes per part and
  // in total, whatever the layer says later.
  if (!PerformanceFromBytes(data + kPcedAt, kPcedBytes, data + kEffectAt, kEffectDataSize, voices, *s)) return false;
  s->controllerReceiveMode = data[1];
  s->pitchBendReceiveMode = data[2];
  // Bit 0 says the octave table counts, bit 1 the full table. With flags 2 only the full table is
  // loaded, and the octave bytes are not looked at.
  if ((data[3] & 1) && !s->tuning.LoadOctave(data + kOctaveAt, kOctaveTableBytes)) return false;
  if ((data[3] & 2) && !s->tuning.LoadFull(data + kFullAt, kFullTableBytes)) return false;
  if (!PerformanceState::IsValid(*s)) return false;

  // Without this member the table keeps the new record's default.
  if (const auto it = document.find("programTable"); it != document.end()) {
    if (!IntArray(*it, 128, 0, kMaxProgramTarget, s->programTable)) return false;
  }
  if (const auto it = document.find("layer"); it != document.end() && !ReadLayer(*it, *s)) return false;
  // Again: the layer's note budget replaces the projected one.
  if (!PerformanceState::IsValid(*s)) return false;
  out = *s;
  return true;
}

}  // namespace vzor

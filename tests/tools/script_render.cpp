/*
 * Turns a text script into settings and frame-stamped events, plays them through the plug-in
 * object block by block, and stores the stereo result as a WAV file. The parser leaves the events
 * sorted by frame, and the renderer depends on that order because it walks them once with a single
 * index. Parsing and writing report a failure by returning false with an error text, while the
 * renderer takes the script's settings as they are.
 */
#include "tools/script_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "kit/headless_host.h"
#include "kit/make_plug.h"

namespace vzor::test {
namespace {

// Longer scripts are refused rather than rendered into memory without end.
constexpr double kMaxSeconds = 3600.0;

// The whole token must be a number: "0.1s" at 48000 Hz gives frame 4800, and "10x" is refused
// because stoll stops after two characters. Text that is no number makes the conversion throw,
// which ends as false too.
bool ParseTime(const std::string& token, double rate, int64_t& frames) {
  try {
    size_t used = 0;
    if (!token.empty() && token.back() == 's') {
      const double seconds = std::stod(token.substr(0, token.size() - 1), &used);
      // The range test is negated so that a NaN, which stod accepts as text, fails it as well.
      if (used != token.size() - 1 || !(seconds >= 0.0 && seconds <= kMaxSeconds)) return false;
      frames = static_cast<int64_t>(std::llround(seconds * rate));
      return true;
    }
    const long long n = std::stoll(token, &used);
    if (used != token.size() || n < 0 || n > static_cast<long long>(kMaxSeconds * rate)) return false;
    frames = n;
    return true;
  } catch (...) {
    return false;
  }
}

bool InRange(long v, long lo, long hi) { return v >= lo && v <= hi; }

}  // namespace

// Works in two passes, because a time in seconds depends on the rate and the rate line may stand
// below the events. The first pass takes the settings and sets the other lines aside with their
// line numbers; the second turns those into events. A setting given twice keeps its last value.
bool ParseRenderScript(const std::string& text, RenderScript& out, std::string& error) {
  out = RenderScript{};
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  std::vector<std::pair<std::string, std::vector<std::string>>> timed;  // time token, rest
  std::vector<int> timedLines;
  // Kept as text until the rate is known, so the default is one second at whatever rate the script
  // sets.
  std::string lengthToken = "1s";
  while (std::getline(lines, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    const auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    try {
      if (w[0] == "rate" && w.size() == 2) {
        out.rate = std::stod(w[1]);
        if (!(out.rate >= 1000.0 && out.rate <= 768000.0)) return fail("rate out of range");
      } else if (w[0] == "block" && w.size() == 2) {
        out.block = std::stoi(w[1]);
        if (out.block < 1 || out.block > 65536) return fail("block out of range");
      } else if (w[0] == "length" && w.size() == 2) {
        lengthToken = w[1];
      } else if (w[0] == "tempo" && w.size() == 2) {
        out.tempo = std::stod(w[1]);
        if (!(out.tempo >= 1.0 && out.tempo <= 999.0)) return fail("tempo out of range");
      } else if (w[0] == "transport" && w.size() == 2) {
        out.beat = std::stod(w[1]);
        out.transport = true;
        if (!std::isfinite(out.beat) || std::fabs(out.beat) > 1e9) return fail("beat out of range");
      } else if (w.size() >= 2) {
        // A setting with too many words, such as "rate 1 2", lands here too and is reported as a
        // bad time in the second pass.
        timed.push_back({w[0], std::vector<std::string>(w.begin() + 1, w.end())});
        timedLines.push_back(number);
      } else {
        return fail("unknown line");
      }
    } catch (...) {
      return fail("bad number");
    }
  }
  if (!ParseTime(lengthToken, out.rate, out.length)) {
    error = "bad length";
    return false;
  }
  for (size_t i = 0; i < timed.size(); ++i) {
    const auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(timedLines[i]) + ": " + why;
      return false;
    };
    ScriptEvent e;
    if (!ParseTime(timed[i].first, out.rate, e.frame)) return fail("bad time");
    const auto& a = timed[i].second;
    try {
      std::vector<long> n;
      // The value of a param is a real number, so it gets a 0 here as a placeholder and is read
      // with stod below. The size tests in the chain below stand before the uses of n, which is
      // empty for an event without arguments.
      for (size_t k = 1; k < a.size(); ++k) n.push_back(a[0] == "param" && k == 2 ? 0 : std::stol(a[k]));
      // Scripts count channels from 1 and the status byte from 0: a note_on for channel 2 gives
      // 0x91. Call it after the channel's range has been checked.
      const auto channelStatus = [&](int high) {
        return static_cast<uint8_t>((high << 4) | static_cast<int>(n[0] - 1));
      };
      if (a[0] == "param" && a.size() == 3) {
        e.kind = ScriptEvent::kParam;
        e.param = static_cast<int>(n[0]);
        e.value = std::stod(a[2]);
      } else if (a[0] == "note_on" && a.size() == 4 && InRange(n[0], 1, 16) && InRange(n[1], 0, 127) &&
                 InRange(n[2], 0, 127)) {
        e.status = channelStatus(0x9), e.data1 = static_cast<uint8_t>(n[1]), e.data2 = static_cast<uint8_t>(n[2]);
      } else if (a[0] == "note_off" && a.size() == 3 && InRange(n[0], 1, 16) && InRange(n[1], 0, 127)) {
        e.status = channelStatus(0x8), e.data1 = static_cast<uint8_t>(n[1]);
      } else if (a[0] == "cc" && a.size() == 4 && InRange(n[0], 1, 16) && InRange(n[1], 0, 127) &&
                 InRange(n[2], 0, 127)) {
        e.status = channelStatus(0xB), e.data1 = static_cast<uint8_t>(n[1]), e.data2 = static_cast<uint8_t>(n[2]);
      } else if (a[0] == "bend" && a.size() == 3 && InRange(n[0], 1, 16) && InRange(n[1], -8192, 8191)) {
        // Shifts the bend to 0..16383 and splits it into two 7-bit halves, low half first. No bend
        // is 8192, sent as 0 and 64.
        const long v = n[1] + 8192;
        e.status = channelStatus(0xE), e.data1 = static_cast<uint8_t>(v & 0x7F),
        e.data2 = static_cast<uint8_t>(v >> 7);
      } else if (a[0] == "pressure" && a.size() == 3 && InRange(n[0], 1, 16) && InRange(n[1], 0, 127)) {
        e.status = channelStatus(0xD), e.data1 = static_cast<uint8_t>(n[1]);
      } else if (a[0] == "program" && a.size() == 3 && InRange(n[0], 1, 16) && InRange(n[1], 0, 127)) {
        e.status = channelStatus(0xC), e.data1 = static_cast<uint8_t>(n[1]);
      } else {
        return fail("unknown or malformed event '" + a[0] + "'");
      }
    } catch (...) {
      return fail("bad number");
    }
    out.events.push_back(e);
  }
  // The sort is stable, so events at the same frame keep the order of their lines.
  std::stable_sort(out.events.begin(), out.events.end(),
                   [](const ScriptEvent& x, const ScriptEvent& y) { return x.frame < y.frame; });
  return true;
}

// The block size must be positive, or the loop would not advance; a parsed script guarantees this.
// Events at or past the script's length are not sent.
RenderedAudio RenderWithPlugin(const RenderScript& script) {
  kit::HeadlessHost host(kit::EAPI::kAPIVST3);
  host.Reset(script.rate, script.block);
  host.SetTransport(script.tempo, script.transport, script.beat);
  RenderedAudio audio;
  audio.rate = script.rate;
  audio.left.reserve(static_cast<size_t>(script.length));
  audio.right.reserve(static_cast<size_t>(script.length));
  size_t next = 0;
  for (int64_t start = 0; start < script.length; start += script.block) {
    const int n = static_cast<int>(std::min<int64_t>(script.block, script.length - start));
    // The index carries on from block to block. With blocks of 64, an event at frame 100 belongs
    // to the block starting at 64: MIDI gets the offset 36, while a parameter is set before the
    // block is processed and so counts from frame 64.
    for (; next < script.events.size() && script.events[next].frame < start + n; ++next) {
      const ScriptEvent& e = script.events[next];
      if (e.kind == ScriptEvent::kParam) {
        kit::IParam* p = host.Plug().GetParam(e.param);
        // The script holds the parameter's real value and the host call takes a normalized one. An
        // index without a parameter is skipped.
        if (p) host.Plug().SetParameterValueFromHost(e.param, p->ToNormalized(e.value));
      } else {
        host.AddMidi(kit::IMidiMsg(static_cast<int32_t>(e.frame - start), e.status, e.data1, e.data2));
      }
    }
    host.Process(n);
    for (int i = 0; i < n; ++i) {
      audio.left.push_back(static_cast<float>(host.Output(0)[static_cast<size_t>(i)]));
      audio.right.push_back(static_cast<float>(host.Output(1)[static_cast<size_t>(i)]));
    }
  }
  return audio;
}

bool WriteFloatWav(const std::string& path, const RenderedAudio& audio, std::string& error) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  // Writes the number's bytes as they lie in memory, which gives the little-endian order of RIFF
  // on a little-endian machine.
  const auto u32 = [&f](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&f](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const auto frames = static_cast<uint32_t>(std::min(audio.left.size(), audio.right.size()));
  const uint32_t dataBytes = frames * 8;
  const auto rate = static_cast<uint32_t>(std::lround(audio.rate));
  f.write("RIFF", 4);
  // The size counts what follows this field: "WAVE", then the fmt, fact and data chunks with their
  // 8-byte headers. Ten frames hold 80 data bytes, so the sum is 4 + 26 + 12 + 88 = 130.
  u32(4 + (8 + 18) + (8 + 4) + (8 + dataBytes));
  f.write("WAVE", 4);
  f.write("fmt ", 4);
  u32(18);
  u16(3);  // IEEE float
  u16(2);
  u32(rate);
  // A frame is two channels of 4 bytes, hence 8 bytes in the byte rate, the block alignment and
  // the data size.
  u32(rate * 8);
  u16(8);
  u16(32);
  u16(0);
  f.write("fact", 4);
  u32(4);
  u32(frames);
  f.write("data", 4);
  u32(dataBytes);
  for (uint32_t i = 0; i < frames; ++i) {
    f.write(reinterpret_cast<const char*>(&audio.left[i]), 4);
    f.write(reinterpret_cast<const char*>(&audio.right[i]), 4);
  }
  // Flushing first brings out errors of data still in the buffer, such as a full disk, before the
  // state is tested.
  f.flush();
  if (!f) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace vzor::test

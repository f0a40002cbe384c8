// MIDI map files (".qvm"): the file form, its readers, save and load through
// the editor's dialogs, and the default map of every new instance. A map file
// is outside input: it is read whole (up to 1 MiB), strictly parsed and
// checked before the current map is touched. UI thread.

#include <cstdint>
#include <string>
#include <system_error>

#include "common/file_io.h"
#include "common/log.h"
#include "common/user_folders.h"
#include "editor/file_dialog.h"
#include "editor/message_tags.h"
#include "editor/midi_map.h"
#include "kit/plugin.h"

namespace vzor {

namespace {

constexpr const char* kFormat = "com.kelvorin.midi-map";
constexpr const char* kKind = "midi-map";
constexpr const char* kNotAMap = "Not a Kelvorin MIDI map file (.qvm)";
constexpr const char* kVersion = "1.0.2";
// The position in this array is the mixer function number, the same order HandleMixer and
// DrainActions use. Reordering it would assign controllers to other functions.
constexpr const char* kFields[4] = {"pan", "volume", "mute", "solo"};
constexpr const char* kFieldNames[4] = {"Pan", "Volume", "Mute", "Solo"};

// A member that is a JSON integer (signed or unsigned, no fraction) within
// first..last.
bool IntMember(const nlohmann::json& element, const char* key, int64_t first, int64_t last, int32_t& out) {
  const auto it = element.find(key);
  if (it == element.end() || !it->is_number_integer()) return false;
  int64_t v = 0;
  // Compared while still unsigned, because a number above the signed range would turn negative in
  // the cast: 18446744073709551615 would become -1. This needs last to be zero or more.
  if (it->is_number_unsigned()) {
    const auto u = it->get<uint64_t>();
    if (u > static_cast<uint64_t>(last)) return false;
    v = static_cast<int64_t>(u);
  } else {
    v = it->get<int64_t>();
  }
  if (v < first || v > last) return false;
  // The narrowing loses nothing for the ranges the callers pass, the widest being 0..159. On
  // failure out keeps its former value.
  out = static_cast<int32_t>(v);
  return true;
}

// A missing member or another type leaves out untouched, which IsMapDocument uses to keep its
// empty strings.
bool StringMember(const nlohmann::json& element, const char* key, std::string& out) {
  const auto it = element.find(key);
  if (it == element.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// The "assignments" elements that are objects (none without the array).
template <typename Take>
MidiMap::Pairs Parse(const nlohmann::json& document, Take take) {
  // The three kinds of assignment share one array. Each reader passes a take function that fills
  // index from its own keys and refuses the rest, so an unusable element is skipped without
  // failing the file.
  MidiMap::Pairs pairs;
  if (!document.is_object()) return pairs;
  const auto list = document.find("assignments");
  if (list == document.end() || !list->is_array()) return pairs;
  for (const auto& element : *list) {
    if (!element.is_object()) continue;
    int32_t index = 0, cc = 0;
    // File order and duplicates are kept, so ApplyPairs lets the last entry for a target win.
    // Controllers 120..127 pass here but end up as none in the slots and the cache.
    if (IntMember(element, "cc", 0, 127, cc) && take(element, index)) pairs.emplace_back(index, cc);
  }
  return pairs;
}

std::string Utf8(const std::filesystem::path& path) { return path.string(); }

}  // namespace

nlohmann::json MakeMidiMapReply(const std::string& op, const std::string& status, const std::string& message) {
  nlohmann::json reply = {{"op", op}, {"status", status}};
  // An empty text leaves the member out altogether, as in the "ok" and "cancel" replies.
  if (!message.empty()) reply["message"] = message;
  return reply;
}

bool MidiMap::IsMapDocument(const nlohmann::json& document) {
  if (!document.is_object()) return false;
  std::string format, kind;  // another type than a string reads as ""
  StringMember(document, "format", format);
  StringMember(document, "kind", kind);
  // Either mark is enough, so a document with only one of them still counts as a map.
  return format == kFormat || kind == kKind;
}

MidiMap::Pairs MidiMap::ParseParamAssignments(const nlohmann::json& document) {
  return Parse(document, [](const nlohmann::json& e, int32_t& index) {
    return IntMember(e, "paramIdx", 0, kParamTargets - 1, index);
  });
}

// The index is the step slot, 0 or 1, as SetActionCc expects, not the target number 10000 or
// 10001.
MidiMap::Pairs MidiMap::ParseActionAssignments(const nlohmann::json& document) {
  return Parse(document, [](const nlohmann::json& e, int32_t& index) {
    std::string action;
    if (!StringMember(e, "action", action)) return false;
    if (action == "presetPrev") index = 0;
    else if (action == "presetNext") index = 1;
    else return false;
    return true;
  });
}

// Parts count from 1 in the file and from 0 in the slots. An unknown field name drops the element.
MidiMap::Pairs MidiMap::ParsePerformanceAssignments(const nlohmann::json& document) {
  return Parse(document, [](const nlohmann::json& e, int32_t& index) {
    int32_t part = 0;
    std::string field;
    if (!IntMember(e, "perfPart", 1, 8, part) || !StringMember(e, "perfField", field)) return false;
    for (int f = 0; f < 4; ++f) {
      if (field == kFields[f]) {
        // Part 3 with "mute" gives (3 - 1) * 4 + 2 = slot 10; BuildFile does the reverse.
        index = (part - 1) * 4 + f;
        return true;
      }
    }
    return false;
  });
}

// Only assigned targets are written; a missing one means none, which works because LoadFile clears
// the map first. The "paramName" texts are not read back by the parsers, so a renamed parameter
// does not break older files.
nlohmann::json MidiMap::BuildFile() const {
  nlohmann::json list = nlohmann::json::array();
  const auto listed = [](int cc) { return cc >= 0 && cc <= 127; };
  for (int i = 0; i < kParamTargets; ++i) {
    const int cc = CachedCc(i);
    if (!listed(cc)) continue;
    // The name comes from the target parameter itself, not from the one at kCcMapFirst + i that
    // holds its controller.
    const kit::IParam* p = plugin_.GetParam(i);
    list.push_back({{"cc", cc}, {"paramIdx", i}, {"paramName", p ? p->GetName() : ""}});
  }
  for (int j = 0; j < kStepSlots; ++j) {
    const int cc = ActionCc(j);
    if (!listed(cc)) continue;
    list.push_back({{"action", j == 0 ? "presetPrev" : "presetNext"},
                    {"cc", cc},
                    {"paramName", j == 0 ? "Preset Prev" : "Preset Next"}});
  }
  for (int t = 0; t < kMixerSlots; ++t) {
    const int cc = PerformanceCc(t);
    if (!listed(cc)) continue;
    const int part = t / 4 + 1;
    list.push_back({{"cc", cc},
                    {"paramName", "Part " + std::to_string(part) + " " + kFieldNames[t % 4]},
                    {"perfField", kFields[t % 4]},
                    {"perfPart", part}});
  }
  return {{"assignments", std::move(list)},
          {"format", kFormat},
          {"kind", kKind},
          {"pluginVersion", kVersion},
          {"version", 1}};
}

bool MidiMap::WriteFile(const std::filesystem::path& path, std::string& error) const {
  if (WriteJsonFile(path, BuildFile(), error)) return true;
  // Guarantees a text for the page, since an empty message would be left out of the reply.
  if (error.empty()) error = "Failed to write file";
  return false;
}

// Adds to the current map without clearing it, so targets not listed keep their controllers.
void MidiMap::ApplyPairs(const Pairs& params, const Pairs& actions, const Pairs& mixers, bool informHost) {
  for (const auto& [index, cc] : params) {
    if (informHost) {
      SetParamCc(index, cc);
    } else if (kit::IParam* p = plugin_.GetParam(kCcMapFirst + index)) {
      // Sets the plain controller number without the kit's setter, so the cache is not refreshed
      // here and parameter assignments wait for RefreshCcCache. The step and mixer slots below
      // take effect directly.
      p->Set(cc);
    }
  }
  for (const auto& [slot, cc] : actions) SetActionCc(slot, cc);
  for (const auto& [slot, cc] : mixers) SetPerformanceCc(slot, cc);
}

// The file replaces the map rather than merging with it. A valid map document without usable
// assignments therefore leaves an empty map.
bool MidiMap::LoadFile(const std::filesystem::path& path, std::string& error) {
  nlohmann::json document;
  if (!ReadJsonFile(path, document, error, kMaxFileBytes)) {
    if (error.empty()) error = "Failed to read file";
    return false;
  }
  if (!IsMapDocument(document)) {
    error = kNotAMap;
    return false;
  }
  // Comes after both checks, so a file that cannot be read or is no map leaves the current one as
  // it was.
  Reset();
  ApplyPairs(ParseParamAssignments(document), ParseActionAssignments(document), ParsePerformanceAssignments(document),
             true);
  return true;
}

void MidiMap::Reply(const std::string& op, const std::string& status, const std::string& message,
                    const std::filesystem::path& path) {
  nlohmann::json reply = MakeMidiMapReply(op, status, message);
  // The path goes out only with success; the other callers pass an empty one.
  if (status == "ok") reply["filePath"] = Utf8(path);
  host_.SendMapMessage(MsgTag::kMidiLearnActionResult, reply);
}

void MidiMap::SaveWithDialog() {
  std::filesystem::path path;
  if (!FileDialog::PickFile(host_.DialogOwner(), FileDialog::kMidiMap, FileDialog::kSave, host_.LibraryRoot(),
                            "MidiMap", path)) {
    // A closed dialog is answered too, with a status of its own, so the page can tell it from an
    // error.
    Reply("save", "cancel", "", {});
    return;
  }
  // A name chosen without an extension gets the map's; another one stays.
  if (!path.has_extension()) path += FileDialog::Extension(FileDialog::kMidiMap);
  std::string error;
  if (WriteFile(path, error)) Reply("save", "ok", "", path);
  else Reply("save", "error", error, {});
}

void MidiMap::LoadFromDialog() {
  std::filesystem::path path;
  if (!FileDialog::PickFile(host_.DialogOwner(), FileDialog::kMidiMap, FileDialog::kOpen, host_.LibraryRoot(), "",
                            path)) {
    Reply("load", "cancel", "", {});
    return;
  }
  std::string error;
  if (!LoadFile(path, error)) {
    Reply("load", "error", error, {});
    return;
  }
  // Sent ahead of the reply, so the new assignments go out before the "ok".
  SendLearnState();
  Reply("load", "ok", "", path);
}

std::filesystem::path MidiMap::DefaultMapPath() { return GetSettingsFolder() / "default-midi-map.qvm"; }

// Writes the map in use now; this instance keeps its assignments, and LoadDefault picks the file
// up at a later construction.
void MidiMap::SaveDefault() {
  const std::filesystem::path path = DefaultMapPath();
  std::string error;
  if (!WriteFile(path, error)) {
    Reply("setDefault", "error", error, {});
    return;
  }
  Logger::Instance().Printf("MidiMap: saved default map to %s", Utf8(path).c_str());
  Reply("setDefault", "ok", "", path);
}

// Failures are only logged, with no reply to the page, and leave the map as construction made it.
void MidiMap::LoadDefault() {
  const std::filesystem::path path = DefaultMapPath();
  std::error_code ec;
  // A missing file is the normal case before a default was saved, so it passes silently. The
  // error_code form reports a failed lookup as false instead of throwing.
  if (!std::filesystem::exists(path, ec)) return;
  nlohmann::json document;
  std::string error;
  if (!ReadJsonFile(path, document, error, kMaxFileBytes)) {
    Logger::Instance().Printf("MidiMap: default map load failed (%s)", error.c_str());
    return;
  }
  if (!IsMapDocument(document)) {
    Logger::Instance().Printf("MidiMap: %s is not a MIDI map file, ignoring", Utf8(path).c_str());
    return;
  }
  const Pairs params = ParseParamAssignments(document);
  const Pairs actions = ParseActionAssignments(document);
  const Pairs mixers = ParsePerformanceAssignments(document);
  // No Reset is needed first, since the constructor has already emptied the step and mixer slots.
  ApplyPairs(params, actions, mixers, false);
  Logger::Instance().Printf("MidiMap: applied default map (%d assignments) from %s",
                            static_cast<int>(params.size() + actions.size() + mixers.size()), Utf8(path).c_str());
}

}  // namespace vzor

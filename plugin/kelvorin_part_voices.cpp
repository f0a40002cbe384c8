// The editor's operations on the voices of a Performance's parts: loading one
// from a file or from the Single voice, taking one into Single mode, saving
// one as a voice file, and soloing a part. UI thread. Part sources are text
// only: shown and given back, never a file to read or write.

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "common/json_access.h"
#include "common/log.h"
#include "editor/action_reply.h"
#include "editor/file_dialog.h"
#include "plugin/kelvorin.h"
#include "presets/preset_library.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Passed to RequestOutputDip before a part's voice is taken into Single mode. SelectSingle
// requests no dip of its own, so the caller has to.
constexpr double kPartDipSeconds = 0.04;
// One byte is held back so that even the longest accepted source is followed by a zero byte; the
// log line in PartVoiceAction prints the field with %s.
constexpr size_t kMaxSourceBytes = sizeof(vzor::PartSource::path) - 1;

// A source longer than the field holds is left empty rather than cut.
void SetSource(vzor::PerformanceCommand& command, const std::string& source) {
  // Clearing the whole field first supplies the terminator behind the copied bytes, and leaves
  // empty text when the source is too long to copy.
  std::memset(command.source.path, 0, sizeof command.source.path);
  if (source.size() <= kMaxSourceBytes) std::memcpy(command.source.path, source.data(), source.size());
}

// A missing or empty generation is not compared; one that is no text can
// match no generation.
std::string GenerationText(const json& request) {
  const auto member = request.find("generation");
  if (member == request.end()) return {};
  // SubmitUiPerformanceCommand compares this text with std::to_string of the current generation,
  // which holds digits only, so "-" is refused there. A JSON number 7 is therefore stale even
  // while generation 7 is in force.
  return member->is_string() ? member->get<std::string>() : std::string("-");
}

// Parts count from 0 in the code and from 1 in the name: part 0 gives "Inst 1" and part 7 gives
// "Inst 8".
std::string PartName(int part) { return "Inst " + std::to_string(part + 1); }

}  // namespace

// Builds one command that carries a complete voice and its source text, then submits it.
// "loadPartVoice" reads the voice from a document; any other operation name takes the voice now
// held in the Single parameters. Each way out sends exactly one reply.
void Kelvorin::PartVoiceAction(const std::string& operation, const json& request) {
  int32_t part = 0;
  if (!vzor::JsonIntInRange(request, "part", 0, 7, part)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Invalid part"));
    return;
  }
  vzor::PerformanceCommand command;
  command.kind = vzor::kCmdPartVoice;
  command.part = part;
  command.param = -1;
  command.value = 0;
  std::string source;
  if (operation == "loadPartVoice") {
    source = vzor::JsonStringOr(request, "path", "");
    json document;
    if (source == "builtin:init") {
      // The parse result is not looked at here. The IsVoiceDocument check below decides for the
      // built-in text and for files alike.
      vzor::ParseJsonText(vzor::VoiceDocument::BuiltinInitVoiceText(), document);
    } else {
      fs::path file;
      if (!vzor::PresetLibrary::ResolveVoicePath(source, vzor::PresetLibrary::Roots().voices, file)) {
        SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Invalid voice path"));
        return;
      }
      std::string error;
      if (!vzor::PresetLibrary::ReadPresetJson(file, document, error)) {
        SendPresetActionResult(vzor::MakeActionReply(operation, "error", error));
        return;
      }
    }
    if (!vzor::VoiceDocument::IsVoiceDocument(document)) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Not a Kelvorin voice file (.klv)"));
      return;
    }
    const auto voice = document.find("voice");
    // A document without a "voice" member hands ReadVoiceArray a null JSON value, because
    // dereferencing the end iterator is not allowed.
    vzor::VoiceDocument::ReadVoiceArray(command.voice, voice != document.end() ? *voice : json());
  } else {
    source = vzor::JsonStringOr(request, "sourcePath", "");
    for (int i = 0; i < vzor::kVoiceParamCount; ++i) {
      // Parameter indexes 0 to kVoiceParamCount - 1 line up with the voice array. lround rounds
      // halves away from zero, so a stored 2.5 becomes 3 where a plain cast would give 2.
      command.voice[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(ParamValue(i)));
    }
  }
  command.hasVoice = true;
  SetSource(command, source);
  // SubmitUiPerformanceCommand stamps the generation on its own copy of the command. It returns 0
  // for an accepted edit, 2 when there is no room, and other values for a refusal, which the three
  // replies below follow.
  const int r = SubmitUiPerformanceCommand(command, GenerationText(request), PolyphonyVoices());
  if (r == 0) {
    // The source is logged from the command and not from the request, so a source that was too
    // long shows as empty, as it was submitted.
    vzor::Logger::Instance().Printf("Performance: %s part=%d source='%s'", operation.c_str(), part,
                                    command.source.path);
    SendPresetActionResult(vzor::MakeActionReply(operation, "ok"));
  } else if (r == 2) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Performance edit queue is full"));
  } else {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Stale or unsupported Performance edit"));
  }
}

// Copies the part's voice and source, switches to Single mode, and then lays the voice over the
// Single parameters. The order matters: SelectSingle replaces the active Performance with an empty
// one, so the copy has to be made first.
void Kelvorin::EditPartVoiceInSingleAction(const std::string& operation, const json& request) {
  int32_t part = 0;
  if (!vzor::JsonIntInRange(request, "part", 0, 7, part)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Invalid part"));
    return;
  }
  vzor::VoiceParams voice{};
  std::string source;
  {
    // The lock is confined to this block because SelectSingle locks the same non-recursive mutex;
    // holding it any longer would deadlock.
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    const vzor::PerformanceModel& m = library_.model;
    if (!m.performanceActive) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "error", "No Performance is active"));
      return;
    }
    voice = m.activePerformance.partVoices[static_cast<size_t>(part)];
    const char* path = m.activePerformance.sources[part].path;
    // strnlen stops at the end of the field, so the read stays inside it even if no terminator is
    // present.
    source.assign(path, strnlen(path, sizeof m.activePerformance.sources[part].path));
  }
  RequestOutputDip(kPartDipSeconds);
  json values = json::object();
  // The same object goes through the mode switch and the voice, so changes to the effects and
  // patch volume reach the editor in one reply with the voice.
  SelectSingle(&values);
  RequestSingleNotesOff();
  ApplyVoiceIntArray(voice, values);
  json fileRef;
  if (source == "builtin:init") {
    library_.currentVoiceName = "Init";
    fileRef = vzor::PresetLibrary::BuiltinInitVoiceEntry();
  } else if (!source.empty()) {
    library_.currentVoiceName = vzor::DisplayNameFromPath(source);
    const fs::path voices = vzor::PresetLibrary::Roots().voices;
    // If the source is an absolute path, the / operator drops the folder on its left, so a voice
    // from outside the voices folder keeps its own path.
    fileRef = vzor::PresetLibrary::FileEntryJson(voices / source, voices);
  } else {
    library_.currentVoiceName = PartName(part);
    // The voice has no file behind it, so the reply names the part and gives a null path.
    fileRef = {{"name", PartName(part)}, {"path", nullptr}};
  }
  Link().SendVoiceToEditBuffer("part voice edited in Single");
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["fileRef"] = std::move(fileRef);
  reply["values"] = std::move(values);
  SendPresetActionResult(reply);
  SendPresetLibrary();
}

void Kelvorin::SavePartVoiceAction(const std::string& operation, const json& request) {
  int32_t part = 0;
  if (!vzor::JsonIntInRange(request, "part", 0, 7, part)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Invalid part"));
    return;
  }
  vzor::VoiceParams voice{};
  std::string generation;
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    const vzor::PerformanceModel& m = library_.model;
    if (!m.performanceActive) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "error", "No Performance is active"));
      return;
    }
    voice = m.activePerformance.partVoices[static_cast<size_t>(part)];
    // Read under the same lock as the voice. The file dialog may stay open for long, and the
    // source command sent afterwards is refused if another Performance has been published
    // meanwhile.
    generation = std::to_string(m.performanceGeneration);
  }
  const fs::path voices = vzor::PresetLibrary::Roots().voices;
  // Always the user's choice: the request names no path.
  SaveTarget target;
  // The state mutex is free while the dialog is open. On false this method returns without sending
  // a reply itself.
  if (!PickSaveTarget(operation, json::object(), vzor::FileDialog::kVoice, voices,
                      vzor::JsonStringOr(request, "defaultName", "Voice"),
                      [](fs::path& f) { vzor::PresetLibrary::EnsurePresetExtension(f, true); }, target)) {
    return;
  }
  const fs::path& file = target.file;
  const json document = vzor::VoiceDocument::FromTx81zVoice(*this, voice, vzor::DisplayNameFromPath(file));
  std::string error;
  if (!vzor::WriteJsonFile(file, document, error, target.folder)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", error));
    return;
  }
  const json fileRef = vzor::PresetLibrary::FileEntryJson(file, voices);
  vzor::PerformanceCommand command;
  command.kind = vzor::kCmdPartSource;
  command.part = part;
  command.value = 0;
  // A file marked "isExternal" leaves the part with an empty source; otherwise the entry's own
  // path text is stored.
  SetSource(command, fileRef.contains("isExternal") ? std::string() : fileRef["path"].get<std::string>());
  SubmitUiPerformanceCommand(command, generation, PolyphonyVoices());  // the reply does not depend on it
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["fileRef"] = fileRef;
  SendPresetActionResult(reply);
  SendPresetLibrary();
}

void Kelvorin::SetPerformanceSoloAction(const std::string& operation, const json& request) {
  int32_t part = 0;
  // The range begins at -1, the value PublishPerformance stores to clear a solo.
  if (!vzor::JsonIntInRange(request, "part", -1, 7, part)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Invalid part"));
    return;
  }
  RequestSolo(part);
  SendPresetActionResult(vzor::MakeActionReply(operation, "ok"));
  SendPresetLibrary();
}

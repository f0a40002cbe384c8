// Loading and saving voices and Performances, and the switch between Single
// and Performance mode, as the editor asks for them. UI thread, one request
// at a time (HandlePresetAction). Every check, read and write of a file
// comes before the first change of plug-in state, so a failed operation
// leaves the instrument as it was.

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "common/log.h"
#include "editor/action_reply.h"
#include "editor/file_dialog.h"
#include "performance/performance_state.h"
#include "plugin/kelvorin.h"
#include "presets/builtin_performances.h"
#include "presets/preset_library.h"
#include "presets/preset_tags.h"
#include "sysex/performance_file.h"
#include "sysex/unit_names.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Loads and saves voices and Performances and switches between the two modes. A load reads and
// checks its document in local variables, applies it, sends the result to the hardware link and
// replies with the file reference and the changed values. A save settles the target, writes the
// file, and only then updates the library's path and edit flags and sends a fresh listing. The
// mode and the Performance model are read or changed under library_.stateMutex in short blocks,
// none of which spans a file dialog.
constexpr double kPresetDipSeconds = 0.04;
constexpr const char* kInitializeReadOnly = "Initialize is read-only. Save in another folder.";

// LoadPerformanceAction takes an empty result as the wish to pick a file in a dialog.
std::string StringMember(const json& request, const char* name) {
  const auto member = request.find(name);
  return member != request.end() && member->is_string() ? member->get<std::string>() : std::string();
}

// The file systems we run on hold at most 255 bytes in a name.
constexpr size_t kMaxFileNameBytes = 255;
const char* const kNameTooLong = "The name is too long: a file name holds at most 255 bytes, with its extension";

// The extension is added to a copy before measuring, since it counts towards the limit: 251 ASCII
// letters plus ".klv" make 255 and pass, 252 make 256 and fail. Bytes are counted, not letters,
// and only in the last part of the path. An empty path passes, so a request without one can go on
// to PickSaveTarget.
bool NameTooLong(const std::string& path, bool voice) {
  fs::path file(path);
  vzor::PresetLibrary::EnsurePresetExtension(file, voice);
  return file.filename().string().size() > kMaxFileNameBytes;
}

// The normal form of a reference that resolved below its kind folder:
// "Bass//Fat.klv" is known to the editor and navigation as "Bass/Fat.klv".
std::string NormalReference(const fs::path& resolved, const fs::path& kindFolder) {
  // Works on the text alone without touching the disk, and generic_string gives forward slashes on
  // every platform.
  return resolved.lexically_relative(kindFolder).generic_string();
}

}  // namespace

// The value is cut to a whole number, so 0.9 still counts as unlocked and 1.0 as locked.
bool Kelvorin::FxChainLocked() const { return static_cast<int>(ParamValue(vzor::kParamFxChainLock)) != 0; }

// Shared by LoadVoiceAction and RestoreSnapshotAction. It has no way to report failure, so the
// document must be checked beforehand. The parameter changes are gathered in values for the reply.
void Kelvorin::ApplyVoicePreset(const json& document, json& values) {
  // Read once before anything changes, so that the whole load follows one setting.
  const bool locked = FxChainLocked();
  // Asked for before the first change, so that the dip can cover the jump from one sound to the
  // next.
  RequestOutputDip(kPresetDipSeconds);
  SelectSingle(&values);
  RequestSingleNotesOff();
  // The old effects are reset first; otherwise a voice with no effects, or only some, would keep
  // settings of the sound before it.
  if (!locked) ResetCurrentEffects();
  const auto voice = document.find("voice");
  ApplyVoiceValues(voice != document.end() ? *voice : json(), values);
  // With the chain locked, both the effects and the patch volume stay as they are.
  if (locked) return;
  const auto effects = document.find("effects");
  if (effects != document.end() && effects->is_object() && !effects->empty()) ApplyEffectsJson(*effects, values);
  SetPatchVolume(vzor::VoiceDocument::PatchVolumeDb(*this, document), &values);
}

void Kelvorin::ReplaceBankStatePatch(const json& patch) {
  // Held from the read to the write back, so that a change made by another thread in between is
  // not overwritten. Empty or unreadable state is left alone.
  std::lock_guard<std::mutex> lock(editor_.bankStateMutex);
  if (editor_.bankStateText.empty()) return;
  json state;
  if (!vzor::ParseJsonText(editor_.bankStateText, state) || !state.is_object()) return;
  state["patch"] = patch;
  // By default dump throws on text that is not valid UTF-8, which a file name may contain; this
  // handler puts a replacement character there instead.
  editor_.bankStateText = state.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The remembered path wins. Otherwise the path is taken from the bank state's "patch", the entry
// ReplaceBankStatePatch writes, and any gap on the way there gives empty text.
std::string Kelvorin::CurrentVoicePath() {
  if (!library_.currentVoicePath.empty()) return library_.currentVoicePath;
  json state;
  if (!vzor::ParseJsonText(BankStateText(), state) || !state.is_object()) return {};
  const auto patch = state.find("patch");
  if (patch == state.end() || !patch->is_object()) return {};
  const auto path = patch->find("path");
  return path != patch->end() && path->is_string() ? path->get<std::string>() : std::string();
}

// All error returns stand before ApplyVoicePreset; after it the action can only succeed.
void Kelvorin::LoadVoiceAction(const std::string& operation, const json& request) {
  const std::string path = StringMember(request, "path");
  const vzor::LibraryRoots roots = vzor::PresetLibrary::Roots();
  json document;
  json fileRef;
  std::string voiceName;
  std::string reference;
  const char* reason = "voice loaded";
  if (path == "builtin:init") {
    // This parse throws on bad text, unlike the ones in the request handling, so the error is
    // caught and answered here.
    try {
      document = json::parse(vzor::VoiceDocument::BuiltinInitVoiceText());
    } catch (const json::exception& e) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "error", std::string("Embedded Init.klv parse failed: ") + e.what()));
      return;
    }
    if (!vzor::VoiceDocument::IsVoiceDocument(document)) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Embedded Init.klv is not a Kelvorin voice document"));
      return;
    }
    voiceName = "Init";
    reason = "Init voice loaded";
    fileRef = vzor::PresetLibrary::BuiltinInitVoiceEntry();
    reference = path;
  } else {
    fs::path file;
    if (!vzor::PresetLibrary::ResolveVoicePath(path, roots.voices, file)) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Invalid patch path"));
      return;
    }
    std::string error;
    if (!vzor::PresetLibrary::ReadPresetJson(file, document, error)) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "error", error));
      return;
    }
    if (!vzor::VoiceDocument::IsVoiceDocument(document)) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Not a Kelvorin voice file (.klv)"));
      return;
    }
    const std::string displayName = vzor::DisplayNameFromPath(file);
    const auto name = document.find("name");
    // The voice's own name wins if it has one, while the file reference uses the file's name. A
    // file "Fat.klv" whose document says "Fat Bass" gives the current voice name "Fat Bass" and
    // the reference name "Fat".
    voiceName = name != document.end() && name->is_string() && !name->get_ref<const std::string&>().empty()
                    ? name->get<std::string>()
                    : displayName;
    reference = NormalReference(file, roots.voices);
    fileRef = {{"name", displayName}, {"path", reference}};
  }

  json values = json::object();
  ApplyVoicePreset(document, values);
  // Set before the send, so that the new name is in place when the voice goes to the unit.
  library_.currentVoiceName = voiceName;
  Link().SendVoiceToEditBuffer(reason);
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["fileRef"] = fileRef;
  reply["values"] = std::move(values);
  library_.currentVoicePath = reference;
  // The bank state keeps its own copy of the reference, which would otherwise still name the
  // previous voice.
  ReplaceBankStatePatch(fileRef);
  SendPresetActionResult(reply);
}

void Kelvorin::SaveVoiceAction(const std::string& operation, const json& request) {
  const vzor::LibraryRoots roots = vzor::PresetLibrary::Roots();
  const std::string chosen = StringMember(request, "path");
  const auto defaultName = request.find("defaultName");
  const std::string offered =
      defaultName != request.end() && defaultName->is_string() ? defaultName->get<std::string>() : "Init";
  if (NameTooLong(chosen, true)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", kNameTooLong));
    return;
  }
  // A voice goes only into the voice folder: "Voices/../Performances/x"
  // would be a voice file that the browser never shows.
  SaveTarget target;
  // The callback gives the chosen file the voice extension; the Performance save passes false for
  // its own.
  if (!PickSaveTarget(operation, request, vzor::FileDialog::kVoice, roots.voices, offered,
                      [](fs::path& f) { vzor::PresetLibrary::EnsurePresetExtension(f, true); }, target)) {
    return;
  }
  const fs::path& file = target.file;
  // Built only once the target is known, because the document takes its name from the file.
  const json document = vzor::VoiceDocument::FromCurrentVoice(*this, vzor::DisplayNameFromPath(file));
  std::string error;
  if (!vzor::WriteJsonFile(file, document, error, target.folder)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", error));
    return;
  }
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["fileRef"] = vzor::PresetLibrary::FileEntryJson(file, roots.voices);
  // Taken from the reply, so that the library remembers the same reference the editor is given.
  library_.currentVoicePath = reply["fileRef"]["path"].get<std::string>();
  vzor::PresetTags::Forget(file);
  SendPresetActionResult(reply);
  SendPresetLibrary();
}

void Kelvorin::LoadPerformanceAction(const std::string& operation, const json& request) {
  const std::string path = StringMember(request, "path");
  const vzor::LibraryRoots roots = vzor::PresetLibrary::Roots();
  // The new state is filled here, apart from the model, so a document that fails half way leaves
  // the active Performance untouched.
  auto state = std::make_unique<vzor::PerformanceState>();
  json document;
  json fileRef;
  std::string performancePath;
  // Built-in references are looked up before the disk is tried. Their document comes from memory
  // but passes the same reading check as a file.
  if (const auto builtin = vzor::PresetLibrary::FindBuiltinPerformance(path)) {
    document = builtin->document;
    if (!vzor::ReadPerformanceJson(document, *state)) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Invalid embedded Performance"));
      return;
    }
    performancePath = builtin->libraryPath;
    fileRef = vzor::PresetLibrary::BuiltinPerformanceEntry(builtin->libraryPath);
  } else {
    fs::path file;
    if (!path.empty()) {
      if (!vzor::PresetLibrary::ResolvePerformancePath(path, roots.performances, file)) {
        SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Invalid performance path"));
        return;
      }
    } else {
      fs::path chosen;
      if (!vzor::FileDialog::PickFile(nullptr, vzor::FileDialog::kPerformance, vzor::FileDialog::kOpen,
                                      roots.performances, "", chosen)) {
        // Closing the dialog is answered as "cancelled", not as an error.
        SendPresetActionResult(vzor::MakeActionReply(operation, "cancelled"));
        return;
      }
      file = chosen;
    }
    std::string error;
    if (!vzor::PresetLibrary::ReadPresetJson(file, document, error)) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "error", error.empty() ? "Failed to read Performance state" : error));
      return;
    }
    if (!vzor::ReadPerformanceJson(document, *state)) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Invalid or incomplete Performance state"));
      return;
    }
    // The model keeps the full path here, unlike the relative reference kept for a voice;
    // BuildPerformanceStateJson converts it for the editor.
    performancePath = file.string();
    fileRef = vzor::PresetLibrary::FileEntryJson(file, roots.performances);
  }

  // The first change of state; no error return follows. The false marks the Performance as
  // unedited.
  ActivatePerformance(*state, performancePath, false);
  {
    // Taken again only to read the new generation for the log.
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    vzor::Logger::Instance().Printf("Performance: loaded '%s' generation=%" PRIu64, performancePath.c_str(),
                                    library_.model.performanceGeneration);
  }
  vzor::FxBlock effects{};
  const auto member = document.find("effects");
  // The default block is passed along, so a document without effects does not inherit those of the
  // sound before it.
  vzor::ReadEffectsJson(effects, member != document.end() ? *member : json(), GetDefaultFxBlock());
  json values = json::object();
  ApplyPerformanceEffects(effects, vzor::VoiceDocument::PatchVolumeDb(*this, document), &values);
  Link().SendPcedToEditBuffer("Performance loaded");
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["fileRef"] = std::move(fileRef);
  reply["values"] = std::move(values);
  SendPresetActionResult(reply);
}

// Saves the active Performance or, in Single mode, the dormant one. It works on a copy, so the
// lock is not held while a dialog is open or the file is written.
void Kelvorin::SavePerformanceAction(const std::string& operation, const json& request) {
  auto copy = std::make_unique<vzor::PerformanceState>();
  bool active = false;
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    const vzor::PerformanceModel& m = library_.model;
    active = m.performanceActive;
    if (active) {
      *copy = m.activePerformance;
    } else if (m.performanceDormant) {
      *copy = m.dormantPerformance;
    } else {
      // An empty pointer records that there is no Performance at all, and the next check turns it
      // into the error reply.
      copy.reset();
    }
  }
  json document;
  // A trial run that finds an invalid Performance before the user is asked for a file. The
  // document is written again below, once the name is settled.
  if (!copy || !vzor::WritePerformanceJson(*copy, document)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "No valid Performance is loaded"));
    return;
  }
  if (!vzor::PartsFitPolyphony(copy->pced, PolyphonyVoices())) {
    SendPresetActionResult(
        vzor::MakeActionReply(operation, "error", "The Performance assigns more voices than the Polyphony setting allows"));
    return;
  }
  const std::string chosen = StringMember(request, "path");
  // Catches a built-in named in the request before a dialog opens. The folder test further down is
  // still needed, since the target may turn out to lie there.
  if (vzor::PresetLibrary::FindBuiltinPerformance(chosen)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", kInitializeReadOnly));
    return;
  }
  const vzor::LibraryRoots roots = vzor::PresetLibrary::Roots();
  const auto defaultName = request.find("defaultName");
  const std::string offered =
      defaultName != request.end() && defaultName->is_string() ? defaultName->get<std::string>() : "Init";
  if (NameTooLong(chosen, false)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", kNameTooLong));
    return;
  }
  SaveTarget target;
  if (!PickSaveTarget(operation, request, vzor::FileDialog::kPerformance, roots.performances, offered,
                      [](fs::path& f) { vzor::PresetLibrary::EnsurePresetExtension(f, false); }, target)) {
    return;
  }
  // Normalising first keeps detours from hiding the folder: "Mine/../- Initialize/A.klp" becomes
  // "- Initialize/A.klp" and is refused. The root is normalised too, so that both paths compare
  // alike.
  const fs::path file = target.file.lexically_normal();
  // The built-ins' folder is ours; case matters here, "- initialize" is the
  // user's own folder.
  const std::string relative = file.lexically_relative(roots.performances.lexically_normal()).generic_string();
  // rfind with position 0 looks at the start only, so a folder of that name deeper down does not
  // match.
  if (relative.rfind("- Initialize/", 0) == 0) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", kInitializeReadOnly));
    return;
  }

  const std::string oldName(copy->pced.name, vzor::kPerformanceNameLength);
  const std::string unitName = vzor::Tx81zVoiceName(vzor::DisplayNameFromPath(file), oldName);
  char name[vzor::kPerformanceNameLength];
  // The name field has a fixed width and no terminating zero, so it is filled with blanks first:
  // "Bass" becomes "Bass" and six blanks. The copy is cut to the field's size.
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, unitName.data(), std::min(unitName.size(), sizeof name));
  std::memcpy(copy->pced.name, name, sizeof name);
  if (!vzor::WritePerformanceJson(*copy, document)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "No valid Performance is loaded"));
    return;
  }
  // The live effects and volume belong to this Performance only while it is active and its effects
  // are in force. Otherwise the parked ones are saved, or the file would receive the Single
  // voice's settings.
  const bool current = active && PerformanceEffectsInForce();
  json effects = json::object();
  vzor::WriteEffectsJson(effects, current ? GetFxBlock() : ParkedPerformanceEffects());
  document["effects"] = std::move(effects);
  document["patch"] = vzor::VoiceDocument::PatchJson(current ? PatchVolumeDb() : ParkedPerformancePatchVolumeDb());
  std::string error;
  if (!vzor::WriteJsonFile(file, document, error, target.folder)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", error.empty() ? "Failed to save Performance state" : error));
    return;
  }

  // The running Performance is renamed only after the write has succeeded, so a failed save leaves
  // the old name in place.
  SubmitPerformanceNameEdit(name);
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    library_.model.performancePath = file.string();
    // Cleared after the name edit, so that the rename cannot leave the Performance marked as
    // edited.
    library_.model.performanceDirty = false;
  }
  // The effects' edited flag is separate, and the editor is shown either one as dirty, so both
  // must be cleared.
  ClearPerformanceEffectsEdited();
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["fileRef"] = vzor::PresetLibrary::FileEntryJson(file, roots.performances);
  vzor::PresetTags::Forget(file);
  SendPresetActionResult(reply);
  // Sent after the reply, so that the browser learns of a new file.
  SendPresetLibrary();
}

// If Single is already selected nothing is touched, and the reply is "ok" with empty values.
void Kelvorin::SelectSingleAction(const std::string& operation) {
  bool active = false;
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    active = library_.model.performanceActive;
  }
  json values = json::object();
  if (active) {
    RequestOutputDip(kPresetDipSeconds);
    SelectSingle(&values);
    Link().SendVoiceToEditBuffer("Single selected");
  }
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["values"] = std::move(values);
  SendPresetActionResult(reply);
}

void Kelvorin::SelectPerformanceAction(const std::string& operation) {
  bool wasActive = false;
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    wasActive = library_.model.performanceActive;
  }
  json values = json::object();
  // The short circuit keeps an active Performance from being selected again. The unit is sent to
  // only if the switch took place; the reply is "ok" either way.
  if (!wasActive && SelectPerformance(&values)) Link().SendPcedToEditBuffer("Performance selected");
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["values"] = std::move(values);
  SendPresetActionResult(reply);
}

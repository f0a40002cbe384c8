// The editor's preset actions (tag 202): the envelope, the order in which
// operations are recognised, the import guard, and the operations on the
// library's own state. UI thread, one request at a time.

#include <string>

#include <nlohmann/json.hpp>

#include "common/log.h"
#include "editor/action_reply.h"
#include "plugin/kelvorin.h"
#include "presets/preset_library.h"
#include "presets/preset_tags.h"

namespace {

// Takes the editor's requests as JSON text and runs them strictly one after another.
// HandlePresetAction runs a request at once or queues it behind the one in progress, and
// RunPresetAction parses it, compares its "operation" text and hands it to one action method. The
// order of the comparisons matters: the operations that must work during a Performance import
// stand before the guard that refuses the others. Tags and restore points are handled here too.
// library_.actionRunning and library_.pendingActions have no lock, so the methods must stay on one
// thread.
constexpr size_t kMaxWaitingActions = 64;

// Returns empty text for a missing or non-text operation and for a request that is no object. That
// includes the discarded value nlohmann returns for bad JSON when exceptions are off, so callers
// may pass a failed parse straight in.
std::string OperationOf(const nlohmann::json& request) {
  if (!request.is_object()) return {};
  const auto op = request.find("operation");
  return op != request.end() && op->is_string() ? op->get<std::string>() : std::string();
}

// The comparison is exact, so a missing, non-text or differently spelt kind counts as a voice.
bool IsPerformanceKind(const nlohmann::json& request) {
  const auto kind = request.find("kind");
  return kind != request.end() && kind->is_string() && kind->get_ref<const std::string&>() == "performance";
}

// A member of the wrong type reads as empty text, so callers cannot tell it from a missing one.
std::string StringMember(const nlohmann::json& request, const char* name) {
  const auto member = request.find(name);
  return member != request.end() && member->is_string() ? member->get<std::string>() : std::string();
}

// Only the ASCII letters A to Z are folded, whatever the locale: "Init.KLP" gives ".klp".
std::string LowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

}  // namespace

// A nested call only queues its request and returns; the outermost call works the queue off before
// it returns itself.
void Kelvorin::HandlePresetAction(const std::string& payload) {
  // A file dialog runs a nested loop in which page messages and idle steps
  // arrive: a second action in the middle of the first could save another
  // sound than the one the user saw. It waits and follows in order.
  if (library_.actionRunning) {
    // With 64 requests waiting the next one is refused, but still answered. The payload is parsed
    // here only to name the operation in that reply.
    if (library_.pendingActions.size() >= kMaxWaitingActions) {
      const nlohmann::json request = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
      const std::string name = OperationOf(request);
      SendPresetActionResult(
          vzor::MakeActionReply(name.empty() ? "unknown" : name, "error", "Too many preset actions are waiting"));
      return;
    }
    library_.pendingActions.push_back(payload);
    return;
  }
  library_.actionRunning = true;
  RunPresetAction(payload);
  // The flag stays set while the queue drains, so a request that arrives during a queued action
  // joins the end and keeps its place in the order.
  while (!library_.pendingActions.empty()) {
    // The text is moved out and its entry removed before the run, because the action may add to
    // the queue while it works.
    const std::string next = std::move(library_.pendingActions.front());
    library_.pendingActions.pop_front();
    RunPresetAction(next);
  }
  library_.actionRunning = false;
}

void Kelvorin::RunPresetAction(const std::string& payload) {
  {
    // A Performance chosen on the audio side is adopted first, so that the operation acts on the
    // present state. The lock must end with this block: action methods take stateMutex again, and
    // a std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    AdoptAudioSelectedPerformance();
  }
  nlohmann::json request = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!request.is_object()) {
    SendPresetActionResult(vzor::MakeActionReply("unknown", "error", "Failed to parse preset action JSON"));
    return;
  }
  const std::string operation = OperationOf(request);

  // These run whatever else is going on, and answer nothing.
  if (operation == "cancelHardwarePerformanceRead") {
    CancelHardwarePerformanceReadAction();
    return;
  }
  if (operation == "setNavScope") {
    std::vector<std::string>& scope = IsPerformanceKind(request) ? library_.performanceScope : library_.voiceScope;
    // The new scope replaces the old one entirely. A request without a "paths" array therefore
    // empties it, and entries that are not text are dropped.
    scope.clear();
    const auto paths = request.find("paths");
    if (paths != request.end() && paths->is_array()) {
      for (const nlohmann::json& path : *paths) {
        if (path.is_string()) scope.push_back(path.get<std::string>());
      }
    }
    return;
  }
  if (operation == "setBrowserState") {
    const auto state = request.find("state");
    // A missing or non-object state is passed on as null.
    SetBrowserState(state != request.end() && state->is_object() ? *state : nlohmann::json());
    return;
  }
  if (operation == "captureSnapshot") {
    CaptureCurrentPatch();
    return;
  }
  if (operation == "discardSnapshot") {
    library_.restorePoint = vzor::RestorePoint();
    return;
  }

  // While an import runs, only a library refresh passes this point. The cancel operation has to be
  // tested above it, or it would be refused during the very import it is meant to stop.
  if (Link().PerformanceImportRunning() && operation != "refreshLibrary") {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "A Performance import from the TX81Z is in progress."));
    return;
  }
  vzor::PresetLibrary::Roots();

  if (operation == "refreshLibrary") {
    const auto includeTags = request.find("includeTags");
    // Only a literal true counts, and it must take effect before the library is sent for this
    // reply to carry the tags.
    if (includeTags != request.end() && includeTags->is_boolean() && includeTags->get<bool>()) IncludeTagsInListings();
    SendPresetLibrary();
    return;
  }
  if (operation == "restoreSnapshot") {
    RestoreSnapshotAction(operation);
    return;
  }
  if (operation == "setTags") {
    SetTagsAction(operation, request);
    return;
  }
  if (operation == "loadPartVoice" || operation == "capturePartVoice") {
    PartVoiceAction(operation, request);
    return;
  }
  if (operation == "editPartVoiceInSingle") {
    EditPartVoiceInSingleAction(operation, request);
    return;
  }
  if (operation == "savePartVoice") {
    SavePartVoiceAction(operation, request);
    return;
  }
  if (operation == "setPerformanceSolo") {
    SetPerformanceSoloAction(operation, request);
    return;
  }
  // The three edits share one method, which receives the operation name to tell them apart.
  if (operation == "editPerformancePart" || operation == "editPerformanceCommon" ||
      operation == "editPerformanceParameter") {
    PerformanceFieldEditAction(operation, request);
    return;
  }
  if (operation == "initPerformanceTable") {
    InitPerformanceTableAction(operation, request);
    return;
  }
  if (operation == "saveTableFile") {
    SaveTableFileAction(operation, request);
    return;
  }
  if (operation == "loadTableFile") {
    LoadTableFileAction(operation, request);
    return;
  }
  if (operation == "exportSysExFile") {
    ExportSysExFileAction(operation, request);
    return;
  }
  if (operation == "exportVoiceBankFile") {
    ExportVoiceBankFileAction(operation, request);
    return;
  }
  if (operation == "importSysExFile") {
    ImportSysExFileAction(operation, request);
    return;
  }
  if (operation == "selectSingle") {
    SelectSingleAction(operation);
    return;
  }
  if (operation == "selectPerformance") {
    SelectPerformanceAction(operation);
    return;
  }
  if (operation == "loadPerformance") {
    LoadPerformanceAction(operation, request);
    return;
  }
  if (operation == "savePerformance") {
    SavePerformanceAction(operation, request);
    return;
  }
  if (operation == "saveVoice") {
    SaveVoiceAction(operation, request);
    return;
  }
  if (operation == "loadVoice") {
    LoadVoiceAction(operation, request);
    return;
  }
  if (operation == "dumpTableToHardware") {
    DumpTableToHardwareAction(operation, request);
    return;
  }
  if (operation == "dumpVoiceToHardware") {
    DumpVoiceToHardwareAction(operation, request);
    return;
  }
  if (operation == "dumpSysExFileToHardware") {
    DumpSysExFileToHardwareAction(operation, request);
    return;
  }
  if (operation == "sendPerformanceToHardware") {
    SendPerformanceToHardwareAction(operation, request);
    return;
  }
  if (operation == "requestHardwareDump") {
    RequestHardwareDumpAction(operation, request);
    return;
  }
  if (operation == "importFromHardware") {
    ImportFromHardwareAction(operation, request);
    return;
  }

  // A missing or non-text operation arrives here as empty text and is reported as "unknown", so
  // the editor still gets an answer.
  const std::string shown = operation.empty() ? "unknown" : operation;
  vzor::Logger::Instance().Printf("HandlePresetAction: unsupported operation '%s'", shown.c_str());
  SendPresetActionResult(vzor::MakeActionReply(shown, "error", "Unsupported preset action: " + shown));
}

// First settles whether the path names a file that can carry tags, then writes the tags and
// replies. Nothing is written for a refused path.
void Kelvorin::SetTagsAction(const std::string& operation, const nlohmann::json& request) {
  const bool performance = IsPerformanceKind(request);
  const std::string path = StringMember(request, "path");
  const vzor::LibraryRoots roots = vzor::PresetLibrary::Roots();
  std::filesystem::path file;
  bool taggable = !path.empty() && path != "builtin:init";
  if (taggable && performance) {
    bool builtin = path == "- Initialize/Init.klp";
    for (const char* reference : vzor::kBuiltinPerformanceReferences) builtin = builtin || path == reference;
    // The order of the tests matters: resolving fills in file, whose extension is read next.
    taggable = !builtin && vzor::PresetLibrary::ResolvePerformancePath(path, roots.performances, file) &&
               LowerExtension(file) == ".klp";
  } else if (taggable) {
    taggable = vzor::PresetLibrary::ResolveVoicePath(path, roots.voices, file) && LowerExtension(file) == ".klv";
  }
  if (!taggable) {
    ReplyPresetActionError(operation, performance, path, "This preset cannot be tagged");
    return;
  }
  // Without a "tags" array the optional stays empty, which WriteTags receives as distinct from an
  // empty list, and the reply then carries null.
  std::optional<vzor::TagList> tags;
  const auto member = request.find("tags");
  if (member != request.end() && member->is_array()) tags = vzor::PresetTags::TagsFromJson(*member);
  std::string error;
  if (!vzor::PresetTags::WriteTags(file, performance ? roots.performances : roots.voices, tags, error)) {
    ReplyPresetActionError(operation, performance, path, error);
    return;
  }
  // Runs only after a successful write, as it does in the two save actions.
  vzor::PresetTags::Forget(file);
  nlohmann::json reply = vzor::MakeActionReply(operation, "ok", "");
  reply["presetKind"] = performance ? "performance" : "voice";
  reply["path"] = path;
  reply["tags"] = tags ? nlohmann::json(*tags) : nlohmann::json();
  SendPresetActionResult(reply);
}

// Puts back the captured voice or Performance. The checks come first, so a refused request changes
// nothing.
void Kelvorin::RestoreSnapshotAction(const std::string& operation) {
  const vzor::RestorePoint& point = library_.restorePoint;
  if (!point.valid) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "No restore point"));
    return;
  }
  bool active = false;
  {
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    active = library_.model.performanceActive;
  }
  // A point taken in Performance mode is refused while Single is active, and the reverse.
  if (active != point.isPerformance) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "The restore point belongs to the other mode"));
    return;
  }
  // The point stays valid: the editor may restore it again.
  nlohmann::json values = nlohmann::json::object();
  if (point.isPerformance) {
    ActivatePerformance(*point.performance, point.performancePath, point.performanceDirty);
    ApplyPerformanceEffects(point.effects, point.patchVolumeDb, &values);
    // Stored after the effects are applied, so that the captured value is the one that stands. The
    // release pairs with the acquire load in BuildPerformanceStateJson.
    editor_.perfFxEdited.store(point.effectsEdited, std::memory_order_release);
    Link().SendPcedToEditBuffer("Performance restored");
  } else {
    ApplyVoicePreset(point.singleVoiceDocument, values);
    library_.currentVoiceName = point.singleVoiceName;
    Link().SendVoiceToEditBuffer("voice restored");
    // Set last, as in LoadVoiceAction, so that no earlier step can replace it.
    library_.currentVoicePath = point.singleVoicePath;
  }
  nlohmann::json reply = vzor::MakeActionReply(operation, "ok", "");
  reply["presetKind"] = point.isPerformance ? "performance" : "voice";
  reply["values"] = std::move(values);
  SendPresetActionResult(reply);
}

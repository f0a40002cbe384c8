// The PresetLibrary message (tag 204). UI thread.

#include <dirent.h>
#include <errno.h>

#include <system_error>

#include <nlohmann/json.hpp>

#include "common/log.h"
#include "editor/message_tags.h"
#include "plugin/kelvorin.h"
#include "presets/factory_presets.h"
#include "presets/preset_library.h"

void Kelvorin::SendPresetLibrary() {
  const vzor::LibraryRoots roots = vzor::PresetLibrary::Roots();
  // The root must be listable; the message goes out in any case, with the
  // built-ins at least, and tells the editor why the library is empty.
  int accessError = 0;
  if (DIR* dir = ::opendir(roots.root.c_str())) {
    ::closedir(dir);
  } else {
    accessError = errno;
  }
  const std::string accessText = accessError != 0 ? std::system_category().message(accessError) : std::string();
  if (accessError != 0) {
    vzor::Logger::Instance().Printf("PresetLibrary access error: %s (%d) root=%s", accessText.c_str(), accessError,
                                    roots.root.string().c_str());
  } else {
    vzor::FactoryPresets::SyncOnce(roots);  // a failed access test does not use up the guard
  }

  nlohmann::json voices = vzor::PresetLibrary::ListVoices(roots.voices, library_.includeTags);
  voices.push_back(vzor::PresetLibrary::BuiltinInitVoiceEntry());
  nlohmann::json performances = vzor::PresetLibrary::ListPerformances(roots, library_.includeTags);
  vzor::PresetLibrary::AppendBuiltinPerformances(performances);
  vzor::PresetLibrary::CacheEntries(library_.navVoices, voices);
  vzor::PresetLibrary::CacheEntries(library_.navPerformances, performances);

  nlohmann::json message = nlohmann::json::object();
  message["presetRoot"] = roots.root.string();
  message["voices"] = std::move(voices);
  message["performances"] = std::move(performances);
  if (accessError != 0) {
    message["accessError"] = true;
    message["accessErrorDetail"] = accessText;
  }
  BuildPerformanceStateJson(message);  // the Performance and hardware-link keys ride along
  SendJsonMsg(vzor::MsgTag::kPresetLibrary, message);
}

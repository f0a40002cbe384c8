#pragma once
// The restore point of the editor's captureSnapshot, restoreSnapshot and
// discardSnapshot: the whole sound as it was, held once in the plug-in
// object (UI thread). A new one is empty; assigning replaces it whole.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "dsp/fx_block.h"
#include "performance/performance_state.h"

namespace vzor {

struct RestorePoint {
  bool valid = false;
  bool isPerformance = false;
  nlohmann::json singleVoiceDocument;  // null when empty
  std::string singleVoiceName;
  std::string singleVoicePath;
  // Large and plain: kept on the heap so that moving the record is cheap.
  std::unique_ptr<PerformanceState> performance = std::make_unique<PerformanceState>();
  FxBlock effects{};
  double patchVolumeDb = 0.0;
  std::string performancePath;
  bool performanceDirty = false;
  bool effectsEdited = false;
};

}  // namespace vzor

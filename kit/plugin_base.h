#pragma once
// The format-neutral core of a plug-in: its configuration, its parameters with
// the change callbacks, its saved state, and what it knows of its host.

#include <memory>
#include <string>
#include <vector>

#include "kit/byte_chunk.h"
#include "kit/config.h"
#include "kit/param.h"

namespace kit {

// Who changed a parameter.
enum EParamSource {
  kReset = 0,
  kHost = 1,
  kPresetRecall = 2,
  kUI = 3,
  kDelegate = 4,
  kRecompile = 5,
  kUnknown = 6,
};

// Hosts the kit recognises by name (SetHost).
enum EHost {
  kHostUnknown = 0,
  kHostStandalone = 1,
  kHostReaper = 2,
  kHostLogic = 21,
  kHostBitwig = 34,
};

class PluginBase {
 public:
  PluginBase(const Config& config, const InstanceInfo& info);
  virtual ~PluginBase() = default;
  PluginBase(const PluginBase&) = delete;
  PluginBase& operator=(const PluginBase&) = delete;

  const Config& GetConfig() const { return mConfig; }
  EAPI GetAPI() const { return mInfo.api; }
  // "APP", "VST3" or "AAX".
  const char* GetAPIName() const { return kit::GetAPIName(mInfo.api); }
  const char* GetPluginName() const { return mConfig.pluginName.c_str(); }
  const char* GetProductName() const { return mConfig.productName.c_str(); }
  const char* GetMfrName() const { return mConfig.mfrName.c_str(); }
  int32_t GetPluginVersion() const { return mConfig.vendorVersion; }
  // "major.minor.patch" of the packed version.
  std::string GetPluginVersionStr() const;

  // Parameters. Out-of-range indices give nullptr.
  int NParams() const { return static_cast<int>(mParams.size()); }
  IParam* GetParam(int idx) { return (idx >= 0 && idx < NParams()) ? mParams[static_cast<size_t>(idx)].get() : nullptr; }
  const IParam* GetParam(int idx) const {
    return (idx >= 0 && idx < NParams()) ? mParams[static_cast<size_t>(idx)].get() : nullptr;
  }

  // Called after every change of a parameter's value, on the thread that made
  // it. The kit's form with a source calls the form without one.
  virtual void OnParamChange(int paramIdx, EParamSource source) {
    (void)source;
    OnParamChange(paramIdx);
  }
  virtual void OnParamChange(int paramIdx) { (void)paramIdx; }
  // UI thread, after a change the editor must see.
  virtual void OnParamChangeUI(int paramIdx, EParamSource source) { (void)paramIdx, (void)source; }
  // After a whole-state restore: OnParamChange for every parameter in order.
  virtual void OnParamReset(EParamSource source);

  // Saved state. The kit's forms write and read every parameter's plain
  // value as a float64 (constrained on the way in) and announce a restore
  // with OnParamReset(kPresetRecall). A chunk that runs out changes nothing,
  // announces nothing and answers -1.
  virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
  // Returns the position after what was read, or -1.
  virtual int64_t UnserializeState(const IByteChunk& chunk, int64_t startPos);
  bool SerializeParams(IByteChunk& chunk) const;
  int64_t UnserializeParams(const IByteChunk& chunk, int64_t startPos);

  // The editor's description list: {"id":"params","params":[...]}.
  std::string ParamDescriptionsJson() const;

  // The host's identification (name compared without case).
  void SetHost(const std::string& name, int version);
  EHost GetHost() const { return mHost; }
  const std::string& GetHostName() const { return mHostName; }
  int GetHostVersion() const { return mHostVersion; }

 private:
  Config mConfig;
  InstanceInfo mInfo;
  std::vector<std::unique_ptr<IParam>> mParams;
  EHost mHost = kHostUnknown;
  std::string mHostName;
  int mHostVersion = 0;
};

}  // namespace kit

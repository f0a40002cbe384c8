/*
 * Builds a plug-in's parameter list from its configuration, saves and restores the values, and
 * turns channel and host strings into numbers and an enum. Saved state is a bare run of doubles in
 * parameter order, with no count or ids, so a restore relies on the same parameter list that was
 * saved. UnserializeState sets all values first and then announces them through OnParamReset, so
 * each OnParamChange already sees the complete new state.
 */
#include "kit/plugin_base.h"

#include <algorithm>
#include <cctype>

#include "kit/param_json.h"

namespace kit {

const char* GetAPIName(EAPI api) {
  switch (api) {
    case EAPI::kAPIVST3: return "VST3";
    case EAPI::kAPIAAX: return "AAX";
    default: return "APP";
  }
}

bool ParseChannelIO(const std::string& text, int& nInputs, int& nOutputs) {
  nInputs = nOutputs = 0;
  const std::string first = text.substr(0, text.find(' '));
  const size_t dash = first.find('-');
  // Both sides must be non-empty here, because all_of accepts an empty string and stoi would then
  // throw.
  if (dash == std::string::npos || dash == 0 || dash + 1 >= first.size()) return false;
  const auto digits = [](const std::string& s) {
    // At most three digits, so stoi cannot overflow. For "1-2 2-2" only "1-2" is parsed, giving 1
    // and 2.
    return s.size() <= 3 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  };
  const std::string in = first.substr(0, dash), out = first.substr(dash + 1);
  if (!digits(in) || !digits(out)) return false;
  nInputs = std::stoi(in);
  nOutputs = std::stoi(out);
  return true;
}

PluginBase::PluginBase(const Config& config, const InstanceInfo& info) : mConfig(config), mInfo(info) {
  const int n = std::max(config.nParams, 0);
  mParams.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) mParams.push_back(std::make_unique<IParam>());
}

std::string PluginBase::GetPluginVersionStr() const {
  const int32_t v = mConfig.vendorVersion;
  // 0x00010203 gives "1.2.3"; the 0xFFFF mask also drops the sign bits that shifting a negative
  // value brings in.
  return std::to_string((v >> 16) & 0xFFFF) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

void PluginBase::OnParamReset(EParamSource source) {
  for (int i = 0; i < NParams(); ++i) OnParamChange(i, source);
}

bool PluginBase::SerializeParams(IByteChunk& chunk) const {
  for (const auto& p : mParams) {
    const double v = p->Value();
    const int64_t before = chunk.Size();
    // An unchanged size counts as a failed write; values put before it stay in the chunk.
    if (chunk.Put(&v) == before) return false;
  }
  return true;
}

int64_t PluginBase::UnserializeParams(const IByteChunk& chunk, int64_t startPos) {
  // Every value is read before any is set: a chunk that runs out leaves the
  // parameters as they were, never half restored.
  std::vector<double> values(mParams.size());
  int64_t pos = startPos;
  for (double& v : values) {
    pos = chunk.Get(&v, pos);
    if (pos < 0) return -1;
  }
  for (size_t i = 0; i < mParams.size(); ++i) mParams[i]->Set(values[i]);
  return pos;
}

int64_t PluginBase::UnserializeState(const IByteChunk& chunk, int64_t startPos) {
  const int64_t pos = UnserializeParams(chunk, startPos);
  if (pos >= 0) OnParamReset(kPresetRecall);  // only a complete restore is announced
  return pos;
}

std::string PluginBase::ParamDescriptionsJson() const {
  std::string out = "{\"id\":\"params\",\"params\":[";
  for (int i = 0; i < NParams(); ++i) {
    if (i > 0) out += ',';
    out += ParamDescriptionJson(i, *mParams[static_cast<size_t>(i)]);
  }
  out += "]}";
  return out;
}

void PluginBase::SetHost(const std::string& name, int version) {
  mHostName = name;
  mHostVersion = version;
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The trailing space lets "Logic Pro" match but not "Logical"; the other hosts must match in
  // full.
  if (lower == "logic" || lower.rfind("logic ", 0) == 0) mHost = kHostLogic;
  else if (lower == "bitwig studio") mHost = kHostBitwig;
  else if (lower == "reaper") mHost = kHostReaper;
  else if (lower == "standalone") mHost = kHostStandalone;
  else mHost = kHostUnknown;
}

}  // namespace kit

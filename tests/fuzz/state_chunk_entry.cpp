// The state restore on the one plug-in object of the fuzz process. A refused
// chunk (-1) must leave everything as it was, which the next save shows byte
// for byte; an accepted one must leave every parameter finite and in range,
// both Performances valid and every controller slot none or 0..119.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "editor/state_trailer.h"
#include "fuzz_entries.h"
#include "plugin/chunk_ext.h"
#include "plugin/kelvorin.h"

namespace fuzz {
namespace {

using namespace vzor;

// The whole saved state, plus the port request that a save leaves out.
std::string Fingerprint(Kelvorin& k) {
  kit::IByteChunk chunk;
  Require(k.SerializeState(chunk), "save failed");
  std::string in, out;
  const bool request = k.PendingLinkPortNames(in, out);
  return std::string(reinterpret_cast<const char*>(chunk.GetData()), static_cast<size_t>(chunk.Size())) + '\n' +
         in + '\n' + out + (request ? "1" : "0");
}

}  // namespace

void CheckSound(Kelvorin& k) {
  for (int i = 0; i < kNumParams; ++i) {
    const kit::IParam& p = *k.GetParam(i);
    Require(std::isfinite(p.Value()) && p.Value() >= p.GetMin() && p.Value() <= p.GetMax(), "parameter out of range");
  }
  const auto slot = [](int cc) { return cc == -1 || (cc >= 0 && cc <= 119); };
  for (int i = 0; i < MidiMap::kParamTargets; ++i) Require(slot(k.LearnMap().CachedCc(i)), "cache entry");
  for (int i = 0; i < MidiMap::kStepSlots; ++i) Require(slot(k.LearnMap().ActionCc(i)), "step slot");
  for (int i = 0; i < MidiMap::kMixerSlots; ++i) Require(slot(k.LearnMap().PerformanceCc(i)), "mixer slot");
  std::lock_guard<std::mutex> lock(k.StateMutex());
  Require(PerformanceState::IsValid(k.Model().activePerformance), "active Performance invalid");
  Require(PerformanceState::IsValid(k.Model().dormantPerformance), "dormant Performance invalid");
}

// Byte 0 gives the length of the format's prefix (0..15); the rest is the
// chunk. With 16 added to byte 0 the chunk gets a matching trailer, so that
// what follows the prefix reaches the block reader as a sound state would.
void StateChunk(const uint8_t* data, size_t size) {
  if (size == 0) return;
  Kelvorin& k = Plugin();
  kit::IByteChunk chunk;
  chunk.PutBytes(data + 1, static_cast<int64_t>(size - 1));
  const int64_t prefix = data[0] % 16;
  if ((data[0] & 16) != 0 && prefix <= chunk.Size()) StateTrailer::Append(chunk, prefix);
  const std::string before = Fingerprint(k);
  const int64_t end = k.UnserializeState(chunk, prefix);
  if (end < 0) {
    Require(Fingerprint(k) == before, "a refused chunk changed the state");
  } else {
    CheckSound(k);
  }
}

void ChunkExtApply(const uint8_t* data, size_t size) {
  Kelvorin& k = Plugin();
  ChunkExt::Apply(k, std::string_view(reinterpret_cast<const char*>(data), size));
  CheckSound(k);
}

}  // namespace fuzz

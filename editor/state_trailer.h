#pragma once
// The trailer that ends the plug-in's saved state: a mark, the length of
// the state (from where the plug-in began to write, trailer included) and
// the CRC-32 of all that precedes the CRC. A host's project file can be cut
// short or damaged; with the trailer such a chunk is refused whole, where
// the blocks alone could read as a different, older state. Chunks saved
// before the trailer existed carry none and are told apart by their end.
//
// Threads: any; it touches only the chunk it is given.

#include <cstdint>
#include <string>

#include "kit/byte_chunk.h"

namespace vzor {

class StateTrailer {
public:
  static constexpr int64_t kBytes = 12;

  // Appends the trailer for what the chunk holds from start on.
  static void Append(kit::IByteChunk& chunk, int64_t start);

  enum class Found {
    kNone,    // the chunk does not end with the mark: a state saved without a trailer
    kSound,   // mark, length and CRC all match: the blocks end kBytes before the chunk
    kDamaged  // the mark is there, the length or the CRC is not; why says which
  };
  static Found Check(const kit::IByteChunk& chunk, int64_t start, std::string& why);
};

}  // namespace vzor

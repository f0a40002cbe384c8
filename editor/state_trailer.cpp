#include "editor/state_trailer.h"

#include <cstdio>
#include <cstring>

#include "kit/crc32.h"

namespace vzor {
namespace {

// Its NUL byte cannot end up 12 bytes before the end of a state saved
// without a trailer, which ends with a text block (written up to its first
// NUL) or, in the oldest layout, with parameter values.
constexpr uint8_t kMark[4] = {'K', 'S', 'T', 0x00};

}  // namespace

void StateTrailer::Append(kit::IByteChunk& chunk, int64_t start) {
  chunk.PutBytes(kMark, sizeof kMark);
  const uint32_t length = static_cast<uint32_t>(chunk.Size() + 8 - start);
  chunk.Put(&length);
  const uint32_t crc = kit::Crc32(chunk.GetData() + start, static_cast<size_t>(chunk.Size() - start));
  chunk.Put(&crc);
}

StateTrailer::Found StateTrailer::Check(const kit::IByteChunk& chunk, int64_t start, std::string& why) {
  const int64_t bytes = chunk.Size() - start;
  if (start < 0 || bytes < kBytes) return Found::kNone;
  const int64_t at = chunk.Size() - kBytes;
  if (std::memcmp(chunk.GetData() + at, kMark, sizeof kMark) != 0) return Found::kNone;
  uint32_t length = 0, crc = 0;
  chunk.Get(&length, at + 4);
  chunk.Get(&crc, at + 8);
  char text[96];
  if (length != static_cast<uint64_t>(bytes)) {
    std::snprintf(text, sizeof text, "its trailer gives %u bytes", length);
    why = text;
    return Found::kDamaged;
  }
  const uint32_t actual = kit::Crc32(chunk.GetData() + start, static_cast<size_t>(bytes - 4));
  if (actual != crc) {
    std::snprintf(text, sizeof text, "CRC-32 %08X, its trailer gives %08X", actual, crc);
    why = text;
    return Found::kDamaged;
  }
  return Found::kSound;
}

}  // namespace vzor

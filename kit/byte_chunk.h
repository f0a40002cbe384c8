#pragma once
// Growable byte buffer of a plug-in's saved state. Numbers are stored in the
// machine's little-endian layout without padding; a string is an int32 length
// followed by that many bytes, without terminator.
//
// Reading never touches a byte outside the chunk: every Get checks its range
// with 64-bit positions and answers -1 when the bytes are not all there. The
// string rule follows the state layout: fewer than 4 bytes left fails (-1);
// otherwise the result is pos + 4 + n, holding the text when the n bytes lie
// inside the chunk and an empty text when n is 0 or the bytes run past the
// end (so the next read fails). A negative length is damage and fails (-1).

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kit {

static_assert(std::endian::native == std::endian::little, "state chunks are little-endian");

class IByteChunk {
 public:
  IByteChunk() = default;

  // Appends; returns the new size (unchanged when memory ran out).
  int64_t PutBytes(const void* data, int64_t size);
  template <typename T>
  int64_t Put(const T* value) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain values go into a chunk");
    return PutBytes(value, static_cast<int64_t>(sizeof(T)));
  }
  // int32 length, then the bytes of the text up to its first NUL.
  int64_t PutStr(std::string_view text);
  // Appends the other chunk's bytes.
  int64_t PutChunk(const IByteChunk& other) { return PutBytes(other.GetData(), other.Size()); }

  // Reads size bytes at startPos into out; returns startPos + size or -1.
  int64_t GetBytes(void* out, int64_t size, int64_t startPos) const;
  template <typename T>
  int64_t Get(T* value, int64_t startPos) const {
    static_assert(std::is_trivially_copyable_v<T>, "only plain values come out of a chunk");
    return GetBytes(value, static_cast<int64_t>(sizeof(T)), startPos);
  }
  // The string rule above; text is always assigned (empty unless read).
  int64_t GetStr(std::string& text, int64_t startPos) const;

  int64_t Size() const { return static_cast<int64_t>(mBytes.size()); }
  const uint8_t* GetData() const { return mBytes.data(); }
  uint8_t* GetData() { return mBytes.data(); }
  void Clear() { mBytes.clear(); }
  void Resize(int64_t size);
  // Bytes remaining after pos (0 when pos is outside).
  int64_t BytesLeft(int64_t pos) const { return (pos >= 0 && pos < Size()) ? Size() - pos : 0; }

  bool operator==(const IByteChunk& other) const { return mBytes == other.mBytes; }

 private:
  std::vector<uint8_t> mBytes;
};

}  // namespace kit

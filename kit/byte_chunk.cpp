#include "kit/byte_chunk.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace kit {

int64_t IByteChunk::PutBytes(const void* data, int64_t size) {
  if (size > 0 && data != nullptr) {
    const auto* p = static_cast<const uint8_t*>(data);
    // Out of memory leaves the chunk as it was; callers see that it did not
    // grow (a state save reports failure instead of throwing to the host).
    try {
      mBytes.insert(mBytes.end(), p, p + size);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }
  return Size();
}

int64_t IByteChunk::PutStr(std::string_view text) {
  // A text ends at its first NUL, as a C string would.
  text = text.substr(0, text.find('\0'));
  // A text longer than an int32 length can describe is cut to what fits.
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(text.size()), INT32_MAX);
  const int32_t len = static_cast<int32_t>(n);
  Put(&len);
  return PutBytes(text.data(), n);
}

int64_t IByteChunk::GetBytes(void* out, int64_t size, int64_t startPos) const {
  if (startPos < 0 || size < 0 || startPos > Size() || size > Size() - startPos) return -1;
  if (size > 0) std::memcpy(out, mBytes.data() + startPos, static_cast<size_t>(size));
  return startPos + size;
}

int64_t IByteChunk::GetStr(std::string& text, int64_t startPos) const {
  text.clear();
  int32_t len = 0;
  const int64_t pos = Get(&len, startPos);
  if (pos < 0 || len < 0) return -1;
  if (len > 0 && len <= Size() - pos) text.assign(reinterpret_cast<const char*>(mBytes.data() + pos), static_cast<size_t>(len));
  return pos + len;
}

void IByteChunk::Resize(int64_t size) { mBytes.resize(static_cast<size_t>(size < 0 ? 0 : size)); }

}  // namespace kit

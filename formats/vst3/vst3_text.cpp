/*
 * Bounded copies write UTF-8 input into caller-owned buffers, cutting between code points and
 * keeping room for a terminator. The UTF-16 copy decodes one code point at a time and re-encodes
 * it; the reverse conversion joins surrogate pairs and appends each code point to a string. Both
 * UTF-16 directions substitute U+FFFD for malformed input instead of failing, and no state is kept
 * between calls.
 */
#include "formats/vst3/vst3_text.h"

#include <algorithm>
#include <cstring>

namespace vst3 {

void CopyChar8(char8* dest, size_t capacity, std::string_view text) {
  if (capacity == 0) return;
  std::memset(dest, 0, capacity);
  // Cut on a character boundary so the field stays valid UTF-8.
  size_t n = std::min(text.size(), capacity - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  // With capacity 4, "abé" (4 bytes) starts at n = 3, inside the "é", and steps back to 2, so "ab"
  // is copied.
  std::memcpy(dest, text.data(), n);
}

namespace {

// Decodes one UTF-8 sequence at text[i]; advances i. Invalid input gives
// U+FFFD and advances by one byte.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  int len = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // Checked before the loop so that a sequence cut off by the end of the text is never read past
  // it.
  if (i + static_cast<size_t>(len) > text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const unsigned char b = byte(i + static_cast<size_t>(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += static_cast<size_t>(len);
  // The whole sequence is consumed by now, so the overlong pair C0 80 gives one U+FFFD.
  const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

void CopyUtf16(char16* dest, size_t capacity, std::string_view text) {
  if (capacity == 0) return;
  size_t out = 0;
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = DecodeUtf8(text, i);
    const size_t units = cp >= 0x10000 ? 2 : 1;
    // Stopping at >= reserves the terminator and never splits a pair: with capacity 64 and out =
    // 62, a pair is left out.
    if (out + units >= capacity) break;
    if (units == 2) {
      // U+1F600 leaves 0xF600 after the subtraction, giving D83D and DE00.
      dest[out++] = static_cast<char16>(0xD800 + ((cp - 0x10000) >> 10));
      dest[out++] = static_cast<char16>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      dest[out++] = static_cast<char16>(cp);
    }
  }
  std::fill(dest + out, dest + capacity, char16{0});
}

std::string Utf16ToUtf8(const char16* text, size_t maxUnits) {
  std::string out;
  if (text == nullptr) return out;
  for (size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
    char32_t cp = text[i];
    // A high surrogate in the last permitted unit counts as unpaired, since its partner may not be
    // read.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < maxUnits && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace vst3

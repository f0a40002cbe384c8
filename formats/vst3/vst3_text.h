#pragma once
// Text conversions at the VST3 boundary: hosts speak UTF-16 (String128) and
// fixed char8 fields; the kit speaks UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/vst3/vst3_abi.h"

namespace vst3 {

// Copies UTF-8 text into a fixed char8 field, cut to fit and always
// terminated (the rest of the field is zeroed).
void CopyChar8(char8* dest, size_t capacity, std::string_view text);
// UTF-8 into UTF-16 (invalid bytes become U+FFFD), cut to fit, terminated.
void CopyUtf16(char16* dest, size_t capacity, std::string_view text);
// A terminated UTF-16 text as UTF-8; reads at most maxUnits units.
std::string Utf16ToUtf8(const char16* text, size_t maxUnits = 4096);

}  // namespace vst3

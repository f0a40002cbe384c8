#pragma once
// Names as the TX81Z shows and stores them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vzor {

// Bytes 20..7E stay, every other byte becomes a blank; trailing blanks go.
std::string PrintableName(const uint8_t* bytes, size_t count);

// The ten characters a voice carries on the unit: the name fitted to the
// display and blank padded, or, when nothing printable is left, the first
// ten characters of the fallback unchanged.
std::string Tx81zVoiceName(std::string_view name, std::string_view fallback);

// "I01" .. "I32" for slots 0..31.
std::string MemorySlotLabel(int slot);

}  // namespace vzor

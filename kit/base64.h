#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks), used for
// the payloads of tagged messages between the editor page and the plug-in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

std::string Base64Encode(const void* data, size_t size);
// Length of the encoded text for size bytes: 4 x ceil(size / 3).
constexpr size_t Base64EncodedSize(size_t size) { return 4 * ((size + 2) / 3); }
// Strict: returns false for a length that is not a multiple of 4, a foreign
// character or misplaced padding; out is then empty.
bool Base64Decode(std::string_view text, std::vector<uint8_t>& out);

}  // namespace kit

#pragma once
// CRC-32 as zlib and PNG compute it (polynomial 0xEDB88320 reflected,
// initial value and final XOR 0xFFFFFFFF): "123456789" gives 0xCBF43926.

#include <cstddef>
#include <cstdint>

namespace kit {

uint32_t Crc32(const void* data, size_t size);

}  // namespace kit

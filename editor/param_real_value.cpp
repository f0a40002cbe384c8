/*
 * Packs index and value pairs into 12-byte records and unpacks them again. Encoder and decoder
 * mirror each other, so a change of layout must be made in both; appending goes through the
 * encoder.
 */
#include "editor/param_real_value.h"

#include <bit>

namespace vzor {

std::array<uint8_t, kParamRealValueRecordBytes> EncodeParamRealValue(int32_t index, double value) {
  std::array<uint8_t, kParamRealValueRecordBytes> out{};
  // Byte by byte, so the wire stays little-endian whatever the machine.
  const auto i = static_cast<uint32_t>(index);
  const auto v = std::bit_cast<uint64_t>(value);
  // Lowest byte first: index 258 gives 02 01 00 00.
  for (int b = 0; b < 4; ++b) out[static_cast<size_t>(b)] = static_cast<uint8_t>(i >> (8 * b));
  for (int b = 0; b < 8; ++b) out[static_cast<size_t>(4 + b)] = static_cast<uint8_t>(v >> (8 * b));
  return out;
}

void AppendParamRealValue(std::vector<uint8_t>& out, int32_t index, double value) {
  const auto record = EncodeParamRealValue(index, value);
  out.insert(out.end(), record.begin(), record.end());
}

std::vector<ParamRealValueRecord> DecodeParamRealValues(const uint8_t* data, size_t size) {
  std::vector<ParamRealValueRecord> records;
  if (!data) return records;
  // With 30 bytes, records are read at 0 and 12; 24 + 12 exceeds 30, so the last 6 are left.
  for (size_t at = 0; at + kParamRealValueRecordBytes <= size; at += kParamRealValueRecordBytes) {
    uint32_t i = 0;
    uint64_t v = 0;
    for (int b = 0; b < 4; ++b) i |= uint32_t{data[at + static_cast<size_t>(b)]} << (8 * b);
    // Widened before the shift, since a promoted int is too narrow for shifts up to 56.
    for (int b = 0; b < 8; ++b) v |= uint64_t{data[at + 4 + static_cast<size_t>(b)]} << (8 * b);
    records.push_back({static_cast<int32_t>(i), std::bit_cast<double>(v)});
  }
  return records;
}

}  // namespace vzor

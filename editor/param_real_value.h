#pragma once
// Message 207 (ParamRealValue): packed 12-byte records of an int32 parameter
// index and the float64 plain value, both little-endian, never padded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vzor {

struct ParamRealValueRecord {
  int32_t index = 0;
  double value = 0.0;
};

inline constexpr size_t kParamRealValueRecordBytes = 12;

// One record's bytes.
std::array<uint8_t, kParamRealValueRecordBytes> EncodeParamRealValue(int32_t index, double value);
// Appends one record.
void AppendParamRealValue(std::vector<uint8_t>& out, int32_t index, double value);
// Reads whole records; a trailing partial record is ignored.
std::vector<ParamRealValueRecord> DecodeParamRealValues(const uint8_t* data, size_t size);

}  // namespace vzor

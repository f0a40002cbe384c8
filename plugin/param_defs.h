#pragma once
// Definitions of the 320 parameters: the process-wide table of ranges and
// kinds, and the declarations (names, groups, shapes, choice texts) that the
// plug-in hands to the kit.

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/param_ids.h"

namespace vzor {

struct ParamDef {
  double min = 0.0;
  double max = 0.0;
  double defaultValue = 0.0;
  double step = 0.0;          // 1.0 in every entry; the declaration passes its own
  std::uint8_t kind = 0;      // 0 continuous, 1 enumerated
  std::int32_t choices = 0;   // of an enumerated parameter, else 0
  std::uint8_t reserved0 = 0;
  std::uint8_t dB = 0;        // 1 for the two gain parameters
  double reserved1 = 0.0;
};

inline constexpr std::uint8_t kParamKindContinuous = 0;
inline constexpr std::uint8_t kParamKindEnumerated = 1;

// Builds the table unless it is built already; safe from several threads.
void BuildParamDefTable();
// The definition of a parameter; an all-zero definition outside 0..319.
const ParamDef& GetParamDef(int index);

enum class ParamShape : std::uint8_t { Continuous, Gain, Enumerated };

struct ParamDeclaration {
  std::string name;
  std::string group;
  ParamShape shape = ParamShape::Continuous;
  double min = 0.0;
  double max = 0.0;
  double defaultValue = 0.0;
  double step = 1.0;
  std::vector<std::string> choices;  // of an enumerated parameter
  bool automatable = true;
};

// How parameter `index` (0..319) is declared to the kit.
ParamDeclaration DescribeParam(int index);

// Texts of the effect type choices 0..15.
const std::vector<std::string>& FxTypeNames();

// 8, 16, 24 or 32 voices for a Polyphony value.
int PolyphonyVoicesFromValue(double value);

}  // namespace vzor

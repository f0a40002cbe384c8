#pragma once
// The Performance as one plain fixed-size record, copied whole between the
// threads. Placeholder until the Performance model lands: it carries only
// what the audio hand-over needs to move and check it.

#include <array>

namespace vzor {

struct PerformanceState {
  std::array<char, 10> name{'V', 'Z', 'O', 'R', ' ', 'P', 'E', 'R', 'F', ' '};

  static bool IsValid(const PerformanceState& state) {
    for (char c : state.name) {
      if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 127) return false;
    }
    return true;
  }
};

}  // namespace vzor

#pragma once
// The emulated TX81Z system setup that received SysEx obeys: the basic
// receive channel, the program change mode, Memory Protect and Exclusive.
// Plain data; the plug-in keeps it under stateMutex.

#include <cstdint>

namespace vzor {

struct ProgramReceiveSetup {
  int32_t basicChannel = 16;  // 0..15, 16 omni
  int32_t programChangeMode = 0;  // 0..2
  bool memoryProtect = false;
  bool exclusive = true;

  // SYS parameter 1 (channel 0..16), 3 (mode 0..2), 7 (Exclusive 0/1) or
  // 8 (Memory Protect 0/1). Another parameter or a value out of range
  // changes nothing and gives false.
  bool Set(int parameter, int value);
};

}  // namespace vzor

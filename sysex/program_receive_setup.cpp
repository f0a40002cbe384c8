/*
 * Maps a parameter number to one field and tests the range before assigning. Parameters 7 and 8
 * become bools, but only from 0 or 1; a 2 is refused, not read as true.
 */
#include "sysex/program_receive_setup.h"

namespace vzor {

bool ProgramReceiveSetup::Set(int parameter, int value) {
  switch (parameter) {
    case 1:
      if (value < 0 || value > 16) return false;
      basicChannel = value;
      return true;
    case 3:
      if (value < 0 || value > 2) return false;
      programChangeMode = value;
      return true;
    case 7:
      if (value < 0 || value > 1) return false;
      exclusive = value != 0;
      return true;
    case 8:
      if (value < 0 || value > 1) return false;
      memoryProtect = value != 0;
      return true;
    default:
      return false;
  }
}

}  // namespace vzor

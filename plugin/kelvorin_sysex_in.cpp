#include "plugin/kelvorin.h"

// Stand-in of the receive dispatcher, which comes with the SysEx receive
// issue: it only keeps what arrived, so that the port assembly can be
// followed to its end.
void Kelvorin::SysExIn(const uint8_t* data, int size, bool fromPort) {
  (void)fromPort;
  ++hardware_.sysExInCount;
  hardware_.lastSysExIn.assign(data, data + size);
}

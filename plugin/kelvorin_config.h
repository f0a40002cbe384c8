#pragma once
// What the plug-in tells the kit about itself (names, maker, IDs, version,
// channels, editor size), for the format layers that describe the plug-in
// to a host before any plug-in object exists.

#include "kit/config.h"

namespace vzor {

kit::Config KelvorinConfig();

}  // namespace vzor

#pragma once
// The factory every deliverable calls to make its one plug-in object. The
// plug-in project defines it; the caller owns the result and deletes it
// through its virtual destructor.

#include "kit/config.h"

namespace kit {
class Plugin;
}

kit::Plugin* MakePlug(const kit::InstanceInfo& info);

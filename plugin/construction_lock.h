#pragma once

#include <mutex>

namespace vzor {

// The process-wide lock under which MakePlug constructs plug-in objects.
std::mutex& ConstructionLock();

}  // namespace vzor

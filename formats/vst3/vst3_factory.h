#pragma once
// The module's plug-in factory: one per process, made on the first call and
// kept, so that two threads' first calls share one factory and a call after
// the host's last release still gets a valid one; freed only with the
// module's other kept objects when the host lets go of the module.
// References are counted for the host's sake only.
//
// Threads: any host thread.

#include "formats/vst3/vst3_abi.h"

namespace vst3 {

// The class ID: the words 0xF2AEE70D, 0x00DE4F4E, 'Wqzd', 'VZOR' in the Linux
// (big-endian, not COM) order.
inline constexpr Uid kKelvorinClassId = Uid::FromWords(0xF2AEE70D, 0x00DE4F4E, 0x57717A64, 0x565A4F52);

// The maker's name of the plug-in's configuration.
inline constexpr const char* kVendorName = "Kelvorin Audio";
inline constexpr const char* kClassCategory = "Audio Module Class";
inline constexpr const char* kClassName = "Kelvorin";
inline constexpr const char* kSubCategories = "Instrument|Synth";
inline constexpr const char* kClassVersion = "1.0.2";
inline constexpr const char* kSdkVersion = "VST 3.8.0";
inline constexpr uint32 kClassFlags = 2;

// The factory with one reference added for the caller.
IPluginFactory* AcquireFactory();
// The host's last ModuleExit: when no instance is left and the factory is
// not held, the module's process-wide objects are freed (a later entry makes
// them anew), so that unloading strands nothing.
void ModuleReleased();

}  // namespace vst3

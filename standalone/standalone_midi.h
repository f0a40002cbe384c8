#pragma once
// The standalone program's "standalone-midi.json" in the data folder: the
// hardware link's MIDI IN and MIDI OUT port names, kept between runs
// ({"in": ..., "out": ...}; an empty text is no port).
//
// Threads: Load on the thread that makes the plug-in, Save on the UI thread.

#include <filesystem>
#include <string>

namespace vzor::StandaloneMidi {

std::filesystem::path FilePath();

// Reads the names (empty when a member is missing or no text). False, with
// nothing changed, when the file is missing (no log) or cannot be read or is
// no JSON object (logged "StandaloneMidi: load failed/invalid (%s)").
bool ReadPortNames(std::string& in, std::string& out);
// Writes both names; a failure is logged and ignored.
void WritePortNames(const std::string& in, const std::string& out);

// Once, when the plug-in object is made: the names become the link's saved
// names and, when either is not empty, its pending names with the restore
// request (the idle tick opens them).
template <typename Plugin>
void Load(Plugin& plugin) {
  std::string in, out;
  if (ReadPortNames(in, out) && (!in.empty() || !out.empty())) plugin.RequestLinkPortRestore(in, out);
}

// After the link's port choice changed.
template <typename Plugin>
void Save(Plugin& plugin) {
  WritePortNames(plugin.LinkInPortName(), plugin.LinkOutPortName());
}

}  // namespace vzor::StandaloneMidi

#pragma once
// The entry points every fuzz target runs, shared with the seed replay test
// of the ordinary builds. Each feeds the bytes to one decoder and aborts
// when a property breaks: a failed decode must leave its sentinel-filled
// output unchanged, and a successful one must re-encode to a record the
// decoder accepts again.

#include <cstddef>
#include <cstdint>
#include <string_view>

class Kelvorin;

namespace fuzz {

using Entry = void (*)(const uint8_t* data, size_t size);

struct Target {
  std::string_view name;  // also the seed folder's name
  Entry entry;
};

extern const Target kTargets[];
extern const size_t kTargetCount;

// The plug-in's receive dispatcher (a target of its own file).
void SysExIn(const uint8_t* data, size_t size);
// The plug-in's state restore and its extension (a file of their own).
void StateChunk(const uint8_t* data, size_t size);
void ChunkExtApply(const uint8_t* data, size_t size);
// The frame reader of the editor's helper socket (a file of its own).
void HelperFrames(const uint8_t* data, size_t size);
// Loading a MIDI map file into the plug-in object (a file of its own).
void MidiMapFile(const uint8_t* data, size_t size);

// Every parameter finite and in range, every controller slot none or
// 0..119, both Performances valid.
void CheckSound(Kelvorin& k);

// Ends the run with the broken property's name on stderr.
[[noreturn]] void Broken(const char* what);
void Require(bool ok, const char* what);

// One real plug-in object, made once per process in a private folder.
Kelvorin& Plugin();

// Null for an unknown name.
Entry FindEntry(std::string_view name);

}  // namespace fuzz

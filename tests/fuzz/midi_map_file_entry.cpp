// Loading a MIDI map file (".qvm") into the one plug-in object of the fuzz
// process. A refused file must leave the map as it was and say why; a loaded
// one must leave every controller slot valid, and the map saved again must
// load back to the same file.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/file_io.h"
#include "fuzz_entries.h"
#include "plugin/kelvorin.h"

namespace fuzz {

void MidiMapFile(const uint8_t* data, size_t size) {
  Kelvorin& k = Plugin();  // first: it points HOME at the process's private folder
  vzor::MidiMap& map = k.LearnMap();
  static const std::filesystem::path path = std::filesystem::path(std::getenv("HOME")) / "fuzz.qvm";
  std::string error;
  Require(vzor::WriteFileBytes(path, data, size, error), "the map file could not be written");
  const std::string before = map.BuildFile().dump();
  if (!map.LoadFile(path, error)) {
    Require(!error.empty(), "a refused map gave no reason");
    Require(map.BuildFile().dump() == before, "a refused map changed the map");
    return;
  }
  CheckSound(k);
  const nlohmann::json loaded = map.BuildFile();
  Require(vzor::WriteJsonFile(path, loaded, error), "the loaded map could not be saved");
  Require(map.LoadFile(path, error), "a saved map was refused");
  Require(map.BuildFile() == loaded, "a saved map loaded back differently");
}

}  // namespace fuzz

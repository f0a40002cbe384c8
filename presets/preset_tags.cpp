#include "presets/preset_tags.h"

#include "common/file_io.h"

namespace vzor::PresetTags {

bool CarryOver(nlohmann::json&, const std::filesystem::path&) {
  // Tags are not kept yet: the document is written as given.
  return false;
}

}  // namespace vzor::PresetTags

// Every program that links the preset library gets the carry-over in its JSON
// writer: the library's link options name this symbol as undefined, which
// pulls this object (and the registration below) out of the archive.
extern "C" void kelvorin_presets_write_filter_anchor() {}

namespace {

struct WriteFilterRegistration {
  WriteFilterRegistration() { vzor::SetJsonWriteFilter(&vzor::PresetTags::CarryOver); }
};
const WriteFilterRegistration g_writeFilterRegistration;

}  // namespace

#pragma once
// Whole-file replacement that never leaves a half-written file behind.

#include <cstddef>
#include <filesystem>
#include <string>

namespace vzor::platform {

enum class ReplaceStage {
  kDone,
  kCreateFolder,  // the parent folder could not be created
  kOpen,          // the file (or its temporary twin) could not be opened for writing
  kWrite,         // writing, flushing or moving the new content into place failed
};

struct ReplaceResult {
  ReplaceStage stage = ReplaceStage::kDone;
  int error = 0;  // errno of the failing call
  bool ok() const { return stage == ReplaceStage::kDone; }
};

// Writes the bytes to a hidden temporary file in the target's folder (its name
// starts with "."), flushes it to disk and renames it over the target, so the
// target holds either its old or its new content, never a part of either. On
// failure the temporary file is removed and the old file stays as it was.
// Missing parent folders are created first. A target that is a symbolic link
// is written through: the file it points at is replaced, the link stays.
// A target that exists but may not be written is refused, as an in-place
// write would be.
ReplaceResult ReplaceFileContents(const std::filesystem::path& target, const void* data, size_t size);

// True for the name of such a temporary file whose writing process no
// longer runs (it was killed during a write): nothing will ever finish it.
bool IsStaleTemporaryName(const std::string& fileName);

}  // namespace vzor::platform

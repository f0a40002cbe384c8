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
  kOutside,       // a link leads out of the folder the write is kept to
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

// A place below a folder, with every link resolved.
struct FolderPlace {
  std::filesystem::path folder;    // canonical
  std::filesystem::path relative;  // below it: plain names, none of them "." or ".."
  std::filesystem::path Path() const { return folder / relative; }
};

// Where a write of target, kept to folder, lands. Target's folder, its links
// resolved, must lie in folder (resolved too); a final link is followed only
// when it names an existing place there (a dangling one is itself replaced).
// Returns 0, EXDEV when a link (on the way or final) or the path itself leads
// out of folder, EISDIR for folder itself or a name "." or "..", or the errno
// of a folder that cannot be resolved.
int PlaceInFolder(const std::filesystem::path& folder, const std::filesystem::path& target, FolderPlace& out);

// ReplaceFileContents at a place: every folder from place.folder down is
// opened without following a link (missing ones are made there), and the file
// is replaced by a rename in its folder, never written through a link. A link
// met on the way (put there since the place was worked out) fails as kOutside.
ReplaceResult ReplaceFileAt(const FolderPlace& place, const void* data, size_t size);

// True for the name of such a temporary file whose writing process no
// longer runs (it was killed during a write): nothing will ever finish it.
bool IsStaleTemporaryName(const std::string& fileName);

}  // namespace vzor::platform

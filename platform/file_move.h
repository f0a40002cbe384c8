#pragma once
// Moves that never replace what is at the destination.

#include <cstddef>
#include <filesystem>

namespace vzor::platform {

// Renames from to to unless to exists (a file, a folder or a link, dangling
// or not). Returns 0 or the errno of the failure (EEXIST when to exists).
// Where the file system cannot rename without replacing, a file or link is
// linked to the new name and unlinked from the old one; a folder is renamed
// after the check (rename(2) only replaces an empty folder there).
int MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates a new file at target with the bytes: they go to a hidden temporary
// file in the target's folder, are flushed, and the file is moved into place
// without replacing anything. Never writes through a link. Returns 0, EEXIST
// when the target exists (then nothing changed), or the errno of the failing
// step (the temporary file is removed).
int CreateFileNoReplace(const std::filesystem::path& target, const void* data, size_t size);

}  // namespace vzor::platform

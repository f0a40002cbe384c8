/*
 * Reads whole files into one buffer, parses and serialises JSON, and replaces files through the
 * platform layer. The public readers share ReadAll and turn its ReadStatus into an error text;
 * ReadJsonFile then passes the text to ParseJsonText. The writers end in Replace, which chooses
 * between a plain and a folder-bound replacement by whether within is empty. WriteJsonFile first
 * runs a copy of the document through the filter in g_writeFilter, the state that calls share.
 */
#include "common/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/file_replace.h"

namespace vzor {
namespace {

namespace fs = std::filesystem;

// The release store in SetJsonWriteFilter pairs with the acquire loads, so a thread that sees the
// pointer also sees what the installing thread wrote before it.
std::atomic<JsonWriteFilter> g_writeFilter{nullptr};

enum class ReadStatus { kOk, kOpen, kSize, kRead };

// Reads the whole file into out (a byte vector or a string), with no copy of
// the content beyond the one buffer.
template <typename Buffer>
ReadStatus ReadAll(const fs::path& path, Buffer& out, size_t maxBytes = SIZE_MAX) {
  // O_CLOEXEC keeps the descriptor from being inherited by a program that another thread starts
  // meanwhile.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadStatus::kOpen;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return ReadStatus::kSize;
  }
  // Opening a directory read-only succeeds and only read would fail, so it is reported here as a
  // failure to open.
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return ReadStatus::kOpen;
  }
  ReadStatus status = ReadStatus::kOk;
  // A file of exactly maxBytes passes. Pipes and the like have no useful st_size, so for them the
  // limit is applied in the loop below.
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return ReadStatus::kRead;
  }
  try {
    // Filled aside and swapped into out only on success, so a failed read leaves the caller's
    // buffer as it was.
    Buffer data;
    // Regular files announce their size; others (pipes, /proc) are read to the end.
    if (S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    while (true) {
      ssize_t n = ::read(fd, chunk, sizeof chunk);
      // A signal interrupted the call before any byte arrived; the read is simply repeated.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        status = ReadStatus::kRead;
        break;
      }
      if (n == 0) break;
      if (data.size() + static_cast<size_t>(n) > maxBytes) {
        status = ReadStatus::kRead;  // grew past the limit while being read
        break;
      }
      data.insert(data.end(), chunk, chunk + n);
    }
    if (status == ReadStatus::kOk) out.swap(data);
  } catch (const std::bad_alloc&) {
    status = ReadStatus::kRead;  // too large to hold in memory
  } catch (const std::length_error&) {
    // Thrown by reserve or insert when the size exceeds what the container can ever hold.
    status = ReadStatus::kRead;
  }
  ::close(fd);
  return status;
}

// Fills the buffer unless the file ends first; the count read, or -1.
ssize_t ReadFull(int fd, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    // One read may return fewer bytes than asked for before the end of the file. FilesEqual
    // compares block by block and needs equal counts, hence the loop.
    ssize_t n = ::read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Copying, comparing and writing a JSON value recurse once per level, so a
// damaged file nested thousands of levels deep would overflow the stack of
// whoever handles the document later. No file of the program comes near this.
constexpr int kMaxJsonDepth = 512;

// Counts open brackets outside strings without checking that they match, which is left to the
// parser. 512 nested arrays pass; the 513th opening bracket returns true.
bool NestsTooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // Skips the escaped character, so an escaped quote does not end the string. A backslash at
      // the very end of the text just ends the loop.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      // Surplus closing brackets may take the count below zero; that does no harm, as the parser
      // rejects such text.
      --depth;
    }
  }
  return false;
}

// " (No space left on device)": the system's reason, which the user can act on.
std::string Reason(int code) { return code != 0 ? " (" + std::system_category().message(code) + ")" : std::string(); }

bool HoldsControlCharacter(const std::string& text) {
  for (const char c : text) {
    // Without the cast, bytes of UTF-8 text from 0x80 up would be negative where char is signed,
    // and would count as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Where a write kept to the folder lands, or false with the refusal.
bool PlaceWithin(const fs::path& path, const fs::path& within, platform::FolderPlace& place, std::string& error) {
  const int code = platform::PlaceInFolder(within, path, place);
  if (code == EXDEV) {
    error = "Refused to write " + path.string() + ": it leads outside " + within.string();
    return false;
  }
  if (code != 0) {
    error = "Failed to open file for writing: " + path.string() + Reason(code);
    return false;
  }
  // Only the part below the folder is checked, so the folder's own path may hold such characters.
  if (HoldsControlCharacter(place.relative.string())) {
    error = "Refused to write " + path.string() + ": a name holds control characters";
    return false;
  }
  return true;
}

bool Replace(const fs::path& path, const void* data, size_t size, std::string& error, const fs::path& within) {
  platform::ReplaceResult result;
  if (within.empty()) {
    result = platform::ReplaceFileContents(path, data, size);
  } else {
    platform::FolderPlace place;
    if (!PlaceWithin(path, within, place, error)) return false;
    result = platform::ReplaceFileAt(place, data, size);
  }
  // There is no default label, so compilers can warn when a new stage has no case here.
  switch (result.stage) {
    case platform::ReplaceStage::kDone:
      return true;
    case platform::ReplaceStage::kCreateFolder:
      error = "Failed to create destination folder: " + path.parent_path().string() + Reason(result.error);
      return false;
    case platform::ReplaceStage::kOpen:
      error = "Failed to open file for writing: " + path.string() + Reason(result.error);
      return false;
    case platform::ReplaceStage::kWrite:
      error = "Failed to write file: " + path.string() + Reason(result.error);
      return false;
    case platform::ReplaceStage::kOutside:
      error = "Refused to write " + path.string() + ": it leads outside " + within.string();
      return false;
  }
  return false;
}

}  // namespace

bool ReadFileBytes(const fs::path& path, std::vector<uint8_t>& bytes, std::string& error) {
  switch (ReadAll(path, bytes)) {
    case ReadStatus::kOk:
      return true;
    case ReadStatus::kOpen:
      error = "Failed to open file: " + path.string();
      return false;
    // Only this reader gives the size failure its own text; the text and JSON readers fold it into
    // the read failure.
    case ReadStatus::kSize:
      error = "Failed to get file size: " + path.string();
      return false;
    case ReadStatus::kRead:
      error = "Failed to read file: " + path.string();
      return false;
  }
  return false;
}

bool ReadTextFile(const fs::path& path, std::string& text, std::string& error, size_t maxBytes) {
  switch (ReadAll(path, text, maxBytes)) {
    case ReadStatus::kOk:
      return true;
    case ReadStatus::kOpen:
      error = "Failed to open file: " + path.string();
      return false;
    case ReadStatus::kSize:
    case ReadStatus::kRead:
      error = "Failed to read file: " + path.string();
      return false;
  }
  return false;
}

bool ReadJsonFile(const fs::path& path, nlohmann::json& document, std::string& error) {
  return ReadJsonFile(path, document, error, SIZE_MAX);
}

bool ReadJsonFile(const fs::path& path, nlohmann::json& document, std::string& error, size_t maxBytes) {
  std::string text;
  switch (ReadAll(path, text, maxBytes)) {
    case ReadStatus::kOk:
      break;
    case ReadStatus::kOpen:
      error = "Failed to open file: " + path.string();
      return false;
    case ReadStatus::kSize:
    case ReadStatus::kRead:
      error = "Failed to read file: " + path.string();
      return false;
  }
  if (!ParseJsonText(text, document)) {
    error = "Failed to parse JSON: " + path.string();
    return false;
  }
  return true;
}

bool ParseJsonText(std::string_view text, nlohmann::json& document) {
  try {
    // The depth is checked before parsing, so a deeply nested value is never built. With
    // exceptions off, parse returns a discarded value on a syntax error, so the one test at the
    // end covers depth, syntax and memory failures. The text "null" is a valid value and counts as
    // success.
    document = NestsTooDeep(text)
                   ? nlohmann::json(nlohmann::json::value_t::discarded)
                   : nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  } catch (const std::exception&) {
    document = nlohmann::json(nlohmann::json::value_t::discarded);  // out of memory while building it
  }
  return !document.is_discarded();
}

std::string SerializeJsonDocument(const nlohmann::json& document) {
  // The library's default error handler would throw on invalid UTF-8 instead of replacing it.
  return document.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool WriteFileBytes(const fs::path& path, const void* data, size_t size, std::string& error, const fs::path& within) {
  return Replace(path, data, size, error, within);
}

bool WriteTextFile(const fs::path& path, const nlohmann::json& document, std::string& error, const fs::path& within) {
  std::string text;
  try {
    // The text is complete before the target is touched, so running out of memory here leaves the
    // old file alone.
    text = SerializeJsonDocument(document);
  } catch (const std::exception&) {
    error = "Failed to write file: " + path.string();
    return false;
  }
  return Replace(path, text.data(), text.size(), error, within);
}

bool WriteJsonFile(const fs::path& path, const nlohmann::json& document, std::string& error, const fs::path& within) {
  // Loaded once into a local, so a filter removed by another thread cannot turn null between the
  // test and the call.
  JsonWriteFilter filter = g_writeFilter.load(std::memory_order_acquire);
  if (filter == nullptr) return WriteTextFile(path, document, error, within);
  // The filter reads the file that will be replaced: the one at the place
  // the write lands, never one a link leads to outside the folder.
  fs::path target = path;
  if (!within.empty()) {
    platform::FolderPlace place;
    // A refused place returns before the filter runs. Replace works the place out again for the
    // write itself.
    if (!PlaceWithin(path, within, place, error)) return false;
    target = place.Path();
  }
  // The filter edits its argument, so it gets a copy and the caller's document stays unchanged.
  nlohmann::json adjusted = document;
  // The result is not needed: the copy is written whether or not the filter changed it.
  filter(adjusted, target);
  return WriteTextFile(path, adjusted, error, within);
}

bool FilesEqual(const fs::path& a, const fs::path& b) {
  std::error_code ecA, ecB;
  uintmax_t sizeA = fs::file_size(a, ecA);
  uintmax_t sizeB = fs::file_size(b, ecB);
  // Differing sizes settle the answer without opening either file.
  if (ecA || ecB || sizeA != sizeB) return false;
  int fdA = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  int fdB = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
  bool equal = fdA >= 0 && fdB >= 0;
  char chunkA[16384], chunkB[16384];
  while (equal) {
    ssize_t nA = ReadFull(fdA, chunkA, sizeof chunkA);
    ssize_t nB = ReadFull(fdB, chunkB, sizeof chunkB);
    // The tests for -1 come first, because a negative count cast to size_t would make memcmp run
    // far past the buffers. Two equal files of 20000 bytes compare 16384, then 3616, then 0 bytes,
    // and the last round ends the loop with equal still true.
    if (nA < 0 || nB < 0 || nA != nB || std::memcmp(chunkA, chunkB, static_cast<size_t>(nA)) != 0) equal = false;
    if (nA <= 0) break;
  }
  // One open may have failed while the other succeeded, so each descriptor is tested on its own.
  if (fdA >= 0) ::close(fdA);
  if (fdB >= 0) ::close(fdB);
  return equal;
}

// Passing null removes the filter, and WriteJsonFile then writes documents as they are.
void SetJsonWriteFilter(JsonWriteFilter filter) { g_writeFilter.store(filter, std::memory_order_release); }

JsonWriteFilter GetJsonWriteFilter() { return g_writeFilter.load(std::memory_order_acquire); }

}  // namespace vzor

#pragma once
// Whole-file reading and writing with the error texts that the editor shows,
// and the JSON document form of every file the program writes.
//
// Every writer replaces the file as a whole: the new content goes to a hidden
// temporary file in the same folder that is then renamed over the target, so
// a failed write leaves the old file as it was. Failures come back as false
// with a text ("Failed to ...: " followed by the path); nothing throws.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vzor {

// Reads the whole file as raw bytes; an empty file gives an empty buffer.
bool ReadFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error);

// Reads the whole file as text; a file larger than maxBytes is refused with
// the read-failure text ("Failed to read file: "), without reading it.
bool ReadTextFile(const std::filesystem::path& path, std::string& text, std::string& error,
                  size_t maxBytes = SIZE_MAX);

// Parses the whole file as one JSON value, strictly: no comments, nothing but
// white space after the value, no more than 512 levels of nesting. On a parse failure the document is left
// discarded; when the file cannot be opened it is left unchanged.
bool ReadJsonFile(const std::filesystem::path& path, nlohmann::json& document, std::string& error);
// The same for small settings files: a file larger than maxBytes is refused
// with the read-failure text, without reading it.
bool ReadJsonFile(const std::filesystem::path& path, nlohmann::json& document, std::string& error, size_t maxBytes);

// The same strict parse of text already in memory; on failure the document
// is left discarded.
bool ParseJsonText(std::string_view text, nlohmann::json& document);

// The writers below keep a write to a folder when `within` is given: the file
// must land in that folder with every link resolved (a link on the way or a
// final link may lead only to a place inside it, and a final link is never
// written through but replaced or followed there; platform::PlaceInFolder),
// and the names below the folder may hold no control characters. Refusals:
// "Refused to write <path>: it leads outside <folder>" and "Refused to write
// <path>: a name holds control characters". Without it, a final link is
// written through (settings files the user links elsewhere).

// Writes the bytes as the file's whole content, creating missing folders.
bool WriteFileBytes(const std::filesystem::path& path, const void* data, size_t size, std::string& error,
                    const std::filesystem::path& within = {});

// Writes a JSON document as text (see SerializeJsonDocument).
bool WriteTextFile(const std::filesystem::path& path, const nlohmann::json& document, std::string& error,
                   const std::filesystem::path& within = {});

// Writes a voice or Performance document: first the installed write filter
// (the preset library's tag carry-over) may take over the tags of the file
// being replaced, then WriteTextFile. Other documents pass through unchanged.
bool WriteJsonFile(const std::filesystem::path& path, const nlohmann::json& document, std::string& error,
                   const std::filesystem::path& within = {});

// The file form of a JSON document: two blanks per level, members in byte
// order of their names, non-ASCII text as UTF-8, invalid UTF-8 replaced by
// U+FFFD, one line feed at the end.
std::string SerializeJsonDocument(const nlohmann::json& document);

// True when both files can be read and hold the same bytes.
bool FilesEqual(const std::filesystem::path& a, const std::filesystem::path& b);

// The hook through which WriteJsonFile lets the preset library adjust a
// document before it replaces the file at the target path. This library sits
// below the preset library, so the preset library installs its function here
// rather than being called by name. Returns whether it changed the document.
using JsonWriteFilter = bool (*)(nlohmann::json& document, const std::filesystem::path& target);
void SetJsonWriteFilter(JsonWriteFilter filter);
JsonWriteFilter GetJsonWriteFilter();

}  // namespace vzor

#pragma once
// Tags of preset files (the "meta"."tags" array of voice and Performance
// documents).

#include <filesystem>

#include <nlohmann/json.hpp>

namespace vzor::PresetTags {

// When the document is a voice or Performance document without tags of its
// own and the target names an existing preset file, gives the document that
// file's tags, so that saving over a preset keeps its tags. Returns whether
// it changed the document. WriteJsonFile applies it to every document it
// writes (it is installed as the file writers' JSON write filter).
bool CarryOver(nlohmann::json& document, const std::filesystem::path& target);

}  // namespace vzor::PresetTags

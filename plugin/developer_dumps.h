#pragma once
// Developer dumps of the standalone program: the parameter descriptions and
// the parameters' value curves as JSON, for the editor's build and tests.

#include <string>

namespace kit {
class PluginBase;
}

namespace vzor {

// The parameter schema: one kit description per line with the normalised
// default appended.
std::string MakeSchemaDump(const kit::PluginBase& plugin);
// Every parameter's real value at 21 normalised points 0, 0.05, ..., 1.
std::string MakeCurvesDump(const kit::PluginBase& plugin);

// Writes text to path; false (with the reason) when it cannot.
bool WriteDumpFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace vzor

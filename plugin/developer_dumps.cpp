/*
 * Builds two JSON texts about a plug-in's parameters and writes text to disk. MakeSchemaDump and
 * MakeCurvesDump only read the plug-in and return strings, which a caller can pass to
 * WriteDumpFile. Both format their own floating-point values with G17.
 */
#include "plugin/developer_dumps.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "kit/param_json.h"
#include "kit/plugin_base.h"

namespace vzor {
namespace {

// "%.17g" without the locale.
std::string G17(double value) {
  // Large enough for any double: a long case such as -1.2345678901234567e-100 takes 24 characters.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
  return std::string(buf, res.ptr);
}

}  // namespace

std::string MakeSchemaDump(const kit::PluginBase& plugin) {
  std::string out = "[\n";
  for (int i = 0; i < plugin.NParams(); ++i) {
    const kit::IParam& p = *plugin.GetParam(i);
    std::string line = kit::ParamDescriptionJson(i, p);
    // Reopens the object to add one more field, which relies on the description ending exactly
    // with its brace.
    line.pop_back();  // the closing brace
    out += "  " + line + ", \"default_normalized\":" + G17(p.GetDefault(true)) + "}";
    out += i + 1 < plugin.NParams() ? ",\n" : "\n";
  }
  out += "]\n";
  return out;
}

std::string MakeCurvesDump(const kit::PluginBase& plugin) {
  constexpr int kSamples = 21;
  std::string out = "{\n  \"samples_per_param\": 21,\n  \"norm_values\": [";
  // Dividing by 20, one less than the sample count, puts samples on both ends: 0, 0.05 and so on
  // up to 1.
  for (int i = 0; i < kSamples; ++i) out += (i ? ", " : "") + G17(i / 20.0);
  out += "],\n  \"params\": [\n";
  for (int i = 0; i < plugin.NParams(); ++i) {
    const kit::IParam& p = *plugin.GetParam(i);
    out += "    {\"id\": " + std::to_string(i) + ", \"name\": " + kit::JsonQuote(p.GetName());
    out += ", \"min\": " + G17(p.GetMin()) + ", \"max\": " + G17(p.GetMax());
    out += ", \"default\": " + G17(p.GetDefault()) + ", \"real\": [";
    for (int k = 0; k < kSamples; ++k) out += (k ? ", " : "") + G17(p.FromNormalized(k / 20.0));
    out += "]}";
    out += i + 1 < plugin.NParams() ? ",\n" : "\n";
  }
  out += "  ]\n}\n";
  return out;
}

bool WriteDumpFile(const std::string& path, const std::string& text, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int saved = errno;
  // fclose flushes buffered bytes, so a full disk may show only here. It runs after a failed write
  // too, to release the file, and may change errno, hence the saved copy.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    error = std::strerror(written ? errno : saved);
    return false;
  }
  return true;
}

}  // namespace vzor

/*
 * Parses INI text into a list of lines that keeps each line's original text beside its lower-case
 * section and key. Get searches that list, and Write merges it with the program's own entries, so
 * comments and unknown keys survive a rewrite. Neither changes the list: what Write returns is not
 * seen by a later Get on the same object.
 */
#include "standalone/ini_text.h"

#include <algorithm>

namespace vzor {
namespace {

// Changes only A to Z, so the bytes of UTF-8 characters pass unaltered and the locale has no say.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Unquote(std::string_view s) {
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

IniText::IniText(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string section;
  bool inSection = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Removing the CR here means a CR LF file is written back with LF.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    Line line;
    line.text = std::string(raw);
    const std::string_view t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
      const size_t close = t.find(']');
      // Text after the bracket is ignored and a missing bracket is accepted: "[Audio] x" and
      // "[Audio" both give "audio".
      section = Lower(Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
      inSection = true;
      line.isHeader = true;
    } else if (inSection && !t.empty() && t.front() != ';' && t.front() != '#') {
      const size_t eq = t.find('=');
      // A line that starts with "=" gets no key. It is then never found by Get, and Write keeps it
      // as foreign text.
      if (eq != std::string_view::npos && eq > 0) {
        line.key = Lower(Trim(t.substr(0, eq)));
        // Trimming comes before unquoting, so blanks inside the quotes are kept.
        line.value = std::string(Unquote(Trim(t.substr(eq + 1))));
      }
    }
    line.section = inSection ? section : std::string();
    mLines.push_back(std::move(line));
  }
}

std::optional<std::string> IniText::Get(std::string_view section, std::string_view key) const {
  const std::string s = Lower(section), k = Lower(key);
  for (const Line& line : mLines)
    if (!line.isHeader && !line.key.empty() && line.section == s && line.key == k) return line.value;
  return std::nullopt;
}

std::string IniText::Write(const std::vector<Entry>& entries) const {
  // Sections in the order they come: the entries' first, then the others.
  std::vector<std::string> sections;
  const auto addSection = [&](const std::string& s) {
    if (std::find(sections.begin(), sections.end(), s) == sections.end()) sections.push_back(s);
  };
  for (const Entry& e : entries) addSection(Lower(e.section));
  // True for every line whose key an entry replaces, duplicates included, so an old value cannot
  // remain beside the new one.
  const auto owned = [&](const Line& line) {
    if (line.isHeader || line.key.empty()) return false;
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& e) { return Lower(e.section) == line.section && Lower(e.key) == line.key; });
  };

  std::string out;
  // Lines before the first section mean nothing to a reader; they stay first.
  for (const Line& line : mLines)
    if (line.section.empty() && !line.isHeader && !Trim(line.text).empty()) out += line.text + "\n";

  for (const Line& line : mLines)
    if (line.isHeader) addSection(line.section);
  bool wroteSection = false;
  for (size_t i = 0; i < sections.size(); ++i) {
    std::string body;
    for (const Entry& e : entries)
      if (Lower(e.section) == sections[i]) body += e.key + "=" + e.value + "\n";
    std::string header;
    std::string foreign;
    std::string pendingBlank;
    for (const Line& line : mLines) {
      if (line.section.empty() || line.section != sections[i]) continue;
      if (line.isHeader) {
        // Sections that occur twice are merged under the first header.
        if (header.empty()) header = line.text;
        continue;
      }
      if (owned(line)) continue;
      if (Trim(line.text).empty()) {
        // Blank lines are held back until another foreign line follows. Those at the start or end
        // of a section are dropped, so they do not pile up with each rewrite.
        if (!foreign.empty()) pendingBlank += "\n";
        continue;
      }
      foreign += pendingBlank + line.text + "\n";
      pendingBlank.clear();
    }
    if (body.empty() && foreign.empty() && header.empty()) continue;
    const bool ownSection = std::any_of(entries.begin(), entries.end(),
                                        [&](const Entry& e) { return Lower(e.section) == sections[i]; });
    // The separator goes between sections only; it does not follow the lines kept from before the
    // first one.
    if (wroteSection) out += "\n";
    wroteSection = true;
    if (ownSection) {
      // Our own sections are written with the name the program gives them.
      const auto it = std::find_if(entries.begin(), entries.end(),
                                   [&](const Entry& e) { return Lower(e.section) == sections[i]; });
      out += "[" + it->section + "]\n";
    } else {
      out += header + "\n";
    }
    out += body + foreign;
  }
  return out;
}

uint32_t IniNumber(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  uint64_t n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so n never exceeds 32 bits before the next multiplication and the
    // 64-bit sum cannot overflow. "4294967296" gives 4294967295.
    if (n > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(n);
}

std::string CutUtf8(std::string_view text, size_t maxBytes) {
  // Past this return text[cut] is a valid index. With maxBytes 2, "aé" has its cut on the second
  // byte of "é" and shrinks to "a".
  if (text.size() <= maxBytes) return std::string(text);
  size_t cut = maxBytes;
  // Step back over continuation bytes to the start of the cut character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

}  // namespace vzor

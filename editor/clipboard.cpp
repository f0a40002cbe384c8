/*
 * Passes clipboard text between the installed service and the page. A read may be answered later,
 * so ReadText ties its answer to the owner's current generation and drops it if Forget has run
 * since. Text that does get through goes to ForEditor, which limits its size and repairs its
 * UTF-8.
 */
#include "editor/clipboard.h"

#include <cstdint>
#include <map>
#include <memory>

#include "common/log.h"

namespace vzor::Clipboard {
namespace {

ClipboardService* gService = nullptr;
// Owners still listening; a forgotten owner's generation changes, so the
// answers of its earlier reads find it gone.
std::map<const void*, uint64_t>& Owners() {
  static std::map<const void*, uint64_t> owners;
  return owners;
}
uint64_t gNextGeneration = 1;

// Length of the valid UTF-8 sequence at text[i], 0 when none starts there.
size_t ValidSequence(const std::string& text, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = at(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // The lead byte sets the length and, for some leads, a narrower range for the second byte. This
  // shuts out overlong forms, surrogates and values above U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c == 0xE0) n = 3, lo = 0xA0;
  else if (c >= 0xE1 && c <= 0xEC) n = 3;
  else if (c == 0xED) n = 3, hi = 0x9F;  // no surrogates
  else if (c >= 0xEE && c <= 0xEF) n = 3;
  else if (c == 0xF0) n = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) n = 4;
  else if (c == 0xF4) n = 4, hi = 0x8F;
  else return 0;
  // Has to come before the reads below, which would otherwise run past a sequence cut off at the
  // end.
  if (i + n > text.size()) return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

void Install(ClipboardService* service) { gService = service; }
ClipboardService* Installed() { return gService; }

bool SetText(const std::string& text) { return gService && gService->SetText(text); }

void ReadText(const void* owner, std::function<void(const std::string& text)> done) {
  auto& owners = Owners();
  auto it = owners.find(owner);
  // Reads of one owner share a generation until Forget. If generation 1 is forgotten and the same
  // pointer reads again, it gets a new number, so an answer still carrying 1 is dropped.
  if (it == owners.end()) it = owners.emplace(owner, gNextGeneration++).first;
  const uint64_t generation = it->second;
  auto answer = [owner, generation, done = std::move(done)](const std::string& text) {
    const auto found = Owners().find(owner);
    if (found == Owners().end() || found->second != generation) return;
    done(ForEditor(text));
  };
  if (gService) gService->ReadText(std::move(answer));
  else answer(std::string());
}

void Forget(const void* owner) { Owners().erase(owner); }

std::string ForEditor(std::string text) {
  if (text.size() > kMaxEditorText) {
    Logger::Instance().Printf("Clipboard: text of %zu bytes not passed to the editor", text.size());
    return {};
  }
  // The first pass just checks, so valid text is returned without being rebuilt.
  bool valid = true;
  for (size_t i = 0; i < text.size() && valid;) {
    const size_t n = ValidSequence(text, i);
    valid = n != 0;
    i += n;
  }
  if (valid) return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size();) {
    const size_t n = ValidSequence(text, i);
    if (n == 0) {
      // One replacement for each bad byte: a three-byte sequence that has lost its last byte
      // yields two.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace vzor::Clipboard

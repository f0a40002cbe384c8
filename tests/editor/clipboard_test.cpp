/*
 * Checks the text that passes from the system clipboard to the editor: first the repair and size
 * limit in ForEditor, then how an asynchronous read finds its owner again. HeldReads stands in for
 * the clipboard service and keeps the callbacks, so a test can forget an owner between a request
 * and its answer. The service is installed through a static call, so the test that installs one
 * must take it out again.
 */
#include "editor/clipboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/log_mark.h"

namespace vzor {
namespace {

TEST(ClipboardForEditor, InvalidUtf8IsReplacedAndHugeTextsAreNotPassed) {
  // U+FFFD in UTF-8. ED may only be followed by 80 to 9F, so ED A0 80 is no sequence at all and
  // gives three of them, while a lone C3 gives one.
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x8E\xB9", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x8E\xB9"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xC3", r},                      // cut short
      {"\xC0\xAF", r + r},              // overlong
      {"\xED\xA0\x80", r + r + r},      // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Clipboard::ForEditor(c.in), c.out) << c.in;

  test::LogMark mark;
  // The limit is inclusive: 16777216 bytes pass, and one more gives an empty text rather than a
  // shortened one.
  EXPECT_EQ(Clipboard::ForEditor(std::string(Clipboard::kMaxEditorText, 'a')).size(), Clipboard::kMaxEditorText);
  EXPECT_EQ(Clipboard::ForEditor(std::string(Clipboard::kMaxEditorText + 1, 'a')), "");
  EXPECT_TRUE(mark.Has("Clipboard: text of 16777217 bytes not passed to the editor"));
}

// Holds each read until the test answers it.
struct HeldReads final : ClipboardService {
  std::vector<std::function<void(const std::string&)>> waiting;
  bool SetText(const std::string&) override { return true; }
  void ReadText(std::function<void(const std::string&)> done) override { waiting.push_back(std::move(done)); }
};

TEST(ClipboardForEditor, ReadsAnswerTheirOwnerUntilItIsForgotten) {
  std::vector<std::string> answers;
  // Only the addresses count, as keys for the owners; the values are not read.
  int owner = 0, other = 0;
  // No service: an empty clipboard, answered at once.
  Clipboard::ReadText(&owner, [&](const std::string& t) { answers.push_back("none:" + t); });
  EXPECT_EQ(answers, std::vector<std::string>{"none:"});

  HeldReads service;
  Clipboard::Install(&service);
  Clipboard::ReadText(&owner, [&](const std::string& t) { answers.push_back("owner:" + t); });
  Clipboard::ReadText(&other, [&](const std::string& t) { answers.push_back("other:" + t); });
  Clipboard::Forget(&owner);
  // A new editor at the same address does not get the old read's answer.
  Clipboard::ReadText(&owner, [&](const std::string& t) { answers.push_back("new:" + t); });
  // Forget does not withdraw the request from the service, so the forgotten read still waits here
  // beside the other two.
  ASSERT_EQ(service.waiting.size(), 3u);
  // The first callback must do nothing, though the same address has a newer read. The stray FF
  // shows that answers go through the same repair as ForEditor.
  for (auto& done : service.waiting) done("x\xFF");
  // The service is a local object, so the pointer to it must be gone before it is.
  Clipboard::Install(nullptr);
  EXPECT_EQ(answers, (std::vector<std::string>{"none:", "other:x\xEF\xBF\xBD", "new:x\xEF\xBF\xBD"}));
}

}  // namespace
}  // namespace vzor

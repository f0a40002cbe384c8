/*
 * Follows a key event from the page to the host window in the form of a Windows key message.
 * ParseKeyEvent turns JSON into a KeyEvent, MakeKeyMessage finds the virtual key, message number
 * and lParam bits with the help of CodeToVirtualKey, and ForwardKey logs the result and hands it
 * to a KeyDelivery. Each stage can end the path: malformed JSON, an event without a key, or a
 * missing host window delivers nothing.
 */
#include "editor/key_forwarding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_window.h"
#include "support/log_mark.h"
#include "support/temp_env.h"

namespace vzor::KeyFwd {
namespace {

// A keyCode of 0 stands for an event without one, which makes MakeKeyMessage fall back on the
// code.
KeyEvent Event(const std::string& type, const std::string& code, int keyCode = 0, bool ctrl = false,
               bool alt = false, bool shift = false) {
  KeyEvent e;
  e.type = type, e.code = code, e.keyCode = keyCode, e.ctrlKey = ctrl, e.altKey = alt, e.shiftKey = shift;
  return e;
}

// Bits of a Windows key message's lParam: extended key, Alt held, key was down before, and key is
// being released.
constexpr uint32_t kExtended = 1u << 24, kContext = 1u << 29, kPrevious = 1u << 30, kTransition = 1u << 31;

// Names outside the table are read by their form, and the form must fit exactly: F1 to F24 count
// up from 112, so F24 is 135, while F0, F25, "Numpad10" and "KeyAB" give 0, the value for no key.
TEST(KeyForwarding, EveryCodeMapsToItsVirtualKey) {
  const struct {
    const char* code;
    uint16_t vk;
  } cases[] = {
      {"Space", 32}, {"Enter", 13}, {"NumpadEnter", 13}, {"Tab", 9}, {"Backspace", 8}, {"Delete", 46},
      {"Escape", 27}, {"ArrowUp", 38}, {"ArrowDown", 40}, {"ArrowLeft", 37}, {"ArrowRight", 39}, {"Home", 36},
      {"End", 35}, {"PageUp", 33}, {"PageDown", 34}, {"NumpadSubtract", 109}, {"NumpadComma", 110},
      {"ShiftLeft", 160}, {"ShiftRight", 161}, {"ControlLeft", 162}, {"ControlRight", 163}, {"AltLeft", 164},
      {"AltRight", 165}, {"MetaLeft", 91}, {"MetaRight", 92}, {"ContextMenu", 93}, {"NumLock", 144},
      {"ScrollLock", 145}, {"Pause", 19}, {"PrintScreen", 44}, {"CapsLock", 20}, {"Insert", 45}, {"NumpadAdd", 107},
      {"NumpadClear", 12}, {"Minus", 189}, {"Equal", 187}, {"BracketLeft", 219}, {"BracketRight", 221},
      {"Backslash", 220}, {"IntlBackslash", 226}, {"Semicolon", 186}, {"Quote", 222}, {"Comma", 188},
      {"Period", 190}, {"Slash", 191}, {"Backquote", 192}, {"NumpadDecimal", 110}, {"NumpadDivide", 111},
      {"NumpadMultiply", 106}, {"NumpadEqual", 187},
      // Letters, digits, keypad digits and function keys by their form.
      {"KeyA", 65}, {"KeyZ", 90}, {"Digit0", 48}, {"Digit9", 57}, {"Numpad0", 96}, {"Numpad9", 105}, {"F1", 112},
      {"F12", 123}, {"F24", 135},
      // Nothing.
      {"F25", 0}, {"F", 0}, {"F0", 0}, {"Key", 0}, {"KeyAB", 0}, {"Key1", 0}, {"Digit", 0}, {"DigitA", 0},
      {"Numpad", 0}, {"Numpad10", 0}, {"", 0}, {"Fn", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeToVirtualKey(c.code), c.vk) << c.code;
}

// The keyCode wins over the code, except where it is too coarse: 16 means either Shift key, so
// "ShiftRight" gives 161, and 224 for "MetaLeft" becomes 91. Messages are 0x100 for key down, and
// 0x104 and 0x105 for system key down and up. Alt and F10 make a system key, but Ctrl with Alt
// does not, since that pair is how AltGr arrives.
TEST(KeyForwarding, TheKeyMessageOfAnEvent) {
  const struct {
    KeyEvent event;
    uint16_t vk;
    uint32_t message;
    uint32_t bits;  // of extended, context, previous state and transition
  } cases[] = {
      {Event("keydown", "KeyS"), 83, 0x100, 0},
      {Event("keydown", "KeyS", 83), 83, 0x100, 0},
      {Event("keydown", "KeyA", 83), 83, 0x100, 0},  // keyCode first, without the table
      {Event("keydown", "ShiftRight", 16, false, false, true), 161, 0x100, 0},
      {Event("keydown", "ControlRight", 17, true), 163, 0x100, kExtended},
      {Event("keyup", "AltLeft", 18), 164, 0x105, kPrevious | kTransition},
      {Event("keydown", "KeyS", 0, false, true), 83, 0x104, kContext},
      {Event("keydown", "KeyS", 0, true, true), 83, 0x100, 0},  // Ctrl+Alt: no context bit, no system key
      {Event("keydown", "F10"), 121, 0x104, 0},
      {Event("keydown", "ArrowUp"), 38, 0x100, kExtended},
      {Event("keydown", "NumpadEnter"), 13, 0x100, kExtended},
      {Event("keydown", "MetaLeft", 224), 91, 0x100, 0},
  };
  for (const auto& c : cases) {
    const auto m = MakeKeyMessage(c.event);
    // An ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(m.has_value()) << c.event.code;
    EXPECT_EQ(m->vk, c.vk) << c.event.code;
    EXPECT_EQ(m->message, c.message) << c.event.code;
    // The low 16 bits hold the repeat count, which is 1.
    EXPECT_EQ(m->lParam & 0xFFFFu, 1u) << c.event.code;
    // Only these four flags are compared; the mask leaves out the scan code in bits 16 to 23.
    EXPECT_EQ(m->lParam & (kExtended | kContext | kPrevious | kTransition), c.bits) << c.event.code;
  }
  KeyEvent repeated = Event("keydown", "KeyS");
  repeated.repeat = true;
  // An auto-repeated key was already down, so even a keydown carries the previous-state bit.
  EXPECT_EQ(MakeKeyMessage(repeated)->lParam & kPrevious, kPrevious);
  EXPECT_FALSE(MakeKeyMessage(Event("keypress", "KeyS")));
  // F25 has no virtual key and the event has no keyCode to use in its place, so there is no
  // message.
  EXPECT_FALSE(MakeKeyMessage(Event("keydown", "F25")));
}

TEST(KeyForwarding, MalformedEventsAreDroppedWhole) {
  EXPECT_TRUE(ParseKeyEvent(R"({"type":"keydown","code":"Comma","keyCode":188,"ctrlKey":true})"));
  // Missing fields are allowed and keep their defaults; only a field of the wrong type is an
  // error.
  EXPECT_TRUE(ParseKeyEvent("{}"));
  // One bad field rejects the whole event. Types are not converted: "65" and 1.5 are no key codes,
  // and 1 is not true.
  for (const char* bad : {R"({"type":"keydown","keyCode":"65"})", R"({"type":3})", R"({"code":null})",
                          R"({"keyCode":1.5})", R"({"ctrlKey":1})", R"([1])", "not json", ""}) {
    EXPECT_FALSE(ParseKeyEvent(bad)) << bad;
  }
  const auto e = ParseKeyEvent(R"({"type":"keyup","key":",","code":"Comma","keyCode":188,"repeat":true,)"
                               R"("shiftKey":true,"ctrlKey":true,"altKey":false,"metaKey":true})");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, "keyup");
  EXPECT_EQ(e->key, ",");
  EXPECT_EQ(e->keyCode, 188);
  EXPECT_TRUE(e->repeat && e->shiftKey && e->ctrlKey && !e->altKey && e->metaKey);
}

// Keeps the messages in place of sending them, so the test needs no real window procedure.
struct RecordingDelivery final : KeyDelivery {
  std::vector<KeyMessage> keys;
  void Deliver(kit::NativeWindow&, const KeyMessage& key) override { keys.push_back(key); }
};

TEST(KeyForwarding, ForwardingLogsAndDeliversToTheHostWindow) {
  // Static, so that the folder outlives this test: the log stays open in it.
  static testsupport::TempDir logFolder;
  testsupport::ScopedEnv env;
  env.Set("TMPDIR", logFolder.path().string());
  testsupport::FakeWindow host(100, 100, 1.0f);
  RecordingDelivery delivery;
  test::LogMark log;
  ForwardKey(Event("keydown", "Comma", 188, true), &host, &delivery);
  ASSERT_EQ(delivery.keys.size(), 1u);
  EXPECT_EQ(delivery.keys[0].vk, 188);
  EXPECT_TRUE(delivery.keys[0].ctrl);
  char line[160];
  // The log line holds the host's address, so the expected text can only be built at run time.
  // C1S0A0 shows Ctrl held, Shift and Alt not.
  std::snprintf(line, sizeof line, "KeyFwd(win): code=Comma vk=188 msg=0x100 mods(C1S0A0) sameThread=1 host=%p",
                static_cast<void*>(&host));
  EXPECT_TRUE(log.Has(line));
  // No host window, or no key: nothing.
  ForwardKey(Event("keydown", "Comma", 188), nullptr, &delivery);
  ForwardKey(Event("keydown", "F25"), &host, &delivery);
  // Still the one key from above: neither call reached the delivery.
  EXPECT_EQ(delivery.keys.size(), 1u);
}

}  // namespace
}  // namespace vzor::KeyFwd

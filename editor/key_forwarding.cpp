/*
 * Turns a key event from the page into the virtual key, message number and lParam of a Windows
 * keyboard message. ParseKeyEvent reads the JSON, MakeKeyMessage settles the key and builds the
 * bits, and ForwardKey logs the result and hands it to the delivery. CodeToVirtualKey serves as
 * the fallback for events whose key code is unusable. A result of 0 means no key throughout, and
 * such an event is not forwarded.
 */
#include "editor/key_forwarding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/log.h"

namespace vzor::KeyFwd {
namespace {

struct NameEntry {
  std::string_view code;
  uint16_t vk;
};

// DOM code names that are not letters, digits or function keys.
constexpr std::array<NameEntry, 50> kNameTable{{
    {"Space", 32},          {"Enter", 13},          {"NumpadEnter", 13},     {"Tab", 9},
    {"Backspace", 8},       {"Delete", 46},         {"Escape", 27},          {"ArrowUp", 38},
    {"ArrowDown", 40},      {"ArrowLeft", 37},      {"ArrowRight", 39},      {"Home", 36},
    {"End", 35},            {"PageUp", 33},         {"PageDown", 34},        {"NumpadSubtract", 109},
    {"NumpadComma", 110},   {"ShiftLeft", 160},     {"ShiftRight", 161},     {"ControlLeft", 162},
    {"ControlRight", 163},  {"AltLeft", 164},       {"AltRight", 165},       {"MetaLeft", 91},
    {"MetaRight", 92},      {"ContextMenu", 93},    {"NumLock", 144},        {"ScrollLock", 145},
    {"Pause", 19},          {"PrintScreen", 44},    {"CapsLock", 20},        {"Insert", 45},
    {"NumpadAdd", 107},     {"NumpadClear", 12},    {"Minus", 189},          {"Equal", 187},
    {"BracketLeft", 219},   {"BracketRight", 221},  {"Backslash", 220},      {"IntlBackslash", 226},
    {"Semicolon", 186},     {"Quote", 222},         {"Comma", 188},          {"Period", 190},
    {"Slash", 191},         {"Backquote", 192},     {"NumpadDecimal", 110},  {"NumpadDivide", 111},
    {"NumpadMultiply", 106}, {"NumpadEqual", 187},
}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Keys whose Windows message carries the extended-key bit.
bool IsExtended(uint16_t vk, const std::string& code) {
  // The range 33 to 40 covers paging, End, Home and the arrows. The numpad's Enter has to be told
  // by name, because it shares key 13 with the main one.
  return (vk >= 33 && vk <= 40) || vk == 45 || vk == 46 || vk == 111 || vk == 144 || vk == 163 || vk == 165 ||
         code == "NumpadEnter";
}

}  // namespace

uint16_t NameTableLookup(const std::string& code) {
  for (const NameEntry& e : kNameTable)
    if (e.code == code) return e.vk;
  return 0;
}

// Tries the fixed names first, then the patterns for letters, digits and function keys. "KeyQ"
// gives 81, "Digit5" 53, "Numpad7" 103 and "F5" 116.
uint16_t CodeToVirtualKey(const std::string& code) {
  if (const uint16_t vk = NameTableLookup(code)) return vk;
  if (code.size() == 4 && code.compare(0, 3, "Key") == 0) {
    const char c = code[3];
    // Letter keys use the upper-case character code.
    if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<uint16_t>(c);
    return 0;
  }
  if (code.size() == 6 && code.compare(0, 5, "Digit") == 0 && IsDigit(code[5])) return static_cast<uint16_t>(code[5]);
  if (code.size() == 7 && code.compare(0, 6, "Numpad") == 0 && IsDigit(code[6]))
    return static_cast<uint16_t>(96 + (code[6] - '0'));
  if (code.size() >= 2 && code[0] == 'F' && IsDigit(code[1])) {
    int n = 0;
    // Stopping once n is above 24 keeps a long run of digits from overflowing: "F999" ends at 99
    // and is refused below.
    for (size_t i = 1; i < code.size() && IsDigit(code[i]) && n <= 24; ++i) n = n * 10 + (code[i] - '0');
    if (n >= 1 && n <= 24) return static_cast<uint16_t>(111 + n);
  }
  return 0;
}

// A missing member keeps its default, but one of the wrong type rejects the whole event. Text that
// is not JSON parses to a discarded value, which is not an object and so is rejected too.
std::optional<KeyEvent> ParseKeyEvent(const std::string& payload) {
  const nlohmann::json msg = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!msg.is_object()) return std::nullopt;
  KeyEvent event;
  for (auto [name, out] : {std::pair{"type", &event.type}, {"key", &event.key}, {"code", &event.code}}) {
    const auto it = msg.find(name);
    if (it == msg.end()) continue;
    if (!it->is_string()) return std::nullopt;
    *out = it->get<std::string>();
  }
  if (const auto it = msg.find("keyCode"); it != msg.end()) {
    // Fractional numbers are refused, even 65.0; unsigned ones pass this test as integers.
    if (!it->is_number_integer()) return std::nullopt;
    // Only the low 16 bits are a key; anything out of range maps to none.
    const int64_t v = it->is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT64_MAX))
                                               : it->get<int64_t>();
    // A value out of range becomes 0, which lets MakeKeyMessage fall back to the code name.
    event.keyCode = (v >= 0 && v <= INT32_MAX) ? static_cast<int32_t>(v) : 0;
  }
  for (auto [name, out] : {std::pair{"repeat", &event.repeat}, {"shiftKey", &event.shiftKey},
                           {"ctrlKey", &event.ctrlKey}, {"altKey", &event.altKey}, {"metaKey", &event.metaKey}}) {
    const auto it = msg.find(name);
    if (it == msg.end()) continue;
    if (!it->is_boolean()) return std::nullopt;
    *out = it->get<bool>();
  }
  return event;
}

std::optional<KeyMessage> MakeKeyMessage(const KeyEvent& event, uint8_t scanCode) {
  const bool down = event.type == "keydown";
  if (!down && event.type != "keyup") return std::nullopt;
  // The page's key code wins over the code name. One whose low 16 bits are zero, such as 0x10000,
  // also ends in the fallback.
  uint16_t vk = event.keyCode > 0 ? static_cast<uint16_t>(event.keyCode & 0xFFFF) : 0;
  if (vk == 0 && !event.code.empty()) vk = CodeToVirtualKey(event.code);
  // The generic modifier keys become their left or right key.
  const auto side = [&](uint16_t generic, const char* left, const char* right, uint16_t l, uint16_t r) {
    // Returns true for a generic key even if the code names neither side. The key then stays
    // generic and the remaining tests are skipped. Key 16 with "ShiftRight" becomes 161.
    if (vk != generic) return false;
    if (event.code == left) vk = l;
    else if (event.code == right) vk = r;
    return true;
  };
  if (!side(16, "ShiftLeft", "ShiftRight", 160, 161) && !side(17, "ControlLeft", "ControlRight", 162, 163) &&
      !side(18, "AltLeft", "AltRight", 164, 165)) {
    // Here the code name overrides whatever key was found before.
    if (event.code == "MetaLeft") vk = 91;
    else if (event.code == "MetaRight") vk = 92;
  }
  if (vk == 0) return std::nullopt;

  KeyMessage m;
  m.vk = vk;
  m.down = down;
  m.shift = event.shiftKey, m.ctrl = event.ctrlKey, m.alt = event.altKey;
  const bool altOnly = event.altKey && !event.ctrlKey;
  // A repeat count of 1 and the scan code from bit 16. Releasing a plain key with scan code 0x1E
  // adds bits 30 and 31, giving 0xC01E0001.
  m.lParam = 1u | (uint32_t{scanCode} << 16);
  if (IsExtended(vk, event.code)) m.lParam |= 1u << 24;
  if (altOnly) m.lParam |= 1u << 29;
  // Bit 30 says the key was down before, which holds for a release and for an auto-repeat.
  if (!down || event.repeat) m.lParam |= 1u << 30;
  if (!down) m.lParam |= 1u << 31;
  // Alt without Ctrl makes a system key; Ctrl with Alt does not, as that pair stands for AltGr.
  // The Alt keys and F10 (121) are system keys by themselves, so releasing Alt still counts when
  // altKey is already false.
  const bool system = altOnly || vk == 18 || vk == 121 || vk == 164 || vk == 165;
  // Adding 4 gives the system pair: F10 sends 0x104 when pressed and 0x105 when released.
  m.message = (down ? 0x100u : 0x101u) + (system ? 4u : 0u);
  return m;
}

void ForwardKey(const KeyEvent& event, kit::NativeWindow* host, KeyDelivery* delivery) {
  const std::optional<KeyMessage> key = MakeKeyMessage(event);
  // host is dereferenced for the delivery below, so null has to end here.
  if (!key || host == nullptr) return;
  // The host's window is ours and on this thread in the standalone program;
  // a plug-in host's window is reached through its own process's delivery.
  Logger::Instance().Printf("KeyFwd(win): code=%s vk=%u msg=0x%X mods(C%dS%dA%d) sameThread=%d host=%p",
                            event.code.c_str(), static_cast<unsigned>(key->vk), key->message, key->ctrl ? 1 : 0,
                            key->shift ? 1 : 0, key->alt ? 1 : 0, 1, static_cast<void*>(host));
  // Without a delivery the key is logged and goes no further.
  if (delivery) delivery->Deliver(*host, *key);
}

}  // namespace vzor::KeyFwd

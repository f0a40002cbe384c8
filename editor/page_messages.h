#pragma once
// What the native side does with the page's posted texts and script results
// before the kit sees them, and the JSON text of every message it sends.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vzor {

// True for a key message of the page ("msg" is "SKPFUI"): it is dropped, as
// keys reach the native side only as ForwardKeyEvent. The kit's own handling
// would raise an error on a missing key code. Texts that merely mention the
// word, and texts that do not parse, are not key messages.
bool IsKeyPressMessage(std::string_view text);

// True for the page's report that the editor is drawn with the host's state
// (the tagged message EditorDrawn).
bool IsEditorDrawnMessage(std::string_view text);

// Compact UTF-8 JSON, keys in byte order, non-ASCII unescaped. Invalid UTF-8
// (file and port names on Linux are bytes) becomes U+FFFD; never throws
// (an empty text when even that fails).
std::string JsonMessageText(const nlohmann::json& value);

// The script that asks the page for its viewport, as the log shows it.
extern const char* const kViewportProbeScript;

// The text logged for the probe's result: the result is JSON text, normally
// a JSON string holding the page's object, whose own text is logged; another
// JSON value is logged as given; "(null)" when the view gives none.
std::string ViewportLogText(const char* result);

}  // namespace vzor

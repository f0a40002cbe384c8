// The least the page needs of handlers whose owners come later, so that it
// never waits for an answer: preset actions are refused as unsupported, the
// there are no MIDI ports, and key forwarding, links, the
// manual and MIDI learn requests do nothing. UI thread.

#include <string>

#include <nlohmann/json.hpp>

#include "editor/action_reply.h"
#include "editor/message_tags.h"
#include "plugin/kelvorin.h"

using namespace vzor::MsgTag;

void Kelvorin::OnForwardKeyEvent(const std::string&) {}

void Kelvorin::OnOpenUrl(const std::string&) {}

void Kelvorin::OnOpenManual(const std::string&) {}

void Kelvorin::OnMidiLearnRequest(const std::string&) {}

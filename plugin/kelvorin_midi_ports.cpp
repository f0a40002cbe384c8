// The hardware link's MIDI ports as the plug-in uses them: the editor's port
// selection and port list, the reopening of restored ports and the assembly
// of SysEx from MIDI IN. UI thread only.

#include <exception>
#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/json_access.h"
#include "common/log.h"
#include "editor/action_reply.h"
#include "plugin/kelvorin.h"
#include "standalone/standalone_midi.h"

namespace {

constexpr int kTagMidiPortList = 208;
constexpr int kTagPresetActionResult = 203;

// Port names are bytes on Linux: invalid UTF-8 is replaced rather than
// letting the JSON writer throw on the UI thread.
void SendJson(Kelvorin& plugin, int tag, const nlohmann::json& message) {
  const std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  plugin.SendArbitraryMsgFromDelegate(tag, static_cast<int>(text.size()), text.data());
}

}  // namespace

void Kelvorin::RequestLinkPortRestore(const std::string& in, const std::string& out) {
  {
    std::lock_guard<std::mutex> lock(hardware_.linkNamesMutex);
    hardware_.linkInPortName = in;
    hardware_.linkOutPortName = out;
  }
  hardware_.pendingLinkPorts.Request(in, out);
}

std::string Kelvorin::LinkInPortName() const {
  std::lock_guard<std::mutex> lock(hardware_.linkNamesMutex);
  return hardware_.linkInPortName;
}

std::string Kelvorin::LinkOutPortName() const {
  std::lock_guard<std::mutex> lock(hardware_.linkNamesMutex);
  return hardware_.linkOutPortName;
}

void Kelvorin::SetLinkPortName(bool in, const std::string& name) {
  std::lock_guard<std::mutex> lock(hardware_.linkNamesMutex);
  (in ? hardware_.linkInPortName : hardware_.linkOutPortName) = name;
}

void Kelvorin::SendMidiPortList(const std::string& failedDirection, const std::string& failedName) {
  nlohmann::json list = nlohmann::json::object();
  list["inputs"] = hardware_.midiPorts.InPortNames();
  list["outputs"] = hardware_.midiPorts.OutPortNames();
  list["selectedIn"] = hardware_.midiPorts.IsInOpen() ? hardware_.midiPorts.HeldInName() : std::string();
  list["selectedOut"] = hardware_.midiPorts.IsOutOpen() ? hardware_.midiPorts.HeldOutName() : std::string();
  if (!failedDirection.empty() && !failedName.empty()) {
    list["openFailed"] = {{"direction", failedDirection}, {"name", failedName}};
  }
  SendJson(*this, kTagMidiPortList, list);
}

void Kelvorin::MidiPortSelect(const std::string& payload) {
  using vzor::Logger;
  if (hardware_.hardwareLink.PerformanceImportRunning()) {
    SendMidiPortList("", "");
    const nlohmann::json reply = vzor::MakeActionReply(
        "requestHardwareDump", "error",
        "Wait for the Performance import and hardware restoration before changing MIDI ports.");
    Logger::Instance().Printf("PresetAction: %s -> %s: %s", "requestHardwareDump", "error",
                              reply["message"].get<std::string>().c_str());
    SendJson(*this, kTagPresetActionResult, reply);
    return;
  }
  std::string failedDirection, failedName;
  const nlohmann::json doc = nlohmann::json::parse(payload, nullptr, false);
  if (doc.is_object()) {
    const std::string direction = vzor::JsonStringOr(doc, "direction", "");
    const std::string name = vzor::JsonStringOr(doc, "name", "");
    if (direction == "in" || direction == "out") {
      const bool in = direction == "in";
      if (name.empty()) {
        in ? hardware_.midiPorts.CloseIn() : hardware_.midiPorts.CloseOut();
      } else {
        in ? hardware_.midiPorts.OpenIn(name) : hardware_.midiPorts.OpenOut(name);
      }
      const bool open = in ? hardware_.midiPorts.IsInOpen() : hardware_.midiPorts.IsOutOpen();
      Logger::Instance().Printf("MidiPortSelect[%s]: '%s' -> open=%d", direction.c_str(), name.c_str(), open ? 1 : 0);
      if (!name.empty() && !open) failedDirection = direction, failedName = name;
      // The choice stays even when the port could not be opened: it is tried
      // again at the next start.
      SetLinkPortName(in, name);
    }
  }
  SendMidiPortList(failedDirection, failedName);
  hardware_.hardwareLink.ResetAfterPortChange(hardware_.midiPorts.IsInOpen(), hardware_.midiPorts.IsOutOpen());
  editor_.uiRefreshPending.store(true, std::memory_order_release);
  hardware_.hardwareLink.OnPortsOpened();
  if (GetAPI() == kit::EAPI::kAPIAPP) vzor::StandaloneMidi::Save(*this);
  // The host learns that the state changed, so the names are saved with the
  // project.
  DirtyParametersFromUI();
}

void Kelvorin::RestoreLinkPorts() {
  std::string in, out;
  if (!hardware_.pendingLinkPorts.Take(in, out)) return;
  if (in.empty()) hardware_.midiPorts.CloseIn();
  else hardware_.midiPorts.OpenIn(in);
  if (out.empty()) hardware_.midiPorts.CloseOut();
  else hardware_.midiPorts.OpenOut(out);
  const bool inOpen = hardware_.midiPorts.IsInOpen();
  const bool outOpen = hardware_.midiPorts.IsOutOpen();
  vzor::Logger::Instance().Printf("MidiPortRestore: in='%s' -> open=%d, out='%s' -> open=%d", in.c_str(),
                                  inOpen ? 1 : 0, out.c_str(), outOpen ? 1 : 0);
  if (GetAPI() == kit::EAPI::kAPIAPP) {
    // The port was found under another name (its number changed): the file
    // keeps the name it has now.
    bool changed = false;
    if (inOpen && hardware_.midiPorts.HeldInName() != LinkInPortName()) SetLinkPortName(true, hardware_.midiPorts.HeldInName()), changed = true;
    if (outOpen && hardware_.midiPorts.HeldOutName() != LinkOutPortName()) SetLinkPortName(false, hardware_.midiPorts.HeldOutName()), changed = true;
    if (changed) vzor::StandaloneMidi::Save(*this);
  }
  SendMidiPortList("", "");
  hardware_.hardwareLink.OnPortsOpened();
}

void Kelvorin::AssembleFromPort() {
  hardware_.portAssembly.Tick(hardware_.midiPorts, Now(), [this](const uint8_t* data, int size) {
    try {
      SysExIn(data, size, true);
    } catch (const std::exception& e) {
      vzor::Logger::Instance().Printf("SysExIn: exception while handling a %d-byte message: %s", size, e.what());
    }
  });
}

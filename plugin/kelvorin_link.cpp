// The plug-in's side of the hardware link: the one send path to the unit
// (SysExOut), the host's MIDI output that stands in for a closed MIDI OUT,
// the host's SysEx on its way in and out, and what the link reads of this
// object.
//
// UI thread, except DrainHostMidiOut (audio thread).

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "common/log.h"
#include "common/names.h"
#include "dsp/fx_block.h"
#include "midi/sysex_assembler.h"
#include "plugin/kelvorin.h"
#include "presets/part_voice_names.h"
#include "presets/preset_library.h"
#include "sysex/performance_file.h"
#include "sysex/tx81z_records.h"
#include "sysex/unit_names.h"

namespace {

// The age must be below this: a matching message 999 ms after the port's is dropped as an echo,
// one at 1000 ms is handled as new.
constexpr int64_t kHostEchoWindowMs = 1000;

bool IsShortChannelMessage(const std::vector<uint8_t>& m) {
  // The size is tested first, so an empty message never reaches m[0]. The status range takes in
  // note off to pitch bend and leaves out 0xF0 and above, the system messages.
  return (m.size() == 2 || m.size() == 3) && m[0] >= 0x80 && m[0] <= 0xEF;
}

}  // namespace

// True means that the open port took the message or that it waits in a ring for the audio thread,
// not that the unit received it. With the port open, the host's output is not used as a second
// try.
bool Kelvorin::SysExOut(const std::vector<uint8_t>& message) {
  vzor::HardwareLink& link = hardware_.hardwareLink;
  vzor::MidiPortIo& ports = hardware_.midiPorts;
  const int size = static_cast<int>(message.size());
  const auto hostFull = [size] {
    vzor::Logger::Instance().Printf(
        "SysExOut: the host MIDI output is full or the message too long (%d bytes), not sent", size);
    return false;
  };
  if (IsShortChannelMessage(message)) {
    if (ports.IsOutOpen()) return ports.Send(message.data(), size);
    // A two-byte message, such as a program change, gets 0 as its third byte.
    const kit::IMidiMsg msg(0, message[0], message[1], size > 2 ? message[2] : 0);
    // Both rings draw on this one counter, which is how DrainHostMidiOut restores the order of
    // sending. A failed push leaves a gap, which does not matter as the numbers are only compared.
    const uint64_t seq = ++hardware_.hostOutSeq;
    if (!hardware_.hostOutShort.Push({seq, msg})) return hostFull();
    return true;
  }
  // The size comes first because front() and back() need a message that is not empty. The shortest
  // one accepted is F0 F7.
  if (size < 2 || message.front() != 0xF0 || message.back() != 0xF7) return false;
  link.NoteOwnSystemChange(message.data(), size);
  bool last = false;
  if (link.TakeSysExOutLogSlot(last)) {
    // Bytes past the end are logged as 00, so a three-byte F0 43 F7 reads F0 43 F7 00 00.
    const auto at = [&](int i) { return i < size ? message[static_cast<size_t>(i)] : 0; };
    vzor::Logger::Instance().Printf("SysExOut: %d bytes %02X %02X %02X %02X %02X%s", size, at(0), at(1), at(2), at(3),
                                    at(4), last ? " (further sends not logged)" : "");
  }
  if (ports.IsOutOpen()) return ports.Send(message.data(), size);
  // The host's MIDI output belongs to the audio thread (MIDI thru uses it
  // there): the message waits in a ring for the next block.
  if (size > vzor::HostOutSysEx::kMaxBytes) return hostFull();
  const uint64_t seq = hardware_.hostOutSeq + 1;
  // Filled in place in the ring's slot. The size test above is what keeps the memcpy within the
  // slot's data.
  const bool pushed = hardware_.hostOutSysEx.PushWith([&](vzor::HostOutSysEx& slot) {
    slot.seq = seq;
    slot.size = size;
    std::memcpy(slot.data, message.data(), message.size());
  });
  if (!pushed) return hostFull();
  // Stored only after the push, so a refused message uses up no number.
  hardware_.hostOutSeq = seq;
  return true;
}

void Kelvorin::DrainHostMidiOut() {
  // Merged by sequence. The ring read second is re-read after the first, so
  // that every message older than the one seen there is visible.
  for (;;) {
    const vzor::HostOutShort* s = hardware_.hostOutShort.Front();
    const vzor::HostOutSysEx* x = hardware_.hostOutSysEx.Front();
    // Say the short ring looked empty, and the UI thread then pushed short message 7 and SysEx 8.
    // Without this second look, 8 would go out ahead of 7.
    if (!s && x) s = hardware_.hostOutShort.Front();
    if (!s && !x) return;
    if (s && (!x || s->seq < x->seq)) {
      SendMidiMsg(s->msg);
      // Popped only after sending, since s points into the ring and the slot may be refilled once
      // released. The same holds for x below.
      hardware_.hostOutShort.PopWith([](const vzor::HostOutShort&) {});
    } else {
      SendSysEx(kit::ISysEx(0, x->data, x->size));
      hardware_.hostOutSysEx.PopWith([](const vzor::HostOutSysEx&) {});
    }
  }
}

void Kelvorin::HostSysExIn() {
  // Leaves before the slot is allocated, as this runs at every idle tick and the ring is often
  // empty.
  if (hardware_.hostSysEx.Empty()) return;
  const int64_t now = Now();
  const vzor::SysExAssembler& port = hardware_.portAssembly;
  auto slot = std::make_unique<vzor::HostSysExSlot>();
  while (hardware_.hostSysEx.Pop(*slot)) {
    const int size = slot->size;
    // A bad size skips this message only; those queued behind it are still handled.
    if (size <= 0 || size > vzor::HostSysExSlot::kMaxBytes) continue;
    const uint8_t* data = slot->data;
    // The unit's own message coming back through the host: a host that
    // routes the same device into the plug-in would apply it twice.
    if (size > 1 && data[0] == 0xF0 && hardware_.midiPorts.IsInOpen() && size == port.LastLength() &&
        now - port.LastMs() < kHostEchoWindowMs && vzor::Fnv1a64(data, static_cast<size_t>(size)) == port.LastHash()) {
      continue;
    }
    if (!hardware_.sysExIn.hostFirstLogged) {
      hardware_.sysExIn.hostFirstLogged = true;
      vzor::Logger::Instance().Printf("HostSysExIn: first sysex accepted from the host MIDI in (%d bytes)", size);
    }
    // Inside the loop, so an exception costs one message and the rest are still drained. The
    // message that threw is not forwarded, because the forward comes after SysExIn.
    try {
      SysExIn(data, size, false);
      hardware_.hardwareLink.ForwardHostSysEx(data, size);
    } catch (const std::exception& e) {
      vzor::Logger::Instance().Printf("SysExIn: exception while handling a %d-byte message: %s", size, e.what());
    }
  }
}

bool Kelvorin::LinkHost::MidiInOpen() { return k_.hardware_.midiPorts.IsInOpen(); }
bool Kelvorin::LinkHost::MidiOutOpen() { return k_.hardware_.midiPorts.IsOutOpen(); }
bool Kelvorin::LinkHost::EchoGuard() { return k_.editor_.sysexEchoGuard.load(std::memory_order_relaxed); }
// Pairs with the exchange in PushPerformanceState: the page gets the new state at a coming idle
// tick, not within this call.
void Kelvorin::LinkHost::RequestUiRefresh() { k_.editor_.uiRefreshPending.store(true, std::memory_order_release); }

// Like the other methods here that read the model, it locks the state mutex itself, so the caller
// must not be holding it.
int Kelvorin::LinkHost::EmulatedBasicChannel() {
  std::lock_guard<std::mutex> lock(k_.library_.stateMutex);
  return k_.library_.model.programReceive.basicChannel;
}

bool Kelvorin::LinkHost::PerformanceActive() {
  std::lock_guard<std::mutex> lock(k_.library_.stateMutex);
  return k_.library_.model.performanceActive;
}

// On false, out is left as it was.
bool Kelvorin::LinkHost::CopyActivePerformance(vzor::PerformanceState& out) {
  std::lock_guard<std::mutex> lock(k_.library_.stateMutex);
  if (!k_.library_.model.performanceActive) return false;
  out = k_.library_.model.activePerformance;
  return true;
}

bool Kelvorin::LinkHost::CopyPerformanceForUnit(vzor::PerformanceState& out,
                                                std::array<std::string, vzor::kPartCount>& unitNames,
                                                std::vector<uint8_t>& iBank) {
  {
    std::lock_guard<std::mutex> lock(k_.library_.stateMutex);
    const vzor::PerformanceModel& m = k_.library_.model;
    if (!m.performanceActive) return false;
    out = m.activePerformance;
    // Cleared when no bank was received, so that old contents of the caller's vector cannot pass
    // for one; the caller's size test then hands the encoder a null pointer.
    if (m.internalVmemBank.received) iBank.assign(std::begin(m.internalVmemBank.raw), std::end(m.internalVmemBank.raw));
    else iBank.clear();
  }
  char names[vzor::kPartCount][vzor::kPerformanceNameLength];
  vzor::PartVoiceNames(out, names);
  // Copied by length, not as C strings: the names fill their fixed arrays, and padding is kept.
  for (int p = 0; p < vzor::kPartCount; ++p) unitNames[static_cast<size_t>(p)].assign(names[p], vzor::kPerformanceNameLength);
  return true;
}

std::vector<uint8_t> Kelvorin::LinkHost::TableSysEx(const std::string& table, int channel) {
  std::lock_guard<std::mutex> lock(k_.library_.stateMutex);
  return k_.BuildTableSysEx(table, channel);
}

void Kelvorin::LinkHost::CaptureVoice(vzor::VoiceParams& out) {
  double values[vzor::kVoiceParamCount];
  for (int i = 0; i < vzor::kVoiceParamCount; ++i) values[i] = k_.ParamValue(i);
  vzor::VoiceParamsFromParamValues(values, out);
}

std::string Kelvorin::LinkHost::MidiInName() {
  return k_.hardware_.midiPorts.IsInOpen() ? k_.hardware_.midiPorts.HeldInName() : std::string();
}
std::string Kelvorin::LinkHost::MidiOutName() {
  return k_.hardware_.midiPorts.IsOutOpen() ? k_.hardware_.midiPorts.HeldOutName() : std::string();
}

void Kelvorin::LinkHost::AdoptImportedPerformance(const vzor::PerformanceState& state) {
  {
    std::lock_guard<std::mutex> lock(k_.library_.stateMutex);
    // What the audio thread selected is taken in first, so that the import is written over it and
    // not the other way round.
    k_.AdoptAudioSelectedPerformance();
    vzor::PerformanceModel& m = k_.library_.model;
    m.activePerformance = state;
    m.performanceActive = true;
    m.performanceDormant = false;
    // The import comes from the unit, so no file stands behind it: the path is emptied and the
    // state counts as unchanged.
    m.performancePath.clear();
    m.performanceDirty = false;
    m.performanceGeneration = k_.PublishPerformance(state, true);
    k_.perf_.performanceActiveUi.store(true, std::memory_order_relaxed);
  }
  k_.SetPerformanceEffectsMode(true, nullptr);
  // Makes the next idle tick send the page all parameter values.
  k_.editor_.fullRefreshDue.store(true, std::memory_order_release);
}

bool Kelvorin::LinkHost::WriteImportedPerformance(const std::filesystem::path& folder, int index,
                                                  const vzor::PerformanceState& state, std::string& reason) {
  nlohmann::json document;
  if (!vzor::WritePerformanceJson(state, document)) {
    reason = "The imported Performance could not be encoded.";
    return false;
  }
  nlohmann::json effects = nlohmann::json::object();
  // The defaults, not the current settings: the file comes out the same whatever effects are in
  // force during the import.
  vzor::WriteEffectsJson(effects, k_.GetDefaultFxBlock());
  document["effects"] = std::move(effects);
  document["patch"] = vzor::VoiceDocument::PatchJson(k_.PatchVolumeDefaultDb());
  const std::string prefix = vzor::NumberedPrefix("PF", index);
  const std::string name = vzor::SanitizeFileName(
      vzor::PrintableName(reinterpret_cast<const uint8_t*>(state.pced.name), vzor::kPerformanceNameLength), "Performance");
  return vzor::PresetLibrary::SaveUnique(folder, prefix, prefix + name, ".klp", document, reason);
}

// Returns how many files were written. failed counts the others and must come in as 0, since only
// the step from 0 to 1 sets the reason; later errors go to the log alone.
int Kelvorin::LinkHost::WriteReceivedVoiceBank(const std::filesystem::path& folder, int& failed, std::string& reason) {
  // Copied under the mutex; the files are written after it is released.
  auto bank = std::make_unique<vzor::InternalVoiceBank>();
  {
    std::lock_guard<std::mutex> lock(k_.library_.stateMutex);
    *bank = k_.library_.model.internalVmemBank;
  }
  if (!bank->received) return 0;
  int written = 0;
  for (int j = 0; j < 32; ++j) {
    // The name starts at byte 57 of each record. With 128-byte records, voice 2 has its name at 2
    // * 128 + 57 = 313.
    const std::string name =
        vzor::PrintableName(bank->raw + j * vzor::kVmemRecordBytes + 57, static_cast<size_t>(vzor::kVoiceNameLength));
    const nlohmann::json document =
        vzor::VoiceDocument::FromTx81zVoice(k_, bank->voices[static_cast<size_t>(j)], name);
    const std::string prefix = vzor::NumberedPrefix("I", j);
    std::string error;
    if (vzor::PresetLibrary::SaveUnique(folder, prefix, prefix + vzor::SanitizeFileName(name, "Voice"), ".klv", document,
                                        error)) {
      ++written;
    } else {
      if (failed++ == 0) reason = error;
      vzor::Logger::Instance().Printf("SysEx: voice %s could not be written: %s", prefix.c_str(), error.c_str());
    }
  }
  return written;
}

// An empty vector means that no performance memory has been received.
std::vector<uint8_t> Kelvorin::LinkHost::PerformanceBankRaw() {
  std::lock_guard<std::mutex> lock(k_.library_.stateMutex);
  const vzor::PerformanceBank& bank = k_.library_.model.pmemBank;
  if (!bank.received) return {};
  return std::vector<uint8_t>(std::begin(bank.raw), std::end(bank.raw));
}

void Kelvorin::LinkHost::StoreSentBanks(const uint8_t* vmem4096, const uint8_t* pmem2432) {
  std::lock_guard<std::mutex> lock(k_.library_.stateMutex);
  vzor::PerformanceModel& m = k_.library_.model;
  if (!vzor::DecodeVmemBulk(m.internalVmemBank, vmem4096, vzor::kVmemBankBytes, nullptr)) {
    vzor::Logger::Instance().Printf("Performance: the voice bank sent to the TX81Z could not be stored on this side");
  }
  // A null pmem2432 leaves the stored performance memory as it is. The two banks are handled
  // apart: if the first cannot be decoded, that is logged and the second is still tried.
  if (pmem2432 && !vzor::DecodePmemBulk(m.pmemBank, pmem2432, vzor::kPmemBankBytes)) {
    vzor::Logger::Instance().Printf("Performance: the performance memory sent to the TX81Z could not be stored on this side");
  }
}

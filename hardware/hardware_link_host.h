#pragma once
// What the hardware link needs of the plug-in object that owns it. The link
// sits below the plug-in and may not include it, so the plug-in implements
// this small interface: the one send path, the ports' state, the clock, and
// what the link reads under the plug-in's state mutex (each such call takes
// and releases the mutex itself; the link never sends while it is held).
//
// Threads: every call on the UI thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/voice_params.h"
#include "performance/performance_state.h"

namespace vzor {

class HardwareLinkHost {
public:
  virtual ~HardwareLinkHost() = default;

  // The single path of every message to the unit (MIDI OUT, or the host's
  // MIDI output while MIDI OUT is closed); true when it was handed over.
  virtual bool SysExOut(const std::vector<uint8_t>& message) = 0;
  virtual bool MidiInOpen() = 0;
  virtual bool MidiOutOpen() = 0;
  // The millisecond clock of the link, the dispatcher and the port input.
  virtual int64_t Now() = 0;
  // Set while a received message is being applied: what it changes is not
  // sent back.
  virtual bool EchoGuard() = 0;
  // The editor gets the Performance state at the next idle tick.
  virtual void RequestUiRefresh() = 0;

  // Read under the state mutex.
  // The emulated unit's basic receive channel (0..15, 16 omni).
  virtual int EmulatedBasicChannel() = 0;
  virtual bool PerformanceActive() = 0;
  // A copy of the active Performance; false when none is active.
  virtual bool CopyActivePerformance(PerformanceState& out) = 0;
  // The active Performance with its part voices' names on the unit and the
  // internal voice bank's raw bytes (empty when no bank was received).
  virtual bool CopyPerformanceForUnit(PerformanceState& out, std::array<std::string, kPartCount>& unitNames,
                                      std::vector<uint8_t>& iBank) = 0;
  // The bulk of a table of the active Performance; empty when there is none.
  virtual std::vector<uint8_t> TableSysEx(const std::string& table, int channel) = 0;

  // The plug-in's parameters.
  virtual double ParamValue(int index) = 0;
  // The Single voice as its 104 parameters hold it, and its name.
  virtual void CaptureVoice(VoiceParams& out) = 0;
  virtual std::string CurrentVoiceName() = 0;

  // The names of the open link ports (empty when closed).
  virtual std::string MidiInName() = 0;
  virtual std::string MidiOutName() = 0;
  // A reply to an editor operation, and the preset library to the editor.
  virtual void SendReply(const nlohmann::json& reply) = 0;
  virtual void SendLibrary() = 0;

  // Imports and transfers; each takes the state mutex where it touches the
  // model.
  // A Performance read from the unit's edit buffer becomes the active one.
  virtual void AdoptImportedPerformance(const PerformanceState& state) = 0;
  // Performance index (0..23) of a performance memory import as a file in
  // the folder; false with the reason.
  virtual bool WriteImportedPerformance(const std::filesystem::path& folder, int index, const PerformanceState& state,
                                        std::string& reason) = 0;
  // The received internal voice bank as 32 voice files; the number written
  // (0 when no bank was received), with the number that could not be written
  // and the first one's reason.
  virtual int WriteReceivedVoiceBank(const std::filesystem::path& folder, int& failed, std::string& reason) = 0;
  // The performance bank's 2432 raw bytes when one was received, else empty.
  virtual std::vector<uint8_t> PerformanceBankRaw() = 0;
  // The banks a Performance send put out, stored on this side (pmem may be
  // null: the voice bank alone).
  virtual void StoreSentBanks(const uint8_t* vmem4096, const uint8_t* pmem2432) = 0;
};

}  // namespace vzor

// The simulated TX81Z as a program of its own, on two JACK MIDI ports
// ("<name>-in:midi" takes what the link sends, "<name>-out:midi" answers),
// in real time. It is driven through its standard input, one command a
// line, and reports on its standard output, one JSON object a line:
//   set <field> <value>    basicChannel, programChangeSwitch, memoryProtect, mode, entry128
//   fault <name> <value>   silent, dropAnswer, answerDelayMs, corruptVoiceAnswersFrom,
//                          sysSetupSwitchThree, entry128Drifts, announceDelayMs, neverAnnounce
//   pced <hex>             the Performance edit buffer (110 bytes)
//   ibank <hex>, pmem <hex>  the I bank (4096 bytes), the performance memory (2432)
//   state?                 prints the state
//   quit
// A test starts it as a child and stops it by its PID.

#include <poll.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tx81z_sim.h"

namespace {

using tx81zsim::Bytes;
using tx81zsim::Tx81zSim;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint64_t Hash(const uint8_t* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

void PrintState(const Tx81zSim& s) {
  std::printf(
      "{\"mode\":%d,\"basicChannel\":%d,\"programChangeSwitch\":%d,\"entry128\":%d,\"memoryProtect\":%s,"
      "\"masterTune\":%d,\"dumpRequests\":%d,\"pcedBulks\":%d,\"vmemBulks\":%d,\"pmemBulks\":%d,\"programChanges\":%d,"
      "\"vced\":\"%016llx\",\"aced\":\"%016llx\",\"pced\":\"%016llx\",\"iBank\":\"%016llx\",\"pmem\":\"%016llx\"}\n",
      s.mode, s.basicChannel, s.programChangeSwitch, s.programTable[127], s.memoryProtect ? "true" : "false",
      s.masterTune, s.dumpRequests, s.pcedBulks, s.vmemBulks, s.pmemBulks, s.programChanges,
      static_cast<unsigned long long>(Hash(s.vced, sizeof s.vced)),
      static_cast<unsigned long long>(Hash(s.aced, sizeof s.aced)),
      static_cast<unsigned long long>(Hash(s.pced, sizeof s.pced)),
      static_cast<unsigned long long>(Hash(s.iBank.data(), s.iBank.size())),
      static_cast<unsigned long long>(Hash(s.pmem.data(), s.pmem.size())));
  std::fflush(stdout);
}

// One command line; false for "quit".
bool Command(Tx81zSim& s, const std::string& line) {
  std::istringstream in(line);
  std::string verb, name;
  long long value = 0;
  in >> verb >> name >> value;
  if (verb == "quit") return false;
  const auto fromHex = [&name](uint8_t* out, size_t size) {
    for (size_t i = 0; i < size && 2 * i + 1 < name.size(); ++i) {
      out[i] = static_cast<uint8_t>(std::stoi(name.substr(2 * i, 2), nullptr, 16));
    }
  };
  if (verb == "pced") fromHex(s.pced, sizeof s.pced);
  if (verb == "ibank") fromHex(s.iBank.data(), s.iBank.size());
  if (verb == "pmem") fromHex(s.pmem.data(), s.pmem.size());
  if (verb == "state?") {
    PrintState(s);
    return true;
  }
  const int v = static_cast<int>(value);
  if (verb == "set") {
    if (name == "basicChannel") s.basicChannel = v;
    else if (name == "programChangeSwitch") s.programChangeSwitch = v;
    else if (name == "memoryProtect") s.memoryProtect = v != 0;
    else if (name == "mode") s.mode = v;
    else if (name == "entry128") s.programTable[127] = v;
  } else if (verb == "fault") {
    if (name == "silent") s.faults.silent = v != 0;
    else if (name == "dropAnswer") s.faults.dropAnswer = v;
    else if (name == "answerDelayMs") s.faults.answerDelayMs = value;
    else if (name == "corruptVoiceAnswersFrom") s.faults.corruptVoiceAnswersFrom = v;
    else if (name == "sysSetupSwitchThree") s.faults.sysSetupSwitchThree = v != 0;
    else if (name == "entry128Drifts") s.faults.entry128Drifts = v != 0;
    else if (name == "announceDelayMs") s.faults.announceDelayMs = value;
    else if (name == "neverAnnounce") s.faults.neverAnnounce = v != 0;
  }
  std::printf("{\"ok\":\"%s %s\"}\n", verb.c_str(), name.c_str());
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "tx81z_sim";
  Tx81zSim sim;
  std::unique_ptr<RtMidiIn> in;
  std::unique_ptr<RtMidiOut> out;
  try {
    in = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, name + "-in", 1000);
    in->ignoreTypes(false, true, true);
    in->openVirtualPort("midi");
    out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, name + "-out");
    out->openVirtualPort("midi");
  } catch (const RtMidiError& e) {
    std::printf("{\"error\":\"%s\"}\n", e.what());
    return 1;
  }
  std::printf("{\"ready\":true}\n");
  std::fflush(stdout);

  std::string pending;  // a SysEx arriving in pieces
  std::string input;
  std::vector<uint8_t> event;
  for (;;) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 2) > 0) {
      char buffer[512];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) return 0;  // the test went away
      input.append(buffer, static_cast<size_t>(n));
      for (size_t nl; (nl = input.find('\n')) != std::string::npos;) {
        const std::string line = input.substr(0, nl);
        input.erase(0, nl + 1);
        if (!Command(sim, line)) return 0;
      }
    }
    const int64_t now = NowMs();
    for (;;) {
      in->getMessage(&event);
      if (event.empty()) break;
      for (uint8_t b : event) {
        if (b >= 0xF8) continue;  // real-time bytes may sit anywhere
        if (b == 0xF0) pending.assign(1, static_cast<char>(b));
        else if (!pending.empty()) pending.push_back(static_cast<char>(b));
        if (b == 0xF7 && !pending.empty()) {
          sim.Receive(Bytes(pending.begin(), pending.end()), now);
          pending.clear();
        }
      }
      if (event[0] >= 0x80 && event[0] < 0xF0 && pending.empty()) sim.Receive(event, now);
    }
    for (const Bytes& m : sim.Due(now)) out->sendMessage(&m);
  }
}

#pragma once
// A simulated TX81Z for the link's tests: bytes in, timed bytes out. It is
// written from the unit's wire formats with checksums and builders of its
// own and includes nothing of the program's SysEx or link code, so that a
// fault shared by both sides cannot pass unseen. What the unit does and the
// formats leave open is written down in assumptions.md beside this file.
//
// Not thread-safe: the test drives it from one thread with its own clock.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tx81zsim {

using Bytes = std::vector<uint8_t>;

uint8_t Checksum(const uint8_t* bytes, size_t count);
// F0 43 0n 7E, length, the ten header characters, data, checksum, F7.
Bytes LmBulk(int channel, const std::string& header, const uint8_t* data, size_t count);
Bytes VcedBulk(int channel, const uint8_t (&vced)[93]);
// F0 43 0n 04 20 00, the 4096 bank bytes, checksum, F7.
Bytes VmemBulk(int channel, const Bytes& bank);

// A voice as the edit buffer holds it.
struct Voice {
  uint8_t vced[93] = {};
  uint8_t aced[23] = {};
};

struct Faults {
  bool silent = false;          // sends nothing at all
  int dropAnswer = -1;          // the n-th dump answer (0-based) is never sent
  int64_t answerDelayMs = 0;    // dump answers leave this much later
  int corruptVoiceAnswersFrom = -1;  // edit buffer answers from the n-th AE request on carry a bad checksum
  bool sysSetupSwitchThree = false;  // S0 reports program change switch 3
  bool entry128Drifts = false;  // S1 reports table entry 128 one above what it holds
  bool neverAnnounce = false;   // switches modes without telling
  int64_t announceDelayMs = 0;  // after a PLAY release
  bool wrongModeFirst = false;  // the first announcement names the other mode
  int answerChannel = -1;       // answers on this channel instead of its own
};

class Tx81zSim {
public:
  static constexpr int kSingle = 1, kPerformance = 2;

  // One complete message from the link, at time now.
  void Receive(const Bytes& message, int64_t now);
  // The messages due at time now, in order.
  std::vector<Bytes> Due(int64_t now);

  Tx81zSim();

  // The unit's state.
  int basicChannel = 0;  // 0..15, 16 omni
  int programChangeSwitch = 0;
  bool memoryProtect = true;
  int masterTune = 64;
  int mode = kSingle;
  uint8_t vced[93] = {};
  uint8_t aced[23] = {};
  int operatorMask = 0x0F;
  uint8_t pced[110] = {};
  std::array<int, 128> programTable{};
  uint8_t effect[55] = {};
  uint8_t octaveTable[24] = {};
  uint8_t fullTable[256] = {};
  // Voices 0..159 (I01..I32, then ROM) as a program change loads them; the
  // I bank's bulk image is kept apart as received (see assumptions.md).
  std::array<Voice, 160> voices;
  std::vector<uint8_t> iBank = std::vector<uint8_t>(4096, 0);
  std::vector<uint8_t> pmem = std::vector<uint8_t>(2432, 0);
  bool editing = false;  // remote switch 43 left play mode
  Faults faults;

  // Everything it took, as {group byte 3, parameter, value} for parameter
  // changes and remote switches, in order.
  struct Change {
    int type, param, value;
  };
  std::vector<Change> changes;
  int dumpRequests = 0;
  int programChanges = 0;
  int pcedBulks = 0;
  int vmemBulks = 0, pmemBulks = 0;
  int answers = 0;    // dump answers given (or dropped)
  int aceRequests = 0;
  std::vector<int> requestChannels;  // the channel of every dump request

private:
  bool ForMe(int channel) const { return basicChannel == 16 || channel == basicChannel; }
  void Send(Bytes message, int64_t at);
  void Answer(Bytes message, int64_t at);
  void AnswerRequest(const Bytes& m, int64_t now);
  void Announce(int64_t at);
  void SwitchTo(int newMode, int64_t at);
  int OutChannel() const;

  struct Out {
    int64_t at;
    Bytes bytes;
  };
  std::deque<Out> out_;
  bool announcedOnce_ = false;
};

}  // namespace tx81zsim

/*
 * Plays the unit's side of the MIDI conversation. Receive decodes one message, changes the stored
 * state and queues what the unit sends back, and Due hands over the queued messages whose time has
 * come. There is no clock inside: the caller passes the current time to both. Replies to dump
 * requests are numbered so that a test can drop a chosen one, while mode announcements and the
 * PCED echo are queued without a number. The bulk builders and the checks in Receive share one
 * layout and one checksum, so a change to either must be made in both.
 */
#include "tx81z_sim.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tx81zsim {

namespace {

// Each answer leaves the unit a little after the request, as a real unit's
// processing takes some milliseconds.
constexpr int64_t kAnswerMs = 30;

// Compares exactly ten bytes, without a terminator, after checking that they exist. The header
// starts at byte 4 in a request and at byte 6 in a bulk, which has two length bytes before it.
bool HeaderIs(const Bytes& m, size_t at, const char* header) {
  return m.size() >= at + 10 && std::memcmp(m.data() + at, header, 10) == 0;
}

}  // namespace

// The result brings the sum up to a multiple of 128. For a sum of 300 the low byte is 44, 256 - 44
// is 212, and its low seven bits are 84; 300 + 84 = 384 = 3 * 128.
uint8_t Checksum(const uint8_t* bytes, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<uint8_t>((0x100 - (sum & 0xFF)) & 0x7F);
}

// The length and the checksum both cover the header and the data. For the 110-byte PCED the length
// is 120, sent as 0 and 120, and the message has 6 + 120 + 2 = 128 bytes. The header must have at
// least ten characters.
Bytes LmBulk(int channel, const std::string& header, const uint8_t* data, size_t count) {
  const size_t length = 10 + count;
  Bytes m{0xF0, 0x43, static_cast<uint8_t>(channel & 0x0F), 0x7E, static_cast<uint8_t>(length >> 7),
          static_cast<uint8_t>(length & 0x7F)};
  m.insert(m.end(), header.begin(), header.begin() + 10);
  m.insert(m.end(), data, data + count);
  m.push_back(Checksum(m.data() + 6, length));
  m.push_back(0xF7);
  return m;
}

// This format has no text header, so the length 0x5D (93) and the checksum cover the data alone
// and the message has 101 bytes.
Bytes VcedBulk(int channel, const uint8_t (&vced)[93]) {
  Bytes m{0xF0, 0x43, static_cast<uint8_t>(channel & 0x0F), 0x03, 0x00, 0x5D};
  m.insert(m.end(), vced, vced + 93);
  m.push_back(Checksum(vced, 93));
  m.push_back(0xF7);
  return m;
}

Tx81zSim::Tx81zSim() {
  // Equal temperament in both tuning tables, an identity program table and
  // synthetic voices whose values and names differ from voice to voice.
  for (int i = 0; i < 12; ++i) octaveTable[2 * i] = static_cast<uint8_t>(60 + i);
  for (int i = 0; i < 128; ++i) {
    // Notes outside 13 to 108 are held at the nearest end: note 5 gets 13 and note 120 gets 108.
    fullTable[2 * i] = static_cast<uint8_t>(std::clamp(i, 13, 108));
    programTable[static_cast<size_t>(i)] = i;
  }
  for (int v = 0; v < 160; ++v) {
    // Voice 33, for example, gets algorithm 1, attack rates 1 to 4 and a name starting with SIMR,
    // since only the first 32 voices are named SIMI.
    Voice& voice = voices[static_cast<size_t>(v)];
    for (int op = 0; op < 4; ++op) {
      voice.vced[op * 13 + 0] = static_cast<uint8_t>((v + op) % 32);  // attack rate
      voice.vced[op * 13 + 6] = static_cast<uint8_t>((v * 3 + op) % 100);  // output level
    }
    voice.vced[52] = static_cast<uint8_t>(v % 8);  // algorithm
    char name[11];
    std::snprintf(name, sizeof name, "%s %04d", v < 32 ? "SIMI" : "SIMR", v);
    std::memcpy(voice.vced + 77, name, 10);
    voice.aced[0] = static_cast<uint8_t>(v % 2);  // fixed frequency of operator 4
  }
  // The edit buffers start out as voice 0, so a voice dump is meaningful before any program
  // change.
  std::memcpy(vced, voices[0].vced, sizeof vced);
  std::memcpy(aced, voices[0].aced, sizeof aced);
}

// The length bytes 0x20 0x00 stand for 32 * 128 = 4096 and are fixed, so the bank must have
// exactly that size.
Bytes VmemBulk(int channel, const Bytes& bank) {
  Bytes m{0xF0, 0x43, static_cast<uint8_t>(channel & 0x0F), 0x04, 0x20, 0x00};
  m.insert(m.end(), bank.begin(), bank.end());
  m.push_back(Checksum(bank.data(), bank.size()));
  m.push_back(0xF7);
  return m;
}

// Channel 16 means omni and does not fit into the four channel bits, so the unit then answers on
// channel 0. A fault value of zero or more overrides either case.
int Tx81zSim::OutChannel() const {
  if (faults.answerChannel >= 0) return faults.answerChannel;
  return basicChannel == 16 ? 0 : basicChannel;
}

void Tx81zSim::Send(Bytes message, int64_t at) {
  if (faults.silent) return;
  out_.push_back({at, std::move(message)});
}

void Tx81zSim::Answer(Bytes message, int64_t at) {
  // The number is used up even when the answer is dropped, so later answers keep their places in
  // the count.
  const int n = answers++;
  if (n == faults.dropAnswer) return;
  Send(std::move(message), at + faults.answerDelayMs);
}

void Tx81zSim::AnswerRequest(const Bytes& m, int64_t now) {
  const int64_t at = now + kAnswerMs;
  const int n = OutChannel();
  if (m.size() == 5 && m[3] == 0x04) {  // the 32-voice bank
    Answer(VmemBulk(n, iBank), at);
    return;
  }
  // Requests of another shape, or with a header not listed below, get no answer and use up no
  // answer number.
  if (m.size() != 15 || m[3] != 0x7E) return;
  if (HeaderIs(m, 4, "LM  8976S0")) {
    uint8_t setup[27] = {};
    setup[0] = static_cast<uint8_t>(masterTune);
    setup[1] = static_cast<uint8_t>(basicChannel);
    setup[3] = static_cast<uint8_t>(faults.sysSetupSwitchThree ? 3 : programChangeSwitch);
    setup[7] = 1;
    setup[8] = memoryProtect ? 1 : 0;
    Answer(LmBulk(n, "LM  8976S0", setup, sizeof setup), at);
  } else if (HeaderIs(m, 4, "LM  8976S1")) {
    uint8_t table[256];
    for (int i = 0; i < 128; ++i) {
      int entry = programTable[static_cast<size_t>(i)];
      // Only the dumped copy drifts, with 159 wrapping to 0; the table itself keeps its value.
      if (i == 127 && faults.entry128Drifts) entry = (entry + 1) % 160;
      // Entries can exceed 127, so each is split into two seven-bit bytes: 130 becomes 1 and 2.
      table[2 * i] = static_cast<uint8_t>(entry >> 7);
      table[2 * i + 1] = static_cast<uint8_t>(entry & 0x7F);
    }
    Answer(LmBulk(n, "LM  8976S1", table, sizeof table), at);
  } else if (HeaderIs(m, 4, "LM  8976S2")) {
    Answer(LmBulk(n, "LM  8976S2", effect, sizeof effect), at);
  } else if (HeaderIs(m, 4, "LM  MCRTE0")) {
    Answer(LmBulk(n, "LM  MCRTE0", octaveTable, sizeof octaveTable), at);
  } else if (HeaderIs(m, 4, "LM  MCRTE1")) {
    Answer(LmBulk(n, "LM  MCRTE1", fullTable, sizeof fullTable), at);
  } else if (HeaderIs(m, 4, "LM  8976PE")) {
    Answer(LmBulk(n, "LM  8976PE", pced, sizeof pced), at);
  } else if (HeaderIs(m, 4, "LM  8976PM")) {
    Answer(LmBulk(n, "LM  8976PM", pmem.data(), pmem.size()), at);
  } else if (HeaderIs(m, 4, "LM  8976AE")) {
    const int request = aceRequests++;
    Bytes a = LmBulk(n, "LM  8976AE", aced, sizeof aced);
    Bytes v = VcedBulk(n, vced);
    if (faults.corruptVoiceAnswersFrom >= 0 && request >= faults.corruptVoiceAnswersFrom) {
      // The byte before the closing 0xF7 is the checksum. Flipping its lowest bit keeps it a legal
      // data byte but makes it certain not to match.
      a[a.size() - 2] ^= 0x01;
      v[v.size() - 2] ^= 0x01;
    }
    // One answer of two messages: dropped or delayed together.
    const int k = answers++;
    if (k == faults.dropAnswer) return;
    // Both parts get the same time, and Due keeps their order, so the ACED always arrives ahead of
    // the VCED.
    Send(std::move(a), at + faults.answerDelayMs);
    Send(std::move(v), at + faults.answerDelayMs);
  }
}

void Tx81zSim::Announce(int64_t at) {
  if (faults.neverAnnounce) return;
  int shown = mode;
  // Only the first announcement shows the wrong mode. The stored mode is untouched, so later ones
  // are right again.
  if (faults.wrongModeFirst && !announcedOnce_) shown = mode == kSingle ? kPerformance : kSingle;
  announcedOnce_ = true;
  const int n = OutChannel();
  if (shown == kPerformance) {
    Send(LmBulk(n, "LM  8976PE", pced, sizeof pced), at);
  } else {
    Send(LmBulk(n, "LM  8976AE", aced, sizeof aced), at);
    Send(VcedBulk(n, vced), at);
  }
}

void Tx81zSim::SwitchTo(int newMode, int64_t at) {
  // The mode is set first because Announce reads it to choose which buffers to send. They are
  // copied into messages now, so later edits do not alter a queued announcement.
  mode = newMode;
  Announce(at);
}

void Tx81zSim::Receive(const Bytes& m, int64_t now) {
  // Program change: with the switch on, table entry 128's target.
  if (m.size() == 2 && (m[0] & 0xF0) == 0xC0) {
    // Counted even when the switch or the channel makes the unit ignore it.
    ++programChanges;
    if (programChangeSwitch == 1 && ForMe(m[0] & 0x0F)) {
      const int target = programTable[m[1]];
      // Targets below 160 name a voice, which is loaded into the edit buffers. Higher ones enter
      // Performance mode without loading a record.
      if (target < 160) {
        std::memcpy(vced, voices[static_cast<size_t>(target)].vced, sizeof vced);
        std::memcpy(aced, voices[static_cast<size_t>(target)].aced, sizeof aced);
      }
      editing = false;
      SwitchTo(target >= 160 ? kPerformance : kSingle, now + kAnswerMs);
    }
    return;
  }
  // The length check comes first because the bytes up to m[3] are read below without further
  // tests.
  if (m.size() < 5 || m.front() != 0xF0 || m.back() != 0xF7 || m[1] != 0x43) return;
  const int group = m[2] >> 4, channel = m[2] & 0x0F;
  if (group == 2) {
    // Dump requests answer on any channel in omni.
    requestChannels.push_back(channel);
    if (!ForMe(channel)) return;
    ++dumpRequests;
    AnswerRequest(m, now);
    return;
  }
  if (group == 0) {
    // Bulks: a PCED enters Performance mode and is sent back.
    if (m.size() == 128 && m[3] == 0x7E && HeaderIs(m, 6, "LM  8976PE") && Checksum(m.data() + 6, 120) == m[126]) {
      // Into the Performance edit buffer, sent back; the mode stays.
      ++pcedBulks;
      std::memcpy(pced, m.data() + 16, sizeof pced);
      Send(LmBulk(OutChannel(), "LM  8976PE", pced, sizeof pced), now + kAnswerMs);
    } else if (m.size() == 4104 && m[3] == 0x04 && Checksum(m.data() + 6, 4096) == m[4102]) {
      ++vmemBulks;
      // The bulk is counted even under memory protect, but its contents are then discarded. The
      // count shows arrival, not storage.
      if (!memoryProtect) iBank.assign(m.begin() + 6, m.begin() + 6 + 4096);
    } else if (m.size() == 2450 && m[3] == 0x7E && HeaderIs(m, 6, "LM  8976PM") &&
               Checksum(m.data() + 6, 2442) == m[2448]) {
      ++pmemBulks;
      if (!memoryProtect) pmem.assign(m.begin() + 16, m.begin() + 16 + 2432);
    } else if (m.size() == 101 && m[3] == 0x03 && Checksum(m.data() + 6, 93) == m[99]) {
      std::memcpy(vced, m.data() + 6, sizeof vced);
    } else if (m.size() == 41 && m[3] == 0x7E && HeaderIs(m, 6, "LM  8976AE") && Checksum(m.data() + 6, 33) == m[39]) {
      std::memcpy(aced, m.data() + 16, sizeof aced);
    }
    return;
  }
  if (group != 1 || !ForMe(channel)) return;
  if (m.size() == 7) {
    changes.push_back({m[3], m[4], m[5]});
    // Parameter 93 has to be kept apart from the voice bytes, since the VCED buffer ends at index
    // 92.
    if (m[3] == 0x12 && m[4] == 93) operatorMask = m[5] & 0x0F;
    else if (m[3] == 0x12 && m[4] < 93) vced[m[4]] = m[5];
    else if (m[3] == 0x13 && m[4] == 0x43 && m[5] == 0x00) {
      editing = true;  // EDIT: leaves play mode
    } else if (m[3] == 0x13 && m[4] == 0x44 && m[5] == 0x00) {
      // PLAY released: back to play mode after EDIT, else the other mode.
      if (editing) editing = false;
      else SwitchTo(mode == kSingle ? kPerformance : kSingle, now + kAnswerMs + faults.announceDelayMs);
    } else if (m[3] == 0x13 && m[4] < 23) {
      aced[m[4]] = m[5];
    } else if (m[3] == 0x10 && m[4] < 110) {
      pced[m[4]] = m[5];
    }
    return;
  }
  if (m.size() == 8 && m[3] == 0x10) {
    // The group and parameter numbers are packed into one value, so SYS parameter 8 is recorded as
    // 0x7B08.
    changes.push_back({0x10, m[4] << 8 | m[5], m[6]});
    if (m[4] == 0x7B) {
      if (m[5] == 0) masterTune = m[6];
      if (m[5] == 3) programChangeSwitch = m[6];
      if (m[5] == 8) memoryProtect = m[6] != 0;
      // A SYS change puts the unit into Single mode.
      if (mode != kSingle) SwitchTo(kSingle, now + kAnswerMs);
    } else if (m[4] == 0x7C && m[5] < 55) {
      effect[m[5]] = m[6];
    }
    return;
  }
  if (m.size() == 9 && m[3] == 0x10 && m[4] == 0x7F) {
    // The two data bytes join into one seven-bit pair again: 1 and 2 give 130, the reverse of the
    // split in the table dump.
    changes.push_back({0x10, 0x7F00 | m[5], m[6] << 7 | m[7]});
    programTable[m[5]] = m[6] << 7 | m[7];
    if (mode != kSingle) SwitchTo(kSingle, now + kAnswerMs);
  }
}

std::vector<Bytes> Tx81zSim::Due(int64_t now) {
  std::vector<Bytes> due;
  // Delays can make a message queued later fall due earlier, hence the sort. It must be stable, or
  // the two halves of a voice dump with equal times could change places.
  std::stable_sort(out_.begin(), out_.end(), [](const Out& a, const Out& b) { return a.at < b.at; });
  // A message due exactly now is included; later ones stay queued for another call.
  while (!out_.empty() && out_.front().at <= now) {
    due.push_back(std::move(out_.front().bytes));
    out_.pop_front();
  }
  return due;
}

}  // namespace tx81zsim

/*
 * Feeds raw MIDI messages to the held-note tracker and checks which messages it gives to silence
 * what is still down. Each table row is played into a fresh tracker through After; the second test
 * keeps one tracker to see what a call to Releases leaves behind.
 */
#include "standalone/held_notes.h"

#include <gtest/gtest.h>

namespace {

using Message = vzor::HeldNotes::Message;

std::vector<Message> After(const std::vector<Message>& played) {
  vzor::HeldNotes held;
  for (const Message& m : played) held.Note(m.data(), m.size());
  return held.Releases();
}

TEST(HeldNotes, ReleasesWhatIsStillDownAndTheSustainPedal) {
  struct Case {
    const char* what;
    std::vector<Message> played;
    std::vector<Message> released;
  };
  // The low four bits of a status byte are the channel, so a note begun with 0x9F has to be
  // released with 0x8F.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"a held note", {{0x90, 69, 100}}, {{0x80, 69, 0}}},
      {"a note let go", {{0x90, 69, 100}, {0x80, 69, 64}}, {}},
      {"let go by velocity 0", {{0x91, 69, 100}, {0x91, 69, 0}}, {}},
      {"keys of both halves, two channels", {{0x90, 0, 1}, {0x90, 127, 1}, {0x9F, 64, 1}},
       {{0x80, 0, 0}, {0x80, 127, 0}, {0x8F, 64, 0}}},
      {"the pedal after its note went up", {{0xB2, 64, 127}, {0x92, 60, 90}, {0x82, 60, 0}}, {{0xB2, 64, 0}}},
      {"the pedal up again", {{0xB2, 64, 127}, {0xB2, 64, 10}}, {}},
      {"all notes off", {{0x93, 60, 90}, {0x93, 61, 90}, {0xB3, 123, 0}}, {}},
      {"other messages", {{0xE0, 0, 64}, {0xB0, 1, 127}, {0xC0, 5}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(After(c.played), c.released);
  }
}

TEST(HeldNotes, ReleasesOnceAndShortMessagesAreIgnored) {
  vzor::HeldNotes held;
  const uint8_t on[3] = {0x90, 69, 100};
  // The same bytes as below, but a length of 2 cuts off the velocity, so no note is recorded.
  held.Note(on, 2);
  EXPECT_TRUE(held.Releases().empty());
  held.Note(on, 3);
  // Taking the releases also clears them, so the second call finds nothing.
  EXPECT_EQ(held.Releases().size(), 1u);
  EXPECT_TRUE(held.Releases().empty());
}

}  // namespace

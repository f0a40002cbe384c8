/*
 * Checks the report that MidiStack::Probe logs about the system's MIDI support. The probe reads
 * below a given root folder, so a small built tree can show a sequencer that is present and then
 * gone on any machine. A second test probes the real root, where only the presence of the items
 * can be checked.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "midi/midi_stack.h"
#include "midi_test_env.h"

namespace vzor {
namespace {

using LinesMark = testsupport::LogMark;

std::vector<std::string> Report(const std::filesystem::path& root) {
  LinesMark mark;
  MidiStack::Probe(root);
  return mark.Lines("MidiStack: ");
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(MidiStack, FakeTreeWithAndWithoutSequencer) {
  test::PrivateLogFolder();
  testsupport::ScopedEnv env;
  env.Unset("KELVORIN_MIDI_API");
  // Points JACK at a server name not in use, so that a server running on the machine does not
  // answer the probe.
  env.Set("JACK_DEFAULT_SERVER", "kelvorin-test-no-such-server");
  testsupport::TempDir root;
  std::filesystem::create_directories(root / "dev/snd");
  std::filesystem::create_directories(root / "proc/asound");
  // An empty file will do, since the sequencer counts as present when this path opens.
  testsupport::WriteAll(root / "dev/snd/seq", "");
  testsupport::WriteAll(root / "proc/asound/version", "Advanced Linux Sound Architecture Driver Version k6.1.0.\n");
  const std::string seq = (root / "dev/snd/seq").string();

  auto lines = Report(root.path());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("MidiStack: kernel ", 0), 0u);
  EXPECT_TRUE(Has(lines, "MidiStack: ALSA sequencer present (" + seq + " opens)"));
  EXPECT_TRUE(Has(lines, "MidiStack: ALSA driver: Advanced Linux Sound Architecture Driver Version k6.1.0."));
  EXPECT_TRUE(Has(lines, "MidiStack: RtMidi 5.0.0 (APIs: alsa, jack)"));
  EXPECT_TRUE(Has(lines, "MidiStack: no JACK server answers"));
  EXPECT_TRUE(Has(lines, "MidiStack: the link's ports will use ALSA MIDI (ALSA sequencer " + seq + " opens)"));

  // Without the sequencer the choice falls to JACK, although no server answers, and the driver
  // line must vanish along with its version file.
  std::filesystem::remove_all(root / "dev");
  std::filesystem::remove_all(root / "proc");
  lines = Report(root.path());
  EXPECT_TRUE(Has(lines, "MidiStack: ALSA sequencer absent (" + seq + ": No such file or directory)"));
  EXPECT_TRUE(Has(lines, "MidiStack: the link's ports will use JACK MIDI (no ALSA sequencer (" + seq +
                             ": No such file or directory))"));
  for (const auto& l : lines) EXPECT_EQ(l.find("ALSA driver"), std::string::npos) << l;

  // The choice was JACK already; what changes is the reason in brackets, which must now name the
  // variable.
  env.Set("KELVORIN_MIDI_API", "jack");
  lines = Report(root.path());
  EXPECT_TRUE(Has(lines, "MidiStack: the link's ports will use JACK MIDI (KELVORIN_MIDI_API=jack)"));
}

TEST(MidiStack, RealSystemReportsEveryItem) {
  test::PrivateLogFolder();
  const auto lines = Report("/");
  ASSERT_GE(lines.size(), 5u);
  int found = 0;
  // The rest of each line depends on the machine, so only its start is compared.
  for (const char* start : {"MidiStack: kernel ", "MidiStack: ALSA sequencer ", "MidiStack: RtMidi ",
                            "MidiStack: the link's ports will use "}) {
    for (const auto& l : lines) found += l.rfind(start, 0) == 0;
  }
  EXPECT_EQ(found, 4);
}

}  // namespace
}  // namespace vzor

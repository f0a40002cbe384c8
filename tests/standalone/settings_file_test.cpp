/*
 * Checks how the host's settings record is read from and written to its INI file, from whole files
 * on disk down to single values. The folder tests run against a temporary home and cover a first
 * start, damaged content and a target that cannot be written. The text tests need no files: Read
 * parses a string into a fresh record, WriteSettingsText merges a record into an earlier text, and
 * many cases read the result back to compare.
 */
#include "standalone/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "standalone/ini_text.h"
#include "standalone/program/app_host.h"
#include "support/temp_env.h"

namespace {

using vzor::HostSettings;

// The exact text of a default record, with the order of sections and keys. Files are compared with
// it whole, so a new key or a changed default has to be entered here too.
const char* const kFirstFile =
    "[audio]\ndriver=0\nindev=Default Device\noutdev=Default Device\nin1=1\nin2=2\nout1=1\nout2=2\n"
    "buffer=512\nsr=44100\n\n[midi]\nindev=off\noutdev=off\ninchan=0\noutchan=0\n";

HostSettings Read(const std::string& text) {
  HostSettings s;
  vzor::ReadSettingsText(text, s);
  return s;
}

// The process's log is opened once; every test of this file logs there.
const testsupport::TempDir& LogFolder() {
  // A function-local static, so one folder serves the whole process and a log opened by an earlier
  // test is still found there.
  static const testsupport::TempDir folder;
  return folder;
}

std::string LogText() { return testsupport::ReadAll(LogFolder() / "kelvorin.log"); }

class SettingsFolder : public ::testing::Test {
 protected:
  // With XDG_CONFIG_HOME unset the settings path has to fall back to .config under HOME, which is
  // what File expects.
  void SetUp() override {
    env_.Set("HOME", (dir_ / "home").string());
    env_.Unset("XDG_CONFIG_HOME");
    env_.Set("XDG_DATA_HOME", (dir_ / "data").string());
    env_.Set("TMPDIR", LogFolder().path().string());
  }
  std::filesystem::path File() const { return dir_ / "home/.config/Kelvorin/settings.ini"; }
  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
};

// Not even the home folder exists yet, so Init has to make the whole path before it can write.
TEST_F(SettingsFolder, FirstStartWithoutConfigFolderWritesTheDefaults) {
  auto host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  EXPECT_EQ(host->SettingsPath(), File());
  EXPECT_EQ(testsupport::ReadAll(File()), kFirstFile);
  EXPECT_EQ(host->Settings(), HostSettings{});
}

TEST_F(SettingsFolder, DamagedFilesGiveDefaultsAndALogLineAndTheProgramRuns) {
  struct Case {
    const char* name;
    std::string content;
  };
  std::string noise;
  // Repeatable noise: 7919 is odd, so each run of 256 bytes holds every byte value once, NUL
  // included. It begins 13, 252.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) & 0xFF);
  // The 10 MB case opens with a valid sr=48000, yet the record must stay at its defaults: such a
  // file is refused whole and not read in part.
  for (const Case& c : {Case{"binary noise", noise}, Case{"NUL bytes", std::string(2048, '\0')},
                        Case{"10 MB", "[audio]\nsr=48000\n" + std::string(10 << 20, 'x')}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(File().parent_path());
    testsupport::WriteAll(File(), c.content);
    HostSettings s;
    EXPECT_FALSE(vzor::ReadSettingsFile(File(), s));
    EXPECT_EQ(s, HostSettings{});
    // The save afterwards writes a clean file in its place.
    EXPECT_TRUE(vzor::WriteSettingsFile(File(), s));
    EXPECT_EQ(testsupport::ReadAll(File()), kFirstFile);
  }
  // A folder where the file should be: nothing read, the save fails and is
  // logged, the folder stays.
  std::filesystem::remove(File());
  // The file of the last case has to be removed first, because a folder cannot be made where a
  // file stands. The inner folder shows afterwards that the failed save left everything in place.
  std::filesystem::create_directories(File() / "sub");
  auto host = IPlugAPPHost::Create();
  EXPECT_TRUE(host->Init());
  EXPECT_EQ(host->Settings(), HostSettings{});
  EXPECT_TRUE(std::filesystem::is_directory(File() / "sub"));
  const std::string log = LogText();
  // The log is shared by the tests of this process, so lines are searched for and not compared
  // whole. The path lies in this test's own folder, which ties the first line to it.
  EXPECT_NE(log.find("Settings: " + File().string() + " is not a file"), std::string::npos) << log;
  EXPECT_NE(log.find("Settings: save failed ("), std::string::npos) << log;
}

TEST_F(SettingsFolder, ReadOnlyFolderKeepsTheDefaults) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  std::filesystem::create_directories(File().parent_path());
  // Read and search without write, so no file can be created in the folder.
  chmod(File().parent_path().c_str(), 0500);
  HostSettings s;
  EXPECT_FALSE(vzor::WriteSettingsFile(File(), s));
  // Write permission has to come back, or the temporary folder's content could not be deleted.
  chmod(File().parent_path().c_str(), 0700);
}

// Two sets of defaults exist. A record nobody has read into holds "Default Device" and "off", but
// a key missing from a text that is read gives "Built-in Input" or "no input".
TEST(SettingsText, KeysMissingFromTheFileTakeTheFilesDefaults) {
  const HostSettings s = Read("[audio]\nsr=48000\n");
  EXPECT_EQ(s.sampleRate, 48000u);
  EXPECT_EQ(s.audioInputDevice, "Built-in Input");
  EXPECT_EQ(s.audioOutputDevice, "Built-in Output");
  EXPECT_EQ(s.midiInput, "no input");
  EXPECT_EQ(s.midiOutput, "no output");
  EXPECT_EQ(s.midiInputChannel, 0u);
  EXPECT_EQ(s.midiOutputChannel, 0u);
  // ... and are written back.
  const std::string written = vzor::WriteSettingsText(s, "[audio]\nsr=48000\n");
  EXPECT_NE(written.find("[midi]\nindev=no input\noutdev=no output\ninchan=0\noutchan=0\n"), std::string::npos)
      << written;
}

TEST(SettingsText, NumbersAsThePrivateProfileReaderReadsThem) {
  struct Case {
    const char* value;
    uint32_t expected;
  };
  // Leading spaces are skipped and digits are read up to the first other character, so "12abc" is
  // 12. No digits or a minus sign gives 0, and anything above 4294967295 stays at that value
  // instead of wrapping round.
  for (const Case c : {Case{"512", 512}, Case{"  96000", 96000}, Case{"12abc", 12}, Case{"abc", 0}, Case{"", 0},
                       Case{"-5", 0}, Case{"4294967295", 4294967295u}, Case{"4294967296", 4294967295u},
                       Case{"99999999999999999999999", 4294967295u}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(vzor::IniNumber(c.value), c.expected);
  }
  // A quoted value loses its quotes.
  EXPECT_EQ(Read("[audio]\nbuffer=\"256\"\n").bufferSize, 256u);
}

TEST(SettingsText, NumbersOutOfRangeAreClampedAndWrittenBackAsInForce) {
  struct Case {
    const char* line;
    // A pointer to the member under test, so that one loop can check different fields.
    uint32_t HostSettings::*field;
    uint32_t expected;
  };
  // Values are parsed first and limited afterwards: "12abc" becomes 12 and then the smallest
  // buffer, 32. Zero is special for the rate, where sr=0 gives the default 44100 while sr=1000 is
  // raised to 8000. Likewise out2=abc reads as 0 and gives the default 2, not the lowest channel
  // 1.
  for (const Case c : {Case{"[audio]\nin2=4294967295\n", &HostSettings::inputChannelRight, 256},
                       Case{"[audio]\nin1=0\n", &HostSettings::inputChannelLeft, 1},
                       Case{"[audio]\nout1=300\n", &HostSettings::outputChannelLeft, 256},
                       Case{"[audio]\nout2=abc\n", &HostSettings::outputChannelRight, 2},
                       Case{"[audio]\nbuffer=4294967295\n", &HostSettings::bufferSize, 8192},
                       Case{"[audio]\nbuffer=12abc\n", &HostSettings::bufferSize, 32},
                       Case{"[audio]\nsr=0\n", &HostSettings::sampleRate, 44100},
                       Case{"[audio]\nsr=1000\n", &HostSettings::sampleRate, 8000},
                       Case{"[audio]\nsr=4000000000\n", &HostSettings::sampleRate, 768000},
                       Case{"[audio]\nsr=48000\n", &HostSettings::sampleRate, 48000},
                       Case{"[midi]\ninchan=4294967295\n", &HostSettings::midiInputChannel, 16},
                       Case{"[midi]\noutchan=16\n", &HostSettings::midiOutputChannel, 16},
                       // A driver type out of range is no nearer choice: the default.
                       Case{"[audio]\ndriver=7\n", &HostSettings::driverType, 0},
                       Case{"[audio]\ndriver=1\n", &HostSettings::driverType, 1}}) {
    SCOPED_TRACE(c.line);
    const HostSettings s = Read(c.line);
    EXPECT_EQ(s.*c.field, c.expected);
    // Writing over the original line must replace the bad value with the limited one, or the next
    // read would not give the same record.
    EXPECT_EQ(Read(vzor::WriteSettingsText(s, c.line)), s);
  }
  const HostSettings damaged = Read("[audio]\nin2=4294967295\nbuffer=4294967295\n[midi]\ninchan=4294967295\n");
  const std::string written = vzor::WriteSettingsText(damaged, "");
  EXPECT_NE(written.find("in2=256\n"), std::string::npos) << written;
  EXPECT_NE(written.find("buffer=8192\n"), std::string::npos) << written;
  EXPECT_NE(written.find("inchan=16\n"), std::string::npos) << written;
}

TEST(SettingsText, TextsAreKeptWholeUpToTheLimitAndCutOnCharacters) {
  // A list of merged MIDI inputs longer than 99 bytes stays whole.
  std::string ports;
  for (int i = 0; i < 6; ++i) ports += (i ? "\t" : "") + std::string("Port number ") + std::to_string(i) + " x";
  std::string longText(150, 'p');
  EXPECT_EQ(Read("[midi]\nindev=" + longText + "\n").midiInput, longText);
  EXPECT_EQ(Read("[midi]\nindev=" + ports + "\n").midiInput, ports);

  // Beyond the limit: cut, and never inside a character ("é" is 2 bytes
  // straddling the limit).
  const std::string over(vzor::kSettingsTextMaxBytes + 50, 'a');
  EXPECT_EQ(Read("[midi]\nindev=" + over + "\n").midiInput.size(), vzor::kSettingsTextMaxBytes);
  // The two-byte character begins at the last byte allowed, so only half of it would fit. It is
  // dropped whole, which leaves one byte less than the limit.
  const std::string straddle = std::string(vzor::kSettingsTextMaxBytes - 1, 'a') + "\xC3\xA9" + "tail";
  EXPECT_EQ(Read("[midi]\nindev=" + straddle + "\n").midiInput, std::string(vzor::kSettingsTextMaxBytes - 1, 'a'));
  // The text is 5 bytes long. A limit of 4 would keep two of the euro sign's three bytes, so the
  // cut moves back to 2; a limit of 5 keeps it all.
  EXPECT_EQ(vzor::CutUtf8("ab\xE2\x82\xAC", 4), "ab");  // the euro sign is 3 bytes
  EXPECT_EQ(vzor::CutUtf8("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
}

TEST(SettingsText, ToleratesTheFormsOfHandWrittenFiles) {
  // Covers a byte order mark, CRLF line ends, section and key names in other case, spaces around
  // names and values, and both kinds of quotes. Spaces inside quotes are part of the value.
  const HostSettings s = Read(
      "\xEF\xBB\xBF; comment\r\n[ AUDIO ]\r\n  SR = 48000 \r\nsr=22050\r\nInDev = \"USB Audio  \"\r\n"
      "outdev='Speakers'\r\n[Midi]\r\nindev=\r\n");
  EXPECT_EQ(s.sampleRate, 48000u);  // the first of duplicate keys
  EXPECT_EQ(s.audioInputDevice, "USB Audio  ");
  EXPECT_EQ(s.audioOutputDevice, "Speakers");
  // Unlike a missing key, which would give "no input".
  EXPECT_EQ(s.midiInput, "");  // an empty value is an empty text
}

TEST(SettingsText, ForeignLinesSurviveASaveAndOursComeFirstInOrder) {
  const std::string before = "; mine\n[extra]\nkey=value\n\n[audio]\nsr=48000\nmine=1\n";
  HostSettings s = Read(before);
  s.midiOutput = "Synth";
  const std::string after = vzor::WriteSettingsText(s, before);
  // The leading comment stays on top, and mine=1 stays in its section after the known keys. The
  // section [extra] stood first but moves behind [audio] and [midi].
  EXPECT_EQ(after,
            "; mine\n[audio]\ndriver=0\nindev=Built-in Input\noutdev=Built-in Output\nin1=1\nin2=2\nout1=1\nout2=2\n"
            "buffer=512\nsr=48000\nmine=1\n\n[midi]\nindev=no input\noutdev=Synth\ninchan=0\noutchan=0\n\n"
            "[extra]\nkey=value\n");
  EXPECT_EQ(Read(after), s);
}

// The numbers at the top of their ranges (768000, 8192, 256, 16) must pass the limits unchanged.
// The texts try tabs, non-ASCII bytes and an empty name, which has to be written as an empty
// value: a key left out would read back as "Built-in Output".
TEST(SettingsText, WriteThenReadGivesTheSameRecord) {
  HostSettings s;
  s.audioInputDevice = "hw:1 Line \xE6\x97\xA5";
  s.audioOutputDevice = "";
  s.midiInput = "A\tB\tC";
  s.midiOutput = "off";
  s.driverType = 1;
  s.sampleRate = 768000;
  s.bufferSize = 8192;
  s.midiInputChannel = 16;
  s.midiOutputChannel = 3;
  s.inputChannelLeft = 7, s.inputChannelRight = 256, s.outputChannelLeft = 9, s.outputChannelRight = 10;
  EXPECT_EQ(Read(vzor::WriteSettingsText(s, "")), s);
}

// Each group comparison must ignore the other group's fields, while == covers both.
TEST(SettingsRecord, ComparisonsByGroup) {
  HostSettings a, b;
  b.midiOutput = "Synth";
  EXPECT_TRUE(vzor::AudioSettingsEqual(a, b));
  EXPECT_FALSE(vzor::MidiSettingsEqual(a, b));
  EXPECT_FALSE(a == b);
  HostSettings c;
  c.outputChannelRight = 4;
  EXPECT_FALSE(vzor::AudioSettingsEqual(a, c));
  EXPECT_TRUE(vzor::MidiSettingsEqual(a, c));
  // Starts again from a, so that the MIDI channel is the only difference.
  c = a;
  c.midiInputChannel = 1;
  EXPECT_TRUE(vzor::AudioSettingsEqual(a, c));
  EXPECT_FALSE(vzor::MidiSettingsEqual(a, c));
}

}  // namespace

/*
 * Runs DummyPlug inside a headless host and checks the editor link in both directions. Calls from
 * the plug-in come out as recorded script text, while JSON posted as if by the page turns into
 * parameter changes, host reports, tagged messages or waiting MIDI. A test acts first and then
 * reads the host's recordings and the plug-in's public vectors; effects that are held back appear
 * after Idle or Process. Further tests cover base64, editor size, saved parameter state, host
 * names and the rule that editor calls stay on one thread.
 */
#include "kit/editor_delegate.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dummy_plug.h"
#include "kit/base64.h"
#include "kit/headless_host.h"

namespace {

using kit::HeadlessHost;
using kit_test::DummyPlug;

HeadlessHost::Factory Dummy() {
  return [](const kit::InstanceInfo& info) { return std::make_unique<DummyPlug>(info); };
}

// The raw strings cover each padding length, and the last one holds a NUL, so it needs an explicit
// length to be built whole.
TEST(Base64, EncodesAndDecodesStrictly) {
  const struct {
    std::string raw, text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="}};
  for (const auto& c : cases) {
    EXPECT_EQ(kit::Base64Encode(c.raw.data(), c.raw.size()), c.text);
    std::vector<uint8_t> out;
    ASSERT_TRUE(kit::Base64Decode(c.text, out)) << c.text;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.raw);
  }
  // In order: a length that is not a multiple of four, data after the padding, too much padding, a
  // character outside the alphabet, padding at the front and padding in the middle.
  for (const char* bad : {"Zg=", "Zg==Zg==", "Z===", "Zm9v!A==", "=Zm9", "Zm=v"}) {
    // The output starts with one byte so that the check below shows a failed decode empties it.
    std::vector<uint8_t> out{1};
    EXPECT_FALSE(kit::Base64Decode(bad, out)) << bad;
    EXPECT_TRUE(out.empty());
  }
}

TEST(EditorScripts, CallsCarryTheirValuesAndCounts) {
  HeadlessHost host(Dummy());
  auto& plug = host.PlugAs<DummyPlug>();
  // With false the page's load step is left out, so the script list starts empty and holds just
  // what the test sends.
  host.OpenEditor(false);
  // The last argument tells whether the value is already normalized. Here it is not, so 2 in the
  // range 0..3 goes out as 2 / 3 = 0.666667.
  plug.SendParameterValueFromDelegate(1, 2.0, false);  // plain 2 of 0..3
  plug.SendParameterValueFromDelegate(0, 0.25, true);
  plug.SendParameterValueFromDelegate(7, 0.25, true);  // no such parameter
  plug.SendControlValueFromDelegate(0, -60.0);
  // An empty payload gives a count of 0 and an empty text, while the four bytes sent next give
  // eight base64 characters and a count of 9.
  plug.SendArbitraryMsgFromDelegate(217, 0, nullptr);
  const uint8_t four[4] = {0, 0, 0, 0};
  plug.SendArbitraryMsgFromDelegate(203, 4, four);
  EXPECT_EQ(host.Scripts(), (std::vector<std::string>{"SPVFD(1, 0.666667)", "SPVFD(0, 0.250000)",
                                                     "SCVFD(0, -60.000000)", "SAMFD(217, 0, '')",
                                                     "SAMFD(203, 9, 'AAAAAA==')"}));
}

TEST(EditorScripts, TheKitsFormDropsScriptsOverTheLimit) {
  HeadlessHost host(Dummy());
  auto& plug = host.PlugAs<DummyPlug>();
  host.OpenEditor(false);
  plug.SetMaxJSStringLength(40);
  const std::string big(30, 'x');  // 40 base64 characters: over the limit with the call around them
  // The script is discarded whole rather than cut short, since a truncated call would not be valid
  // JavaScript; the drop shows up in a counter.
  plug.SendArbitraryMsgFromDelegate(204, static_cast<int>(big.size()), big.data());
  EXPECT_TRUE(host.Scripts().empty());
  EXPECT_EQ(plug.DroppedScripts(), 1u);
  plug.EvaluateJavaScript(kit::EditorDelegate::MakeArbitraryMsgScript(204, 30, big.data()));
  EXPECT_EQ(host.Scripts().size(), 1u);  // direct evaluation knows no limit
}

TEST(EditorMessages, ParameterGesturesTakeTheKitsPath) {
  HeadlessHost host(Dummy());
  auto& plug = host.PlugAs<DummyPlug>();
  host.PostFromPage(R"({"msg":"BPCFUI","paramIdx":1})");
  host.PostFromPage(R"({"msg":"SPVFUI","paramIdx":1,"value":0.5})");
  host.PostFromPage(R"({"msg":"EPCFUI","paramIdx":1})");
  // The page's 0.5 means 1.5 on the 0..3 range and is rounded to 2. The host is then told 2 / 3,
  // the value actually stored, not the 0.5 that was posted.
  EXPECT_EQ(plug.GetParam(1)->Value(), 2.0);
  ASSERT_EQ(host.ParamReports().size(), 3u);
  EXPECT_EQ(host.ParamReports()[0].kind, HeadlessHost::ParamReport::kBegin);
  EXPECT_EQ(host.ParamReports()[1].kind, HeadlessHost::ParamReport::kValue);
  EXPECT_DOUBLE_EQ(host.ParamReports()[1].normalized, 2.0 / 3.0);
  EXPECT_EQ(host.ParamReports()[2].kind, HeadlessHost::ParamReport::kEnd);
  ASSERT_EQ(plug.changes.size(), 1u);
  EXPECT_EQ(plug.changes[0].source, kit::kUI);
  // An edit from the page announces itself to both callbacks at once, unlike a host change, whose
  // UI callback waits for the idle tick.
  ASSERT_EQ(plug.uiChanges.size(), 1u);
  EXPECT_EQ(plug.uiChanges[0].idx, 1);
  EXPECT_EQ(plug.uiChanges[0].source, kit::kUI);
}

// Every edit reaches the host inside one begin and one end, whoever set it.
TEST(EditorMessages, GesturesFrameEveryEditTheHostSees) {
  using R = HeadlessHost::ParamReport;
  // Turns the reports into one letter each, so that the order and number of begins, values and
  // ends can be compared as a short string.
  const auto kinds = [](const HeadlessHost& host) {
    std::string out;
    for (const auto& r : host.ParamReports()) out += r.kind == R::kBegin ? 'B' : r.kind == R::kEnd ? 'E' : 'v';
    return out;
  };
  const struct {
    const char* name;
    std::function<void(HeadlessHost&, DummyPlug&)> act;
    const char* expected;
  } cases[] = {
      {"page gesture",
       [](HeadlessHost& h, DummyPlug&) {
         h.PostFromPage(R"({"msg":"BPCFUI","paramIdx":1})");
         for (int i = 0; i < 3; ++i) h.PostFromPage(R"({"msg":"SPVFUI","paramIdx":1,"value":0.5})");
         h.PostFromPage(R"({"msg":"EPCFUI","paramIdx":1})");
       },
       "BvvvE"},
      {"set alone", [](HeadlessHost&, DummyPlug& p) { p.SetParameterValue(1, 0.5); }, "BvE"},
      {"set inside the page's gesture",
       [](HeadlessHost& h, DummyPlug& p) {
         // The page's begin is still open, so the two calls below add values without a begin or
         // end of their own. No end is expected because the page has not sent one.
         h.PostFromPage(R"({"msg":"BPCFUI","paramIdx":1})");
         p.SetParameterValue(1, 0.5);
         p.InformHostOfParamChange(1, 0.5);
       },
       "Bvv"},
      {"end alone", [](HeadlessHost& h, DummyPlug&) { h.PostFromPage(R"({"msg":"EPCFUI","paramIdx":1})"); }, ""},
      {"second begin",
       [](HeadlessHost& h, DummyPlug&) {
         h.PostFromPage(R"({"msg":"BPCFUI","paramIdx":1})");
         // A repeated begin and a repeated end are both swallowed, so the host sees one balanced
         // pair.
         h.PostFromPage(R"({"msg":"BPCFUI","paramIdx":1})");
         h.PostFromPage(R"({"msg":"EPCFUI","paramIdx":1})");
         h.PostFromPage(R"({"msg":"EPCFUI","paramIdx":1})");
       },
       "BE"},
      {"editor closed inside a gesture",
       [](HeadlessHost& h, DummyPlug& p) {
         h.PostFromPage(R"({"msg":"BPCFUI","paramIdx":1})");
         // Closing has to end the open gesture, because the page that would have sent the end is
         // gone and the host would be left waiting.
         h.CloseEditor();
         EXPECT_FALSE(p.GestureOpen(1));
       },
       "BE"},
  };
  for (const auto& c : cases) {
    // Each case gets a new host, so neither an open gesture nor earlier reports can leak into the
    // next one.
    HeadlessHost host(Dummy());
    host.OpenEditor(false);
    c.act(host, host.PlugAs<DummyPlug>());
    EXPECT_EQ(kinds(host), c.expected) << c.name;
  }
}

TEST(EditorMessages, MalformedMessagesChangeNothing) {
  HeadlessHost host(Dummy());
  auto& plug = host.PlugAs<DummyPlug>();
  const char* bad[] = {
      "", "not json", "[1,2]", R"({"msg":5})", R"({"value":0.5})",
      R"({"msg":"SPVFUI","paramIdx":3,"value":0.5})",       // no such parameter
      R"({"msg":"SPVFUI","paramIdx":-1,"value":0.5})",
      R"({"msg":"SPVFUI","paramIdx":"1","value":0.5})",    // wrong types
      R"({"msg":"SPVFUI","paramIdx":1,"value":"0.5"})",
      R"({"msg":"SPVFUI","paramIdx":1.5,"value":0.5})",
      R"({"msg":"SPVFUI","paramIdx":1,"value":1e999})",    // not finite
      R"({"msg":"SAMFUI","msgTag":202,"ctrlTag":-1,"data":"***"})",
      R"({"msg":"SAMFUI","msgTag":99999999999,"data":""})",
      R"({"msg":"SAMFUI","msgTag":18446744073709551615,"data":""})",  // would wrap to -1
      R"({"msg":"SAMFUI","msgTag":202,"data":7})",
      R"({"msg":"SMMFUI","statusByte":224,"dataByte1":200,"dataByte2":64})",
      R"({"msg":"SMMFUI","statusByte":12,"dataByte1":0,"dataByte2":64})",
      R"({"msg":"SKPFUI","utf8":"a"})",                     // no keyCode
      R"({"msg":"BPCFUI","paramIdx":44})",
  };
  // All the messages go to one host, and the checks below look for any trace left by the whole
  // list.
  for (const char* text : bad) host.PostFromPage(text);
  // 1.0 is the parameter's default, so an accepted 0.5 would show up here as 2.0.
  EXPECT_EQ(plug.GetParam(1)->Value(), 1.0);
  EXPECT_TRUE(plug.changes.empty());
  EXPECT_TRUE(plug.messages.empty());
  EXPECT_TRUE(host.ParamReports().empty());
  // The two MIDI messages are refused before queueing: data byte 200 is above 127, and status 12
  // lacks the high bit that a status byte must have.
  EXPECT_EQ(plug.PendingUiMidi(), 0u);
  // A null message has to return without being read; there is no result to check.
  plug.OnMessageFromWebView(nullptr);
}

// Damaged variants of real page messages never throw or crash, and whatever
// they set stays inside the parameter's range.
TEST(EditorMessages, RandomlyDamagedMessagesAreSafe) {
  HeadlessHost host(Dummy());
  auto& plug = host.PlugAs<DummyPlug>();
  const std::string seeds[] = {
      R"({"msg":"SPVFUI","paramIdx":1,"value":0.5})",
      R"({"msg":"SAMFUI","msgTag":202,"ctrlTag":-1,"data":"eyJvcCI6MX0="})",
      R"({"msg":"SMMFUI","statusByte":224,"dataByte1":0,"dataByte2":64})",
      R"({"msg":"SKPFUI","keyCode":65,"utf8":"a","S":false,"C":true,"A":false,"isUp":false})",
      R"({"msg":"BPCFUI","paramIdx":0})",
  };
  // Characters that JSON itself uses keep many damaged texts parseable, so the checks behind the
  // parser are exercised as well.
  const char alphabet[] = "{}[]\":,-+.eE0123456789abcdefnulltrue \\u";
  // A fixed seed makes a failing round repeat on the next run.
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    std::string text = seeds[rng() % std::size(seeds)];
    const int edits = 1 + static_cast<int>(rng() % 4);
    // Erasing can empty the text, and the modulo below would then divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = rng() % text.size();
      switch (rng() % 3) {
        // The size less one leaves out the terminating NUL of the array.
        case 0: text[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        // The count may reach past the end; erase stops at the last character.
        case 1: text.erase(at, 1 + rng() % 3); break;
        default: text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
      }
    }
    ASSERT_NO_THROW(host.PostFromPage(text)) << text;
    for (int i = 0; i < plug.NParams(); ++i) {
      const double v = plug.GetParam(i)->Value();
      // Written as two positive comparisons so that a NaN fails the test too.
      ASSERT_TRUE(v >= plug.GetParam(i)->GetMin() && v <= plug.GetParam(i)->GetMax()) << text;
    }
    // Processing an empty block lets the audio side take the waiting MIDI, so it does not pile up
    // over the rounds.
    if (plug.PendingUiMidi() > 200) host.Process(0);
  }
}

TEST(EditorMessages, TaggedMessagesAreDecoded) {
  HeadlessHost host(Dummy());
  auto& plug = host.PlugAs<DummyPlug>();
  host.PostFromPage(R"({"msg":"SAMFUI","msgTag":100,"ctrlTag":-1,"data":"AAQAAKACAAA="})");
  host.PostFromPage(R"({"msg":"SAMFUI","msgTag":222,"ctrlTag":-1,"data":""})");
  // Without ctrlTag and data the message is still delivered, with a control tag of -1.
  host.PostFromPage(R"({"msg":"SAMFUI","msgTag":210})");
  ASSERT_EQ(plug.messages.size(), 3u);
  EXPECT_EQ(plug.messages[0].tag, 100);
  // The explicit length of 8 keeps the NUL bytes in the comparison.
  EXPECT_EQ(plug.messages[0].bytes, std::string("\x00\x04\x00\x00\xa0\x02\x00\x00", 8));
  EXPECT_EQ(plug.messages[1].tag, 222);
  EXPECT_EQ(plug.messages[1].bytes, "");
  EXPECT_EQ(plug.messages[2].ctrl, -1);
}

TEST(EditorMessages, EditorMidiReachesTheAudioSideAtTheNextBlock) {
  HeadlessHost host(Dummy());
  auto& plug = host.PlugAs<DummyPlug>();
  host.Reset(48000, 64);
  // Status 176 is a control change on the first channel; 224 on the next line is a pitch bend,
  // centred by the data bytes 0 and 64.
  host.PostFromPage(R"({"msg":"SMMFUI","statusByte":176,"dataByte1":1,"dataByte2":90})");
  host.PostFromPage(R"({"msg":"SMMFUI","statusByte":224,"dataByte1":0,"dataByte2":64})");
  // Posting just parks the messages; they are handed over by the next Process call.
  EXPECT_EQ(plug.PendingUiMidi(), 2u);
  host.AddMidi(kit::IMidiMsg::NoteOn(0, 60, 1, 5));
  host.Process(64);
  ASSERT_EQ(host.MidiOut().size(), 3u);
  // The editor's messages keep their posting order and come out ahead of the host's note at offset
  // 5.
  EXPECT_EQ(host.MidiOut()[0].mStatus, 176);
  EXPECT_EQ(host.MidiOut()[0].mData2, 90);
  EXPECT_EQ(host.MidiOut()[1].mStatus, 224);
  EXPECT_EQ(host.MidiOut()[2].mOffset, 5);
}

TEST(EditorParams, HostChangesReachTheEditorAtTheNextIdleTick) {
  HeadlessHost host(Dummy());
  auto& plug = host.PlugAs<DummyPlug>();
  host.OpenEditor(false);
  plug.SetParameterValueFromHost(0, 1.0);
  plug.SetParameterValueFromHost(0, 0.5);  // coalesced: one announcement
  // The parameter callback runs for each host call at once; the UI callback and the script wait
  // for the idle tick and cover both calls.
  ASSERT_EQ(plug.changes.size(), 2u);
  EXPECT_EQ(plug.changes[0].source, kit::kHost);
  EXPECT_TRUE(plug.uiChanges.empty());
  // Half of the 42 dB range above -30 is -9.
  EXPECT_EQ(plug.GetParam(0)->Value(), -9.0);
  host.ClearRecordings();
  host.Idle();
  ASSERT_EQ(plug.uiChanges.size(), 1u);
  EXPECT_EQ(plug.uiChanges[0].source, kit::kHost);
  // Just the first script is compared, because DummyPlug's own idle work sends more after it.
  EXPECT_EQ(host.Scripts().at(0), "SPVFD(0, 0.500000)");
  // A NaN is refused before anything is stored, so neither the value nor the number of
  // announcements moves.
  plug.SetParameterValueFromHost(0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(plug.GetParam(0)->Value(), -9.0);
  EXPECT_EQ(plug.changes.size(), 2u);
}

TEST(EditorParams, TheHostCanBeToldOfAValueThePlugInStoredItself) {
  HeadlessHost host(Dummy());
  auto& plug = host.PlugAs<DummyPlug>();
  // Setting the parameter object directly runs no callback and tells the host nothing, which is
  // why the next call is needed.
  plug.GetParam(2)->Set(5);  // as a controller on the audio thread would
  plug.InformHostOfParamChange(2, plug.GetParam(2)->GetNormalized());
  plug.InformHostOfParamChange(3, 0.5);  // no such parameter
  plug.InformHostOfParamChange(2, std::numeric_limits<double>::quiet_NaN());
  // Inside a begin and an end of its own, as a host expects every edit.
  ASSERT_EQ(host.ParamReports().size(), 3u);
  EXPECT_EQ(host.ParamReports()[0].kind, HeadlessHost::ParamReport::kBegin);
  EXPECT_EQ(host.ParamReports()[1].kind, HeadlessHost::ParamReport::kValue);
  EXPECT_EQ(host.ParamReports()[1].paramIdx, 2);
  // The range starts at -1 and spans 128, so 5 is 6 / 128 of the way up.
  EXPECT_DOUBLE_EQ(host.ParamReports()[1].normalized, 6.0 / 128.0);
  EXPECT_EQ(host.ParamReports()[2].kind, HeadlessHost::ParamReport::kEnd);
  EXPECT_TRUE(plug.changes.empty());  // nothing set again
}

TEST(EditorSize, LimitsAndHostRequests) {
  HeadlessHost host(Dummy());
  auto& plug = host.PlugAs<DummyPlug>();
  EXPECT_EQ(plug.GetEditorWidth(), 1420);
  EXPECT_EQ(plug.GetEditorHeight(), 900);
  int w = 500, h = 300;
  // False means the size had to be changed. Both arguments are corrected in place, here up to the
  // minimum.
  EXPECT_FALSE(plug.ConstrainEditorResize(w, h));
  EXPECT_EQ(w, 1020);
  EXPECT_EQ(h, 620);
  w = 1500, h = 1000;
  EXPECT_TRUE(plug.ConstrainEditorResize(w, h));
  w = 200000;
  EXPECT_FALSE(plug.ConstrainEditorResize(w, h));
  EXPECT_EQ(w, 100000);
  host.OpenEditor(false);
  // True also asks the host to resize its window. With false, further down, the new size is stored
  // but no request goes out.
  EXPECT_TRUE(plug.EditorResize(1500, 1000, true));
  EXPECT_EQ(host.ResizeRequests(), (std::vector<std::pair<int, int>>{{1500, 1000}}));
  EXPECT_EQ(host.WebRecord().boundsWidth, 1500);
  plug.EditorResize(1600, 1000, false);
  EXPECT_EQ(host.ResizeRequests().size(), 1u);
  EXPECT_EQ(plug.GetEditorWidth(), 1600);
}

TEST(KitState, DefaultStateRoundTripsParameterValues) {
  HeadlessHost a(Dummy()), b(Dummy());
  a.Plug().GetParam(0)->Set(-12.5);
  a.Plug().GetParam(1)->Set(3);
  a.Plug().GetParam(2)->Set(64);
  kit::IByteChunk chunk;
  ASSERT_TRUE(a.Plug().SerializeState(chunk));
  // Three parameters at 8 bytes each, with nothing in front of or between them. Restoring returns
  // the position after the last one.
  EXPECT_EQ(chunk.Size(), 24);
  EXPECT_EQ(b.Plug().UnserializeState(chunk, 0), 24);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.Plug().GetParam(i)->Value(), a.Plug().GetParam(i)->Value());
  auto& plug = b.PlugAs<DummyPlug>();
  ASSERT_EQ(plug.changes.size(), 3u);
  EXPECT_EQ(plug.changes[2].source, kit::kPresetRecall);

  kit::IByteChunk shortChunk;
  // Twenty bytes hold two whole values and half of the third, so the shortage has to be found
  // before the first parameter is set.
  shortChunk.PutBytes(chunk.GetData(), 20);
  HeadlessHost c(Dummy());
  const double before = c.Plug().GetParam(0)->Value();
  EXPECT_EQ(c.Plug().UnserializeState(shortChunk, 0), -1);
  // A chunk that runs out restores nothing and announces nothing: the
  // parameters and the sound stay what they were.
  EXPECT_EQ(c.Plug().GetParam(0)->Value(), before);
  EXPECT_TRUE(c.PlugAs<DummyPlug>().changes.empty());
}

TEST(KitHost, RecognisesHostsByName) {
  HeadlessHost host(Dummy());
  host.Plug().SetHost("Bitwig Studio", 5);
  EXPECT_EQ(host.Plug().GetHost(), kit::kHostBitwig);
  host.Plug().SetHost("Logic", 10);
  EXPECT_EQ(host.Plug().GetHost(), kit::kHostLogic);
  host.Plug().SetHost("standalone", 0x10002);
  EXPECT_EQ(host.Plug().GetHost(), kit::kHostStandalone);
  host.Plug().SetHost("Something", 1);
  EXPECT_EQ(host.Plug().GetHost(), kit::kHostUnknown);
}

}  // namespace

namespace {

// The page, the scripts and the idle tick share state without locks: a call
// from another thread than the plug-in's UI thread is stopped at once.
TEST(UiThreadDeathTest, EditorCallsOffTheUiThreadStopTheProcess) {
#if !defined(NDEBUG) || defined(KELVORIN_ASAN) || defined(KELVORIN_TSAN)
  // The threadsafe style runs the test binary afresh for each death check instead of continuing in
  // a forked copy, which matters once threads are involved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  HeadlessHost host(Dummy());
  auto& plug = host.PlugAs<DummyPlug>();
  host.Idle();  // the headless host's own thread passes
  plug.EvaluateJavaScript("x");
  // Joining at once means the calls never overlap; the check fires on the thread's identity, not
  // on a race.
  const auto offThread = [](const std::function<void()>& f) { std::thread(f).join(); };
  EXPECT_DEATH(offThread([&] { plug.RunIdleTick(); }), "RunIdleTick called off the plug-in's UI thread");
  EXPECT_DEATH(offThread([&] { plug.EvaluateJavaScript("x"); }), "EvaluateJavaScript called off");
  // The message names EvaluateJavaScript because the send call reaches its thread check through
  // that function.
  EXPECT_DEATH(offThread([&] { plug.SendControlValueFromDelegate(0, 0.0); }), "EvaluateJavaScript called off");
  EXPECT_DEATH(offThread([&] { plug.OnMessageFromWebView("{}"); }), "OnMessageFromWebView called off");
  // A host that marks another thread moves the UI thread there.
  std::thread([&] {
    // The mark stays after this thread has ended, so the original thread is refused in the last
    // check.
    plug.MarkUiThread();
    plug.RunIdleTick();
  }).join();
  EXPECT_DEATH(plug.RunIdleTick(), "RunIdleTick called off");
#else
  GTEST_SKIP() << "the check is compiled into Debug and sanitizer builds";
#endif
}

}  // namespace

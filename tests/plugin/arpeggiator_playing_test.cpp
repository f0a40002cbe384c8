// The arpeggiator as the plug-in plays it: on the host's beat grid, stopped
// by all-notes-off, and leaving nothing sounding when it goes away.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plugin/param_ids.h"
#include "plugin_fixture.h"
#include "support/audio_analysis.h"
#include "tools/script_render.h"

namespace vzor {
namespace {

using test::PluginHost;

struct ArpSettings {
    double mode = 0.0;                        // Up
    double rate = 3.0 / 11.0;                 // 1/16
    double gate = (0.5 - 0.05) / 0.95;        // half the step
    double hold = 0.0;
};

void UseArpeggiator(PluginHost& p, const ArpSettings& s) {
    p.SetFromUi(FxTypeParam(0), 12);
    p.SetFromUi(FxValueParam(0, 0), s.mode);
    p.SetFromUi(FxValueParam(0, 1), 0.0);  // one octave
    p.SetFromUi(FxValueParam(0, 2), s.rate);
    p.SetFromUi(FxValueParam(0, 3), s.gate);
    p.SetFromUi(FxValueParam(0, 4), 0.0);  // straight
    p.SetFromUi(FxValueParam(0, 5), s.hold);
    p.Render(9600);  // past the dip of the type change
}

int BusyVoices(PluginHost& p) {
    int busy = 0;
    for (int v = 0; v < p.plug().SingleEngine().voice_count(); ++v) busy += p.plug().SingleEngine().slot(v).Busy();
    return busy;
}

double Peak(const std::vector<double>& x, size_t from) {
    return test::PeakAbs(std::vector<double>(x.begin() + static_cast<std::ptrdiff_t>(from), x.end()));
}

// No note left to the arpeggiator or held in the engine, and the second half
// of the last render silent.
void ExpectNothingSounding(PluginHost& p, const std::vector<double>& last) {
    EXPECT_EQ(p.plug().ArpNoteCount(), 0);
    EXPECT_EQ(BusyVoices(p), 0);
    EXPECT_LT(Peak(last, last.size() / 2), 1e-4);
}

// A key pressed on beat 2 at 120 bpm: the arpeggio's notes at 1/16 with half
// gate sound as notes played at beat 2 and 2.25 (6000 samples on), each 3000
// samples long, would. The key is let go before the third step.
TEST(ArpeggiatorPlaying, NotesLandOnTheHostsBeatGrid) {
    PluginHost arp;
    UseArpeggiator(arp, {});
    PluginHost direct;
    direct.Render(9600);
    for (PluginHost* p : {&arp, &direct}) p->host().SetTransport(120.0, true, 2.0 - 1000.0 / 24000.0);
    // Host blocks of 64 frames, each with the position the host gives it.
    auto play = [](PluginHost& p, const std::vector<kit::IMidiMsg>& messages) {
        std::vector<double> out;
        for (int start = 0; start < 20000; start += 64) {
            for (kit::IMidiMsg m : messages) {
                if (m.mOffset < start || m.mOffset >= start + 64) continue;
                m.mOffset -= start;
                p.host().AddMidi(m);
            }
            const std::vector<double> block = p.Render(64);
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    };
    const std::vector<double> played =
        play(arp, {kit::IMidiMsg::NoteOn(0, 60, 100, 1000), kit::IMidiMsg::NoteOff(0, 60, 0, 8000)});
    const std::vector<double> expected =
        play(direct, {kit::IMidiMsg::NoteOn(0, 60, 100, 1000), kit::IMidiMsg::NoteOff(0, 60, 0, 4000),
                      kit::IMidiMsg::NoteOn(0, 60, 100, 7000), kit::IMidiMsg::NoteOff(0, 60, 0, 10000)});
    EXPECT_GT(test::PeakAbs(expected), 0.1);
    // Where a note starts within the chip's own samples depends on how the
    // render cut its runs, so the two renders differ a little in phase: the
    // onsets (each after the silence the last note's release leaves) and the
    // loudness of every 5 ms are compared.
    for (const size_t from : {size_t{0}, size_t{6000}}) {
        const std::vector<double> a(played.begin() + static_cast<std::ptrdiff_t>(from), played.end());
        const std::vector<double> b(expected.begin() + static_cast<std::ptrdiff_t>(from), expected.end());
        const auto onset = test::FindOnset(b, 1e-3);
        ASSERT_TRUE(onset.has_value()) << from;
        EXPECT_NEAR(static_cast<double>(test::FindOnset(a, 1e-3).value_or(0)), static_cast<double>(*onset), 1.0)
            << "the note after sample " << from;
    }
    const std::vector<double> loud = test::RmsTrack(played, 240, 240);
    const std::vector<double> reference = test::RmsTrack(expected, 240, 240);
    for (size_t k = 0; k < loud.size(); ++k) EXPECT_NEAR(loud[k], reference[k], 0.01) << "window " << k;
    EXPECT_EQ(arp.plug().ArpNoteCount(), 0);
}

// The same through the render tool, as a user would check it: with the
// transport at beat 2 on frame 1000, a key pressed there sounds at once, and
// the next step falls on beat 2.25, 6000 frames later.
TEST(ArpeggiatorPlaying, TheRenderToolHearsTheFirstNoteOnTheBeat) {
    const std::string host = "rate 48000\nblock 64\nlength 0.3s\ntempo 120\ntransport " +
                             std::to_string(2.0 - 1000.0 / 24000.0) + "\n";
    std::string arp = host + "0 param " + std::to_string(FxTypeParam(0)) + " 12\n";
    for (int k = 0; k < 6; ++k) {
        const double value = k == 2 ? 3.0 / 11.0 : k == 3 ? (0.5 - 0.05) / 0.95 : 0.0;
        arp += "0 param " + std::to_string(FxValueParam(0, k)) + " " + std::to_string(value) + "\n";
    }
    const test::RenderedAudio played = test::RenderText(arp + "1000 note_on 1 60 100\n");
    const test::RenderedAudio direct = test::RenderText(host + "1000 note_on 1 60 100\n4000 note_off 1 60\n");
    const test::RenderedAudio second = test::RenderText(host + "7000 note_on 1 60 100\n");
    const auto onset = [](const test::RenderedAudio& a, size_t from) {
        return test::FindOnset(std::vector<double>(a.left.begin() + static_cast<std::ptrdiff_t>(from), a.left.end()),
                               1e-3)
            .value_or(0) + from;
    };
    EXPECT_GT(onset(direct, 0), 1000u);
    EXPECT_EQ(onset(played, 0), onset(direct, 0));
    EXPECT_NEAR(static_cast<double>(onset(played, 6000)), static_cast<double>(onset(second, 0)), 1.0);
}

TEST(ArpeggiatorPlaying, ALatchedArpeggioStopsOnAllNotesOff) {
    PluginHost p;
    ArpSettings s;
    s.hold = 1.0;
    UseArpeggiator(p, s);
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 64, 100, 0));
    p.host().AddMidi(kit::IMidiMsg::NoteOff(0, 64, 0, 100));
    EXPECT_GT(Peak(p.Render(48000), 24000), 0.1);  // still playing, latched
    p.host().AddMidi(kit::IMidiMsg::ControlChange(0, 123, 0, 0));
    ExpectNothingSounding(p, p.Render(48000));
}

// Gate 1 ties every note to the next; with one key the same note repeats,
// its note-off just before its note-on. Bypassing the slot releases what
// it left sounding, though the key is still down.
TEST(ArpeggiatorPlaying, TurningTheArpeggiatorOffReleasesItsNotes) {
    PluginHost p;
    ArpSettings s;
    s.gate = 1.0;
    UseArpeggiator(p, s);
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 60, 100, 0));
    p.Render(30000);
    EXPECT_EQ(p.plug().ArpNoteCount(), 1);
    EXPECT_EQ(BusyVoices(p), 1);  // the repeated note never piles up voices
    p.SetFromUi(FxBypassParam(0), 1);
    ExpectNothingSounding(p, p.Render(24000));
}

// A repeated tied note released with its key: the pattern stops at the next
// step and nothing is left held.
TEST(ArpeggiatorPlaying, ARepeatedNoteIsNeverLeftSounding) {
    PluginHost p;
    ArpSettings s;
    s.gate = 1.0;
    s.rate = 0.0;  // 1/64: many repeats
    UseArpeggiator(p, s);
    p.host().AddMidi(kit::IMidiMsg::NoteOn(3, 67, 90, 10));
    p.host().AddMidi(kit::IMidiMsg::NoteOff(3, 67, 0, 20000));
    p.Render(24000);
    ExpectNothingSounding(p, p.Render(24000));
}

}  // namespace
}  // namespace vzor

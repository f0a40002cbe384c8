// What an instance plays after silence: every stage may skip its work while
// it has nothing to play, but the notes that follow, their tails and the
// silence between must be the samples the full render gives. The hashes
// were taken from the render before any stage skipped anything.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "dsp/effect_type.h"
#include "plugin_fixture.h"

namespace vzor {
namespace {

using test::PluginHost;

struct Hash {
  uint64_t value = 0xCBF29CE484222325ull;
  void Add(const std::vector<double>& samples, int frames) {
    for (int i = 0; i < frames; ++i) {
      uint64_t bits;
      std::memcpy(&bits, &samples[static_cast<size_t>(i)], sizeof bits);
      value = (value ^ bits) * 0x100000001B3ull;
    }
  }
};

// Renders frames and adds both channels to the hash.
void Render(PluginHost& p, Hash& hash, int frames) {
  p.host().Process(frames);
  hash.Add(p.host().Output(0), frames);
  hash.Add(p.host().Output(1), frames);
}

void ChooseEffects(PluginHost& p) {
  using namespace dsp;
  const int types[kFxSlotCount] = {kEffectReverb, kEffectDelay, kEffectPitchChorus, kEffectDigitalChorus, kEffectFlanger};
  for (int slot = 0; slot < kFxSlotCount; ++slot) {
    p.SetFromUi(FxTypeParam(slot), types[slot]);
    for (int v = 0; v < 8; ++v) p.plug().SetParameterValue(FxValueParam(slot, v), 0.5);
  }
}

struct Case {
  const char* name;
  int block;
  std::function<void(PluginHost&)> setUp;        // before the first silence
  std::function<void(PluginHost&)> inSilence;    // after it, before a short silence and the note
  uint64_t expected;
};

TEST(SilenceRender, NotesAfterSilenceAreTheFullRendersSamples) {
  const auto none = [](PluginHost&) {};
  const Case cases[] = {
      {"slots off", 512, none, none, 0x600b122d0b450b69},
      {"slots off, 64-frame blocks", 64, none, none, 0x732623bd4770a419},
      {"Analog Out off", 512, [](PluginHost& p) { p.SetFromUi(kParamAnalogOut, 0); }, none, 0x27020b4ef14f2659},
      {"five effects", 512, ChooseEffects, none, 0x89e8ca51e1606243},
      // The gain ramps while nothing sounds; the note comes before it lands.
      {"volume moved in silence", 512, none, [](PluginHost& p) { p.SetFromUi(kParamMasterVolume, -12); }, 0x4fca754b3d3ee3b5},
      // The type change dips the output: the note comes inside the dip.
      {"effects chosen in silence", 512, none, ChooseEffects, 0xb55d06ca55a86aa7},
  };
  for (const Case& c : cases) {
    PluginHost p(48000.0, c.block);
    c.setUp(p);
    Hash hash;
    Render(p, hash, 8192);
    c.inSilence(p);
    Render(p, hash, 256);
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 60, 100, 0));
    Render(p, hash, 6144);
    p.host().AddMidi(kit::IMidiMsg::NoteOff(0, 60, 0, 0));
    Render(p, hash, 24576);
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 67, 90, 0));
    Render(p, hash, 4096);
    EXPECT_EQ(hash.value, c.expected) << c.name << std::hex << ": 0x" << hash.value;
  }
}

}  // namespace
}  // namespace vzor

// Golden hashes of short register-script renders. The hashes were recorded
// after the measurement tests passed; a change here must be deliberate.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "opz_test_chip.h"
#include "support/fnv1a.h"

namespace {

using opz_test::Operator;
using opz_test::TestChip;

// Runs a script on a fresh chip and hashes every sample of both outputs
// (and, where a script turns capture on, the captured channel outputs).
class Recorder {
 public:
  // Scripts drive this chip directly, but samples reach the hash only through Render and
  // RenderCaptured; rendering on t from a script would advance the chip unhashed.
  TestChip t;
  // The running hash goes back in as the seed, so the final value depends on the samples of all
  // the script's renders and on their order.
  void Render(std::size_t n) {
    auto const both = t.RenderBoth(n);
    // Sticky: one nonzero sample on either output sets it for the rest of the script.
    for (int32_t v : both) heard |= v != 0;
    hash = vzor::test::Fnv1a64(both, hash);
  }
  // Generates one sample per call, since captured_output is read after each generate and a longer
  // one would leave the earlier samples' channel values unread. It doesn't turn capture on; a
  // script calls set_capture(true) first.
  void RenderCaptured(std::size_t n) {
    ymfm::ym2414::output_data frame;
    for (std::size_t i = 0; i < n; ++i) {
      t.chip.generate(&frame, 1);
      // Two chip outputs, then channels 0 to 7 in slots 2 to 9. The order is part of the hash, so
      // moving a slot changes the recorded values.
      int32_t values[10] = {frame.data[0], frame.data[1]};
      for (uint32_t ch = 0; ch < 8; ++ch) values[2 + ch] = t.chip.captured_output(ch);
      for (int32_t v : values) heard |= v != 0;
      hash = vzor::test::Fnv1a64(values, hash);
    }
  }
  uint64_t hash = vzor::test::kFnv1a64Offset;
  // Guards the hash: a silent render would also give a stable value, and the test would go on
  // passing with nothing sounding.
  bool heard = false;
};

// The defaults make a held tone: attack 31, no first decay. Op(m, 127) is the usual way here to
// silence an operator. Fields without a parameter (wave, am, fixed, detune) are set by the scripts
// on the returned value.
Operator Op(uint32_t mul, uint32_t tl, uint32_t ar = 31, uint32_t d1r = 0, uint32_t d1l = 0, uint32_t rr = 7) {
  Operator op;
  op.mul = mul;
  op.tl = tl;
  op.ar = ar;
  op.d1r = d1r;
  op.d1l = d1l;
  op.rr = rr;
  return op;
}

// ops[o] goes to slot o, so the last entry is O4. Pitch and key-on are left to the script, which
// can still write LFO or noise registers before the note starts.
void Voice(TestChip& t, uint32_t ch, uint32_t algorithm, uint32_t feedback, const Operator (&ops)[4], bool out1 = true) {
  t.SetChannel(ch, algorithm, feedback, out1);
  for (uint32_t o = 0; o < 4; ++o) t.SetOperator(ch, o, ops[o]);
}

// One case: the script runs on a fresh Recorder, the name labels a failure or a printed hash, and
// the hash is what the script must leave in the Recorder.
struct Golden {
  const char* name;
  std::function<void(Recorder&)> script;
  uint64_t hash;
};

// Cases share no state, so their order is free. Within a script, changing a register value, a
// render length or the order of writes changes what is hashed, and the hash then has to be
// recorded again.
const Golden kGolden[] = {
    {"algorithm 0 chain with feedback",
     [](Recorder& r) {
       // O1 to O3 hold their levels while O4 alone decays, to decay level 6 at rate 12.
       Voice(r.t, 0, 0, 5, {Op(1, 30), Op(2, 28), Op(3, 25), Op(1, 0, 25, 12, 6)});
       r.t.SetKey(0, 0x4A);
       r.t.KeyOn(0);
       r.Render(3000);
       r.t.KeyOff(0);
       r.Render(1500);
     },
     0x8310ac929f34b6fdull},
    {"algorithms 1..7 on seven channels",
     [](Recorder& r) {
       for (uint32_t a = 1; a < 8; ++a) {
         // Channel, algorithm and feedback are all a. O1's multiple a % 4 runs 1, 2, 3, 0, 1, 2,
         // 3, so channel 4 covers multiple 0.
         Voice(r.t, a, a, a % 8, {Op(a % 4, 24), Op(2, 26), Op(3, 22), Op(1, 6, 28, 10, 4)});
         r.t.SetKey(a, 0x20 + 7 * a, 5 * a);
         r.t.KeyOn(a);
       }
       r.Render(4000);
     },
     0xb8792f6c0dd772e5ull},
    {"eight waveforms",
     [](Recorder& r) {
       for (uint32_t ch = 0; ch < 8; ++ch) {
         Operator carrier = Op(1, 10);
         // Carrier and modulator waves mirror each other: channel 2 has wave 2 in O4 and wave 5 in
         // O1 and O3. Over the eight channels each waveform is used in both roles. O2 at level 127
         // leaves one audible pair of algorithm 4.
         carrier.wave = ch;
         Operator modulator = Op(2, 40);
         modulator.wave = 7 - ch;
         Voice(r.t, ch, 4, 0, {modulator, Op(1, 127), modulator, carrier});
         r.t.SetKey(ch, 0x51 + ch);
         r.t.KeyOn(ch);
       }
       r.Render(2048);
     },
     0x019c1dd7df06baa9ull},
    {"slow attack and decay 2",
     [](Recorder& r) {
       Operator c = Op(1, 0, 14, 9, 5);
       // Past decay level 5 the envelope keeps falling at this second rate instead of holding.
       c.d2r = 6;
       Voice(r.t, 3, 7, 0, {Op(1, 127), Op(1, 127), Op(1, 127), c});
       r.t.SetKey(3, 0x3C);
       r.t.KeyOn(3, opz_test::kO4);
       r.Render(6000);
     },
     0x0b413db9063f22d1ull},
    {"key scaling across octaves",
     [](Recorder& r) {
       for (uint32_t ch = 0; ch < 4; ++ch) {
         Operator c = Op(1, 4, 18, 14, 9, 9);
         c.ks = ch;
         Voice(r.t, ch, 7, 0, {Op(1, 127), Op(1, 127), Op(1, 127), c});
         // Keys 0x12, 0x2E, 0x4A and 0x66: the key scaling rises together with the pitch.
         r.t.SetKey(ch, 0x12 + 0x1C * ch);
         r.t.KeyOn(ch, opz_test::kO4);
       }
       r.Render(3000);
       for (uint32_t ch = 0; ch < 4; ++ch) r.t.KeyOff(ch);
       r.Render(2000);
     },
     0xf827411c39349565ull},
    {"detune 1 and 2",
     [](Recorder& r) {
       for (uint32_t ch = 0; ch < 8; ++ch) {
         Operator c = Op(1 + ch % 3, 8);
         c.dt1 = ch;
         c.dt2 = ch % 4;
         Voice(r.t, ch, 7, 0, {Op(1, 127), Op(1, 127), Op(1, 127), c});
         // The third argument evaluates left to right as (17 * ch) % 64: 0, 17, 34, 51, 4, 21, 38,
         // 55.
         r.t.SetKey(ch, 0x6E, 17 * ch % 64);
         r.t.KeyOn(ch, opz_test::kO4);
       }
       r.Render(3000);
     },
     0x87cfa7f8c407f131ull},
    {"fixed frequency with fine",
     [](Recorder& r) {
       for (uint32_t ch = 0; ch < 4; ++ch) {
         // Multiples 0, 3, 6 and 9. No SetKey follows, because a fixed-frequency operator takes
         // its pitch from its own fields rather than from the channel's key.
         Operator c = Op(3 * ch, 6);
         c.fixed = true;
         c.fine = 5 + ch;
         c.dt1 = ch + 2;
         Voice(r.t, ch, 7, 0, {Op(1, 127), Op(1, 127), Op(1, 127), c});
         r.t.KeyOn(ch, opz_test::kO4);
       }
       r.Render(3000);
     },
     0x861926f99676f525ull},
    {"EG shift and reverb",
     [](Recorder& r) {
       for (uint32_t ch = 0; ch < 4; ++ch) {
         // The sounding operator is O1 because the EG shift acts on slots 0 to 2 and not on O4.
         // Decay level 15 takes the envelope to full attenuation, where shifts 1 to 3 leave a
         // floor that is still heard.
         Operator o1 = Op(1, 0, 31, 20, 15, 11);
         o1.eg_shift = ch;
         o1.reverb = ch + 1;
         Voice(r.t, ch, 7, 0, {o1, Op(1, 127), Op(1, 127), Op(2, 127)});
         r.t.SetKey(ch, 0x44 + ch);
         r.t.KeyOn(ch, opz_test::kO1);
       }
       r.Render(1500);
       for (uint32_t ch = 0; ch < 4; ++ch) r.t.KeyOff(ch);
       r.Render(5000);
     },
     0xf513174253cbe589ull},
    {"LFO 1 saw AM and PM",
     [](Recorder& r) {
       Operator c = Op(1, 0);
       c.am = true;
       Voice(r.t, 0, 7, 0, {Op(1, 127), Op(1, 127), Op(1, 127), c});
       r.t.Write(0x18, 0xE4);
       // Bit 7 of a 0x19 write picks the depth: clear sets LFO 1's AM depth, set its PM depth.
       // Both need a write of their own.
       r.t.Write(0x19, 0x50);
       r.t.Write(0x19, 0x80 | 0x60);
       r.t.Write(0x1B, 0x00);
       r.t.Write(0x38, 0x52);
       r.t.SetKey(0, 0x4A);
       r.t.KeyOn(0, opz_test::kO4);
       r.Render(6000);
     },
     0x83a69cb55378e3f9ull},
    {"LFO 2 triangle PM and square AM on LFO 1",
     [](Recorder& r) {
       Operator c = Op(2, 3);
       c.am = true;
       Voice(r.t, 1, 3, 2, {Op(1, 35), Op(3, 33), Op(1, 30), c});
       r.t.Write(0x16, 0xEA);
       // Bit 7 is set, so this is LFO 2's PM depth; its AM depth is never written here.
       r.t.Write(0x17, 0x80 | 0x7F);
       r.t.Write(0x18, 0xD7);
       r.t.Write(0x19, 0x7F);
       // LFO 1's waveform is in bits 0-1 and LFO 2's in bits 2-3: 0x09 gives square (1) to LFO 1
       // and triangle (2) to LFO 2.
       r.t.Write(0x1B, 0x08 | 0x01);
       r.t.Write(0x39, 0x01);
       // Bit 7 addresses LFO 2's sensitivities: PM 6, AM 0. The write before gave LFO 1 PM 0 and
       // AM 1, so each LFO moves one thing.
       r.t.Write(0x39, 0x80 | 0x60);
       r.t.SetKey(1, 0x3A, 20);
       r.t.KeyOn(1);
       r.Render(6000);
     },
     0x4b096260b2293ca1ull},
    {"LFO noise waveform",
     [](Recorder& r) {
       Operator c = Op(1, 0);
       c.am = true;
       Voice(r.t, 2, 7, 0, {Op(1, 127), Op(1, 127), Op(1, 127), c});
       r.t.Write(0x18, 0xF3);
       r.t.Write(0x19, 0x40);
       r.t.Write(0x19, 0x80 | 0x40);
       r.t.Write(0x1B, 0x03);
       r.t.Write(0x3A, 0x63);
       r.t.SetKey(2, 0x55);
       r.t.KeyOn(2, opz_test::kO4);
       r.Render(5000);
     },
     0x69f84c566cb3c16dull},
    {"LFO sync at key-on",
     [](Recorder& r) {
       Operator c = Op(1, 0);
       c.am = true;
       Voice(r.t, 0, 7, 0, {Op(1, 127), Op(1, 127), Op(1, 127), c});
       r.t.Write(0x18, 0xC8);
       r.t.Write(0x19, 0x7F);
       r.t.Write(0x19, 0xFF);
       // Waveform 2 for LFO 1 plus bit 0x10, which no other script sets.
       r.t.Write(0x1B, 0x12);
       r.t.Write(0x38, 0x71);
       r.t.SetKey(0, 0x4A);
       r.t.KeyOn(0, opz_test::kO4);
       r.Render(1777);
       // Keyed on again with no key-off before it, at a sample count that is no round number.
       r.t.KeyOn(0, opz_test::kO4);
       r.Render(2500);
     },
     0x152e2d42c60e3245ull},
    {"external LFO positions",
     [](Recorder& r) {
       Operator c = Op(1, 0);
       c.am = true;
       Voice(r.t, 0, 7, 0, {Op(1, 127), Op(1, 127), Op(1, 127), c});
       r.t.Write(0x19, 0x60);
       r.t.Write(0x19, 0xE0);
       r.t.Write(0x1B, 0x02);
       r.t.Write(0x38, 0x61);
       r.t.SetKey(0, 0x4A);
       r.t.KeyOn(0, opz_test::kO4);
       // 255 is 15 * 17, so the 16 steps include both ends of the range, AM rising from 0 as PM
       // falls from 255. p must stay wider than 8 bits: a uint8_t would wrap and the loop would
       // not end.
       for (uint32_t p = 0; p < 256; p += 17) {
         r.t.chip.set_lfo_position(0, true, uint8_t(p), uint8_t(255 - p));
         r.Render(200);
       }
     },
     0xc8e8d20888613859ull},
    {"noise channel",
     [](Recorder& r) {
       Voice(r.t, 7, 5, 3, {Op(1, 30), Op(1, 10), Op(2, 12), Op(1, 5, 31, 7, 3, 8)});
       // Bit 7 turns the noise on and the low bits are its frequency. The noise scripts all use
       // channel 7.
       r.t.Write(0x0F, 0x80 | 9);
       r.t.SetKey(7, 0x48);
       r.t.KeyOn(7);
       r.Render(3000);
       r.t.KeyOff(7);
       r.Render(3000);
     },
     0x6e5c8fcc46e4f1d9ull},
    {"retrigger between samples",
     [](Recorder& r) {
       Voice(r.t, 5, 2, 4, {Op(1, 28), Op(2, 30), Op(1, 26), Op(1, 0, 26, 9, 7, 5)});
       r.t.SetKey(5, 0x2D);
       r.t.KeyOn(5);
       r.Render(2000);
       r.t.KeyOff(5);
       // Off and on with no sample rendered between them: the chip has to notice the key-off
       // although no generate saw it.
       r.t.KeyOn(5);
       r.Render(2000);
       r.t.KeyOn(5, opz_test::kO1 | opz_test::kO4);
       r.Render(1000);
     },
     0xbb61b5ab907f3f7dull},
    {"captured channel outputs and output 1 routing",
     [](Recorder& r) {
       for (uint32_t ch = 0; ch < 8; ++ch) {
         Voice(r.t, ch, ch, 1, {Op(2, 40), Op(1, 30), Op(3, 35), Op(1, 2)}, ch % 2 == 0);
         // With ch % 2 choosing output 1 and ch % 3 this register, channels 0 to 3 already cover
         // the four combinations.
         r.t.Write(0x30 + ch, ch % 3 == 0 ? 0 : 1);
         r.t.SetKey(ch, 0x60 - 6 * ch);
         r.t.KeyOn(ch);
       }
       r.t.chip.set_capture(true);
       r.RenderCaptured(2500);
     },
     0x375c9efeba52ffe1ull},
    {"loud full chip into the DAC clamp",
     [](Recorder& r) {
       for (uint32_t ch = 0; ch < 8; ++ch) {
         // Four full-level carriers on each of eight channels at one key. One such carrier per
         // channel is already enough to reach 32767 and -32768.
         Voice(r.t, ch, 7, 0, {Op(1, 0), Op(2, 0), Op(3, 0), Op(1, 0)});
         r.t.SetKey(ch, 0x4A);
         r.t.KeyOn(ch);
       }
       r.Render(2000);
     },
     0x67b41fab8aeb7499ull},
    {"register writes while sounding",
     [](Recorder& r) {
       Voice(r.t, 0, 4, 3, {Op(1, 20), Op(1, 0), Op(2, 22), Op(1, 0)});
       r.t.SetKey(0, 0x40);
       r.t.KeyOn(0);
       for (uint32_t i = 0; i < 20; ++i) {
         r.t.SetKey(0, 0x40 + i, i * 3);
         // Register 0x60 + 24 is O4's total level on channel 0. It steps from 0 to 38 while the
         // key climbs from 0x40 to 0x53, with no key-on in between.
         r.t.Write(0x60 + 24, uint8_t(i * 2));
         r.Render(150);
       }
     },
     0x760b2da4d9e09fadull},
    {"reset in the middle",
     [](Recorder& r) {
       Voice(r.t, 0, 0, 7, {Op(1, 10), Op(1, 10), Op(1, 10), Op(1, 0)});
       r.t.SetKey(0, 0x4A);
       r.t.KeyOn(0);
       r.Render(1000);
       r.t.chip.reset();
       // The samples right after the reset are hashed before anything is written again, so a
       // change in what survives a reset shows up.
       r.Render(100);
       Voice(r.t, 0, 7, 0, {Op(1, 127), Op(1, 127), Op(1, 127), Op(1, 0, 20, 8, 2)});
       r.t.SetKey(0, 0x4A);
       r.t.KeyOn(0, opz_test::kO4);
       r.Render(2000);
     },
     0xebf8dec57256c425ull},
    {"mode register and long idle",
     [](Recorder& r) {
       Voice(r.t, 6, 1, 6, {Op(1, 26), Op(5, 28), Op(1, 20), Op(1, 0, 31, 15, 10, 3)});
       r.t.SetKey(6, 0x33);
       r.t.KeyOn(6);
       // Written after the key-on and before the first sample; no other script touches this
       // register.
       r.t.Write(0x14, 0x3F);
       r.Render(9000);
     },
     0xa96645e797e2bba9ull},
    {"key-on during release restarts a slow attack from the release level",
     [](Recorder& r) {
       Operator c = Op(1, 0, 11, 6, 4, 3);
       Voice(r.t, 2, 4, 3, {Op(2, 26, 13, 5, 3, 4), Op(1, 4, 12, 7, 5, 3), Op(3, 30), c});
       r.t.SetKey(2, 0x47, 9);
       r.t.KeyOn(2);
       r.Render(2500);
       r.t.KeyOff(2);
       // Short enough to catch the release under way, so that the next attack starts from a level
       // between silence and full.
       r.Render(700);
       r.t.KeyOn(2);
       r.Render(3000);
       r.t.KeyOff(2);
       r.Render(90);
       // O2 and O4 are the carriers of algorithm 4, restarted after just 90 samples of release.
       r.t.KeyOn(2, opz_test::kO2 | opz_test::kO4);
       r.Render(2000);
     },
     0x1a10bb07944bd2fdull},
    {"channels leaving and entering the active mask",
     [](Recorder& r) {
       for (uint32_t ch = 0; ch < 4; ++ch) {
         Operator c = Op(1 + ch, 2, 31, 4, 2, 13);
         c.fixed = ch == 3;
         c.fine = 3;
         c.dt1 = ch == 3 ? 2 : 0;
         // Release rates of 12 to 15 let the operators fall quiet within the long render after the
         // key-off.
         Voice(r.t, ch, ch == 0 ? 0 : 7, 2, {Op(1, 20, 31, 0, 0, 14), Op(1, 127, 31, 0, 0, 15), Op(2, 30, 31, 0, 0, 12), c});
         r.t.SetKey(ch, 0x30 + 9 * ch);
         r.t.KeyOn(ch, ch == 0 ? opz_test::kAllOps : opz_test::kO1 | opz_test::kO4);
       }
       r.t.chip.set_capture(true);
       r.RenderCaptured(600);
       for (uint32_t ch = 0; ch < 4; ++ch) r.t.KeyOff(ch);
       // Long enough for every operator to fall quiet and its channel to
       // leave the active set.
       r.Render(14000);
       EXPECT_EQ(r.t.chip.engine().active_channels(), 0u);
       // An EG shift brings channel 1's O1 back without a key-on.
       r.t.Write(TestChip::OpReg(0x120, 1, 0), 0x40);
       r.RenderCaptured(800);
       // One bit per channel: 2 is channel 1 alone.
       EXPECT_EQ(r.t.chip.engine().active_channels(), 2u);
       // A slow attack from the level the idle envelope reached, and the fixed
       // frequency operator's sub-step carried across the idle time.
       Operator slow = Op(1, 0, 9, 3, 2, 6);
       // The operator is replaced while its channel is idle; the key-on below then attacks at rate
       // 9.
       r.t.SetOperator(2, 3, slow);
       r.t.KeyOn(2, opz_test::kO4);
       r.t.KeyOn(3, opz_test::kO4);
       r.Render(3000);
       r.t.KeyOff(2);
       r.t.KeyOff(3);
       r.RenderCaptured(4000);
     },
     0x63be56f952212894ull},
    {"LFO pitch and amplitude modulation on eight channels",
     [](Recorder& r) {
       for (uint32_t ch = 0; ch < 8; ++ch) {
         Operator c = Op(1 + ch % 4, 2);
         c.am = ch % 2 == 0;
         c.dt1 = (3 * ch) % 8;
         c.dt2 = ch % 4;
         Operator m = Op(2, 28 + ch);
         m.am = ch % 3 == 0;
         m.dt2 = (ch + 1) % 4;
         m.fixed = ch == 5;
         Voice(r.t, ch, ch % 8, ch % 8, {m, Op(3, 30), Op(1, 32), c});
         r.t.SetKey(ch, 0x08 + 14 * ch, (11 * ch) % 64);
         // LFO 1 PMS 1..7 and AMS, LFO 2 PMS and AMS through the 0x38 bank.
         r.t.Write(0x38 + ch, uint8_t((ch % 8) << 4 | (ch % 4)));
         // For channel 5, LFO 1 gets 0x51 (PM 5, AM 1) and LFO 2 gets 0xA3 (bit 7, PM 2, AM 3). PM
         // runs in opposite directions on the two LFOs.
         r.t.Write(0x38 + ch, uint8_t(0x80 | ((7 - ch) % 8) << 4 | ((ch + 2) % 4)));
         r.t.KeyOn(ch);
       }
       r.t.Write(0x18, 0xC9);
       r.t.Write(0x19, 0x7F);
       r.t.Write(0x19, 0x80 | 0x7F);
       r.t.Write(0x16, 0xB5);
       r.t.Write(0x17, 0x45);
       r.t.Write(0x17, 0x80 | 0x5A);
       r.t.Write(0x1B, 0x08 | 0x00);
       r.Render(3000);
       // New pitches while modulated, then LFO 1's PM depth off.
       for (uint32_t ch = 0; ch < 8; ++ch) r.t.SetKey(ch, 0x70 - 13 * ch, (5 * ch) % 64);
       r.Render(2000);
       r.t.Write(0x19, 0x80);
       r.Render(2000);
     },
     0x1a8d24f78bb82a2dull},
    {"noise LFO on pitch with feedback",
     [](Recorder& r) {
       for (uint32_t ch = 4; ch < 8; ++ch) {
         Voice(r.t, ch, 1 + ch % 3, ch - 1, {Op(1, 22), Op(2, 27), Op(1, 25), Op(1, 1, 27, 6, 3, 9)});
         r.t.SetKey(ch, 0x2C + 11 * ch);
         // Channel 4 gets 0xB1: LFO 2, PM 3, AM 1. PM sensitivity and feedback are both ch - 1, so
         // they rise together from 3 to 6.
         r.t.Write(0x38 + ch, uint8_t(0x80 | (ch - 1) << 4 | 1));
         r.t.KeyOn(ch);
       }
       r.t.Write(0x16, 0xE2);
       r.t.Write(0x17, 0x30);
       r.t.Write(0x17, 0x80 | 0x7F);
       r.t.Write(0x1B, 0x0C);
       r.Render(4000);
       // Holds LFO 2 at AM 40 and PM 200 for 1000 samples; the call with false ends the hold, so
       // the release is rendered with the LFO running by itself.
       r.t.chip.set_lfo_position(1, true, 40, 200);
       r.Render(1000);
       r.t.chip.set_lfo_position(1, false, 0, 0);
       for (uint32_t ch = 4; ch < 8; ++ch) r.t.KeyOff(ch);
       r.Render(3000);
     },
     0xf180317e6e7f0cc5ull},
    {"noise at frequencies that sample the state on either half step",
     [](Recorder& r) {
       Voice(r.t, 7, 7, 0, {Op(1, 127), Op(1, 127), Op(1, 127), Op(1, 0, 31, 0, 0, 8)});
       r.t.SetKey(7, 0x40);
       r.t.KeyOn(7, opz_test::kO4);
       // The note is held throughout, so each frequency takes over from the state the one before
       // it left. The list's elements are ints, converted to uint8_t one by one.
       for (uint8_t frequency : {2, 4, 0, 7, 30}) {
         r.t.Write(0x0F, uint8_t(0x80 | frequency));
         r.Render(1500);
       }
     },
     0x5e296da5275cccb5ull},
    {"noise LFO reading a table filled while no LFO had a depth",
     [](Recorder& r) {
       Operator c = Op(1, 0);
       c.am = true;
       Voice(r.t, 0, 7, 0, {Op(1, 127), Op(1, 127), Op(1, 127), c});
       r.t.Write(0x18, 0xD6);
       r.t.Write(0x16, 0xC3);
       // Waveform 3, noise, on both LFOs. Sensitivities are set below but no depth yet, so the
       // first render runs the noise without modulating anything.
       r.t.Write(0x1B, 0x0F);
       r.t.Write(0x38, 0x52);
       r.t.Write(0x38, 0x80 | 0x43);
       r.t.SetKey(0, 0x4A);
       r.t.KeyOn(0, opz_test::kO4);
       r.Render(3000);
       // Depths on: both LFOs read what the noise left in the table.
       r.t.Write(0x19, 0x7F);
       r.t.Write(0x19, 0x80 | 0x50);
       r.t.Write(0x17, 0x60);
       r.Render(2000);
     },
     0x7e63f2b7ac2d1fe5ull},
    {"noise channel with AM on one LFO and an AM sensitivity without depth on the other",
     [](Recorder& r) {
       Operator c = Op(1, 3, 31, 5, 4, 6);
       c.am = true;
       Voice(r.t, 7, 4, 2, {Op(2, 28), Op(1, 20), Op(3, 26), c});
       r.t.Write(0x0F, 0x80 | 5);
       r.t.Write(0x18, 0xE1);
       r.t.Write(0x19, 0x6A);
       r.t.Write(0x16, 0xB0);
       r.t.Write(0x17, 0x80 | 0x20);
       r.t.Write(0x1B, 0x01);
       r.t.Write(0x3F, 0x03);
       // LFO 2 has PM 1 and AM 2 here, but was given just a PM depth, so its AM sensitivity has
       // nothing to act on. LFO 1 is the reverse: AM 3 and an AM depth.
       r.t.Write(0x3F, 0x80 | 0x12);
       r.t.SetKey(7, 0x50);
       r.t.KeyOn(7);
       r.Render(3000);
       r.t.KeyOff(7);
       r.Render(2000);
     },
     0x7a17cec99790c5fdull},
    {"channels silenced by their levels while computed, then heard again",
     [](Recorder& r) {
       for (uint32_t ch = 0; ch < 3; ++ch) {
         Voice(r.t, ch, ch == 2 ? 5 : 0, 7, {Op(1, 8), Op(2, 30), Op(1, 28), Op(1, 4)});
         r.t.SetKey(ch, 0x40 + 5 * ch);
         r.t.Write(0x38 + ch, ch == 1 ? 0x71 : 0x00);
         r.t.KeyOn(ch);
       }
       r.t.Write(0x18, 0xC4);
       r.t.Write(0x19, 0x80 | 0x50);
       r.Render(1000);
       // TL 127 silences every operator while the channels stay in the
       // active set; their phases run on (channel 1's under PM).
       for (uint32_t ch = 0; ch < 3; ++ch)
         for (uint32_t o = 0; o < 4; ++o) r.t.Write(TestChip::OpReg(0x60, ch, o), 127);
       r.t.chip.set_capture(true);
       r.RenderCaptured(300);
       r.t.chip.set_capture(false);
       // The silence is rendered both with capture and without it.
       r.Render(401);
       for (uint32_t ch = 0; ch < 3; ++ch) {
         // O1 and O4 return to their first levels, 8 and 4, while O2 and O3 stay at 127. In
         // algorithm 0 that cuts the chain, leaving O4 unmodulated; in channel 2's algorithm 5, O1
         // still modulates O4.
         r.t.Write(TestChip::OpReg(0x60, ch, 0), 8);
         r.t.Write(TestChip::OpReg(0x60, ch, 3), 4);
       }
       r.Render(1500);
     },
     0xa54a2abf2b8e55c1ull},
};

// A new Recorder per case keeps chip state and hash from carrying over.
TEST(OpzGolden, RenderHashesAreUnchanged) {
  // KELVORIN_RECORD_GOLDEN=1 prints the hashes instead of checking them.
  bool const record = std::getenv("KELVORIN_RECORD_GOLDEN") != nullptr;
  for (auto const& g : kGolden) {
    Recorder r;
    g.script(r);
    // Checked in recording mode too, so a script that went silent fails there instead of yielding
    // a hash worth pasting.
    EXPECT_TRUE(r.heard) << g.name;
    // The variable's presence is what counts: setting it to 0 also records. Expectations inside
    // the scripts still run; just the hash comparison is skipped.
    if (record)
      std::printf("%s: 0x%016" PRIx64 "\n", g.name, r.hash);
    else
      EXPECT_EQ(r.hash, g.hash) << g.name << std::hex << ": 0x" << r.hash;
  }
}

}  // namespace

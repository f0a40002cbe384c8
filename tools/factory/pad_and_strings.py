"""Pad & Strings: string sections and string machines, then pads: warm and
glassy, sung, breathed, swept and effected. Each voice is a sound of its
own; the strings swell like a bow, the pads breathe in slower still."""
import math

from common import *  # noqa: F401,F403

FOLDER = 'Pad & Strings'
# The loudest 400 ms of each voice at velocity 100 (LUFS) that the levels aim at.
TARGET_LUFS = -24.0
# Set when the folder is designed: the sound gate then holds it to every check.
REDESIGNED = True


def _unit(v):
    return round(min(1.0, max(0.0, v)), 3)


def eq3(low=0.0, low_hz=160.0, mid=0.0, mid_hz=1000.0, high=0.0, high_hz=5000.0):
    """The three-band EQ in dB and Hz: a low shelf, a peak and a high shelf
    (cuts to -36 dB, boosts to +12)."""
    def gain(db):
        return _unit(0.5 * (1.0 + db / 36.0) if db < 0 else 0.5 + db / 24.0)
    return effect('EQ', gain(low), _unit(math.log10(low_hz / 50.0)), gain(mid),
                  _unit(math.log(mid_hz / 200.0) / math.log(25.0)), gain(high),
                  _unit(math.log(high_hz / 2000.0) / math.log(6.0)))


def detuner(a=-7.0, b=7.0, a_ms=18.0, b_ms=31.0, depth=0.15, rate=0.25, mix=0.5):
    """The pitch chorus as a detuner: two copies a few cents (a, b) either
    side, delayed a little, slowly moved."""
    return effect('Pitch Chorus', _unit(0.5 + a / 100.0), _unit(0.5 + b / 100.0), _unit(a_ms / 500.0),
                  _unit(b_ms / 500.0), depth, rate, 0.0, mix)


HALL = dict(p2=0.45, p7=0.28)
VIB = lfo(speed=28, delay=60, pitch=6, wave=2, pms=2)
SLOW_VIB = lfo(speed=22, delay=75, pitch=5, wave=2, pms=2)

VOICES = [
    # ------------------------------------------------------------ strings
    # A full section: two bright sawtooth stacks (1:1 with feedback) a few
    # cents apart, their index swelling with the bow; ensemble and a hall.
    voice('Lush Str', 'bowed', alg=4, fb=6,
          ops=[op(1, 99, (15, 3, 14, 1, 6), det=2, ls=20),
               op(1, 84, (14, 3, 13, 1, 6), vel=2),
               op(1, 96, (15, 3, 14, 1, 6), det=5, ls=20),
               op(1, 82, (14, 3, 13, 1, 6), vel=2)],
          lfo=VIB, fx=[studio_chorus(p0=0.33, p1=0.7), reverb(**HALL)]),
    # A few players, close: one bright saw (no feedback: a 1:1 modulator),
    # the rosin's rasp (a noise carrier near the 4th harmonic) and a room.
    voice('Chamber', 'bowed', alg=4, fb=7,
          ops=[op(1, 99, (15, 2, 14, 1, 7), ls=15),
               op(1, 82, (14, 3, 13, 1, 7), vel=3),
               op(4, 60, (15, 3, 13, 1, 7)),
               op(3, 92, (15, 3, 13, 1, 7))],
          lfo=lfo(speed=33, delay=50, pitch=7, wave=2, pms=2), fx=[room(p2=0.22, p7=0.22)]),
    # Celli and basses an octave down: round, dark, slow.
    voice('Low Str', 'bowed', alg=4, fb=4,
          ops=[op(1, 99, (14, 2, 14, 1, 6), det=1, ls=30),
               op(1, 70, (13, 3, 12, 1, 6), vel=2, ls=30),
               op(2, 80, (14, 2, 14, 1, 6), det=5, ls=30),
               op(1, 68, (13, 3, 12, 1, 6), ls=30)],
          lfo=SLOW_VIB, transpose=12, fx=[eq3(high=-8.0, high_hz=4000.0), reverb(**HALL)]),
    # Violins high up: thin, bright, a faster vibrato.
    voice('High Str', 'bowed', alg=2, fb=6,
          ops=[op(1, 99, (16, 2, 14, 1, 7)),
               op(1, 72, (15, 3, 13, 1, 7), vel=2),
               op(2, 56, (15, 3, 12, 1, 7)),
               op(1, 76, (16, 3, 13, 1, 7))],
          lfo=lfo(speed=36, delay=55, pitch=8, wave=2, pms=2), transpose=36,
          fx=[studio_chorus(p0=0.0, p1=0.6), reverb(p2=0.4, p7=0.3)]),
    # A string machine: a soft saw under a strong octave (the 4' rank),
    # through a deep ensemble; no vibrato, an organ-like swell.
    voice('StrMachine', 'pad', alg=4, fb=5,
          ops=[op(1, 88, (14, 0, 15, 0, 7), det=3),
               op(1, 76, (14, 0, 15, 0, 7)),
               op(2, 99, (14, 0, 15, 0, 7), det=4),
               op(2, 84, (14, 0, 15, 0, 7))],
          fx=[synth_chorus(p0=1.0, p1=1.0, p2=0.9, p3=1.0), synth_chorus(p1=0.5, p3=0.6), room(p7=0.18)]),
    # Bowed tremolo: the carriers pulse with a fast amplitude LFO.
    voice('Trem Str', 'bowed', alg=4, fb=5,
          ops=[op(1, 99, (16, 2, 14, 1, 7), am=1, det=2),
               op(1, 78, (15, 3, 13, 1, 7), vel=2),
               op(1, 92, (16, 2, 14, 1, 7), am=1, det=4),
               op(3, 60, (16, 3, 12, 1, 7))],
          lfo=lfo(speed=72, amp=60, wave=2, ams=3), fx=[reverb(p2=0.35, p7=0.24)]),
    # Sul ponticello: the bow near the bridge, the fundamental weak under a
    # glassy 5th and 7th.
    voice('Ponti Str', 'bowed', alg=5, fb=3,
          ops=[op(1, 86, (16, 2, 14, 1, 7)),
               op(5, 88, (16, 2, 14, 1, 7), det=4),
               op(7, 84, (16, 2, 14, 1, 7), det=2),
               op(1, 66, (15, 3, 13, 1, 7), vel=2)],
          lfo=lfo(speed=40, delay=40, pitch=4, wave=2, pms=2), fx=[room(p2=0.3, p7=0.25)]),
    # Con sordino: the mute takes the top off and leaves a veiled, nasal
    # middle (carriers on the 2nd and 3rd harmonic over a weak fundamental).
    voice('Muted Str', 'bowed', alg=5, fb=3,
          ops=[op(1, 88, (15, 2, 14, 1, 6), ls=20),
               op(2, 96, (14, 3, 14, 1, 6), det=4),
               op(3, 92, (14, 3, 14, 1, 6), det=2),
               op(1, 62, (14, 3, 12, 1, 6))],
          lfo=SLOW_VIB, fx=[eq3(mid=4.0, mid_hz=800.0, high=-20.0, high_hz=2000.0), reverb(p2=0.4, p7=0.3)]),
    # Synthesizer strings: a saw and a square a few cents apart, with a
    # phaser.
    voice('Syn Str', 'pad', alg=4, fb=6,
          ops=[op(1, 90, (13, 4, 13, 1, 7), det=5),
               op(1, 84, (12, 5, 12, 1, 7), vel=3),
               op(1, 99, (13, 4, 13, 1, 7)),
               op(2, 80, (12, 5, 12, 1, 7), vel=3)],
          fx=[phaser(p0=0.2, p1=0.8, p2=0.5, p6=0.5), reverb(p2=0.35, p7=0.22)]),
    # The slowest swell, very dark, all fundamental and octave, in a long
    # hall.
    voice('Slow Str', 'bowed', alg=4, fb=2,
          ops=[op(1, 99, (12, 1, 14, 1, 5), det=2),
               op(1, 60, (11, 2, 13, 1, 5)),
               op(2, 84, (12, 1, 14, 1, 5), det=5),
               op(1, 46, (11, 2, 13, 1, 5))],
          lfo=SLOW_VIB, fx=[eq3(high=-18.0, high_hz=2000.0), studio_chorus(p0=0.67, p1=0.5), reverb(p2=0.6, p7=0.34)]),
    # ------------------------------------------------------------ pads
    # Warm and round: a low index on two detuned pairs, one of them hollow
    # (a 2:1 modulator), chorused.
    voice('Warm Pad', 'pad', alg=4, fb=2,
          ops=[op(1, 99, (14, 2, 14, 1, 6), det=1),
               op(1, 64, (13, 3, 12, 1, 6), wave=1),
               op(1, 96, (14, 2, 14, 1, 6), det=5),
               op(2, 70, (13, 3, 12, 1, 6))],
          lfo=lfo(speed=25, delay=60, pitch=4, wave=2, pms=2),
          fx=[synth_chorus(), reverb(p2=0.4, p7=0.24)]),
    # Glass: a clear tone with a ringing 4th and a high sparkle (14th).
    voice('Glass Pad', 'pad', alg=5, fb=0,
          ops=[op(1, 99, (14, 2, 14, 1, 6)),
               op(4, 80, (14, 4, 11, 1, 6), det=4),
               op(14, 78, (14, 5, 10, 1, 6), det=2),
               op(1, 56, (13, 3, 12, 1, 6))],
          fx=[delay(p2=0.8, p4=0.3, p7=0.25), reverb(p2=0.5, p7=0.3)]),
    # "Aah": carriers on the vowel's formants (the 3rd and 4th harmonic at
    # C4, with a third formant near the 9th), breathed by a slow vibrato.
    voice('Choir Aah', 'pad', alg=5, fb=2,
          ops=[op(1, 92, (13, 2, 14, 1, 6)),
               op(3, 96, (13, 2, 14, 1, 6), det=4),
               op(9, 70, (13, 2, 14, 1, 6), det=2),
               op(1, 62, (12, 2, 14, 1, 6))],
          lfo=lfo(speed=24, delay=50, pitch=5, wave=2, pms=2),
          fx=[studio_chorus(p0=0.33, p1=0.8), reverb(p2=0.55, p7=0.32)]),
    # "Ooh": the fundamental and a weak octave, with air on top.
    voice('Choir Ooh', 'pad', alg=6, fb=7,
          ops=[op(1, 99, (13, 2, 14, 1, 6)),
               op(2, 86, (13, 2, 14, 1, 6), det=4),
               op(11, 70, (14, 3, 12, 1, 6)),
               op(13, 80, (31, 0, 15, 0, 6))],
          lfo=lfo(speed=22, delay=55, pitch=5, wave=2, pms=2),
          fx=[studio_chorus(p0=0.0, p1=0.8), reverb(p2=0.55, p7=0.32)]),
    # Air: a breath band and a soft tone beneath it.
    voice('Air Pad', 'pad', alg=6, fb=7,
          ops=[op(1, 94, (13, 2, 14, 1, 6)),
               op(3, 64, (13, 2, 14, 1, 6)),
               op(5, 90, (12, 2, 14, 1, 6)),
               op(6.375, 92, (31, 0, 15, 0, 6))],
          fx=[eq3(low=-10.0, low_hz=300.0), reverb(p2=0.6, p7=0.35)]),
    # A sweep: the index rises slowly to a bright peak and settles.
    voice('Sweep Pad', 'pad', alg=1, fb=3,
          ops=[op(1, 99, (14, 0, 15, 0, 6)),
               op(1, 84, (10, 4, 9, 1, 6)),
               op(1, 60, (12, 2, 12, 1, 6)),
               op(1, 58, (12, 2, 12, 1, 6))],
          fx=[phaser(p0=0.15, p1=0.6, p6=0.4), reverb(p2=0.45, p7=0.26)]),
    # Dark and low: an octave down, mellow, a slow drift.
    voice('Dark Pad', 'pad', alg=3, fb=3,
          ops=[op(1, 99, (13, 2, 14, 1, 6)),
               op(2, 60, (13, 2, 14, 1, 6), det=5),
               op(1, 70, (12, 3, 12, 1, 6)),
               op(3, 50, (12, 3, 12, 1, 6))],
          lfo=lfo(speed=12, pitch=4, wave=2, pms=2), transpose=12,
          fx=[eq3(high=-12.0, high_hz=2500.0), reverb(p2=0.55, p7=0.3)]),
    # Shimmer: octaves up on four carriers, each with a tremolo of its own.
    voice('Shimmer', 'pad', alg=7, fb=0,
          ops=[op(1, 99, (14, 2, 14, 1, 6)),
               op(2, 96, (14, 2, 14, 1, 6), am=1, det=5),
               op(4, 94, (14, 2, 14, 1, 6), am=1, det=1),
               op(8, 90, (14, 2, 14, 1, 6), am=1)],
          lfo=lfo(speed=45, amp=40, wave=2, ams=2),
          fx=[delay(p2=0.75, p4=0.4, p7=0.3), reverb(p2=0.6, p7=0.35)]),
    # Hollow: odd harmonics (2:1 modulators), square-like, chorused.
    voice('Hollow Pad', 'pad', alg=4, fb=0,
          ops=[op(1, 99, (14, 2, 14, 1, 6), det=2),
               op(2, 76, (13, 3, 13, 1, 6)),
               op(1, 96, (14, 2, 14, 1, 6), det=5),
               op(2, 72, (13, 3, 13, 1, 6))],
          fx=[studio_chorus(p0=0.33, p1=0.8), reverb(p2=0.4, p7=0.25)]),
    # Fifths: the fundamental and a soft fifth above it, a bright 3rd on top.
    voice('Fifth Pad', 'pad', alg=6, fb=1,
          ops=[op(1, 99, (14, 2, 14, 1, 6)),
               op(1.5, 95, (14, 2, 14, 1, 6), det=4),
               op(3, 88, (14, 2, 14, 1, 6), det=2),
               op(1, 66, (13, 3, 12, 1, 6))],
          fx=[synth_chorus(p1=0.0), reverb(p2=0.5, p7=0.3)]),
    # Crystal: an inharmonic partial and a detuned 6th ringing over the tone.
    voice('Crystal', 'pad', alg=6, fb=0,
          ops=[op(1, 99, (17, 2, 14, 1, 6)),
               op(5.19, 88, (17, 6, 9, 1, 6), ls=45),
               op(6, 94, (17, 5, 10, 1, 6), ls=45, det=4),
               op(3.46, 70, (17, 5, 10, 1, 6))],
          fx=[reverb(p2=0.65, p7=0.35)]),
    # "Ee": a low first formant and a high second one.
    voice('Vox Ee', 'pad', alg=5, fb=2,
          ops=[op(1, 99, (13, 2, 14, 1, 6)),
               op(9, 88, (13, 2, 14, 1, 6), det=4),
               op(10, 84, (13, 2, 14, 1, 6), det=2),
               op(1, 60, (12, 2, 14, 1, 6))],
          lfo=lfo(speed=26, delay=50, pitch=5, wave=2, pms=2),
          fx=[studio_chorus(p0=0.33, p1=0.7), reverb(p2=0.5, p7=0.3)]),
    # Space: a clear tone, a fifth above its octave and a detuned 4th
    # harmonic drifting apart; wide echoes and a long hall.
    voice('Space Pad', 'pad', alg=5, fb=5,
          ops=[op(1, 99, (14, 2, 14, 1, 6), det=2),
               op(4, 84, (13, 3, 12, 1, 6), det=4),
               op(2.5, 86, (14, 2, 14, 1, 6), det=3),
               op(1, 56, (13, 3, 12, 1, 6))],
          lfo=lfo(speed=10, pitch=3, wave=2, pms=2),
          fx=[delay(p2=0.9, p4=0.55, p6=1.0, p7=0.35), reverb(p2=0.7, p7=0.4)]),
    # A bright saw through a deep, slow phaser.
    voice('Phase Pad', 'pad', alg=1, fb=6,
          ops=[op(1, 99, (14, 2, 14, 1, 6)),
               op(1, 82, (13, 3, 13, 1, 6)),
               op(1, 66, (13, 3, 13, 1, 6)),
               op(1, 74, (13, 3, 13, 1, 6))],
          fx=[phaser(p0=0.1, p1=1.0, p2=0.8, p3=1.0, p6=0.5), reverb(p2=0.4, p7=0.22)]),
    # A jet: a flanger sweeping a tone with a roar of noise in it.
    voice('Jet Pad', 'pad', alg=2, fb=7,
          ops=[op(1, 99, (14, 2, 14, 1, 6)),
               op(1, 76, (13, 3, 13, 1, 6)),
               op(3, 56, (13, 3, 13, 1, 6)),
               op(1, 74, (13, 3, 13, 1, 6))],
          fx=[flanger(p0=0.15, p1=0.8, p2=0.7, p5=0.6), reverb(p2=0.4, p7=0.22)]),
    # Felt: half sines, woolly, the octave to the fore, the top rolled off.
    voice('Felt Pad', 'pad', alg=4, fb=0,
          ops=[op(1, 99, (16, 2, 14, 1, 6), wave=2),
               op(1, 50, (16, 3, 12, 1, 6)),
               op(2, 90, (16, 2, 14, 1, 6), wave=2, det=5),
               op(1, 46, (16, 3, 12, 1, 6))],
          fx=[eq3(low=4.0, low_hz=200.0, high=-18.0, high_hz=2000.0), reverb(p2=0.45, p7=0.28)]),
    # Horns as a low pad, an octave down: the brass index swells with the
    # envelope, the top of the bell's sound rolled off.
    voice('Horn Pad', 'pad', alg=2, fb=4,
          ops=[op(1, 99, (14, 2, 14, 1, 6)),
               op(1, 84, (13, 3, 13, 1, 6), vel=4),
               op(1, 60, (13, 3, 13, 1, 6)),
               op(1, 70, (14, 3, 13, 1, 6))],
          lfo=SLOW_VIB, transpose=12,
          fx=[eq3(mid=5.0, mid_hz=700.0, high=-20.0, high_hz=2500.0), reverb(p2=0.5, p7=0.28)]),
    # A reed organ's pad: nasal, held, a little beat between two reeds.
    voice('Reed Pad', 'pad', alg=4, fb=4,
          ops=[op(1, 99, (14, 0, 15, 0, 6), det=2),
               op(1, 90, (14, 0, 15, 0, 6)),
               op(2, 94, (14, 0, 15, 0, 6), det=5),
               op(3, 76, (14, 0, 15, 0, 6))],
          fx=[studio_chorus(p0=0.0, p1=0.5), reverb(p2=0.35, p7=0.22)]),
    # Digital: the chip's doubled waves at 1 and 3, hard and metallic.
    voice('Digi Pad', 'pad', alg=4, fb=0,
          ops=[op(1, 99, (14, 2, 14, 1, 6), wave=4),
               op(3, 70, (13, 3, 12, 1, 6), wave=5),
               op(1, 90, (14, 2, 14, 1, 6), wave=6, det=5),
               op(1, 64, (13, 3, 12, 1, 6), wave=4)],
          fx=[digital_chorus(), reverb(p2=0.4, p7=0.22)]),
    # Waves: quarter sines and a doubled wave, glassy-hard, their level
    # slowly swaying.
    voice('Wave Pad', 'pad', alg=7, fb=3,
          ops=[op(1, 99, (14, 2, 14, 1, 6), wave=3, am=1),
               op(2, 88, (14, 2, 14, 1, 6), wave=3, det=5),
               op(3, 84, (14, 2, 14, 1, 6), wave=6, am=1),
               op(1, 76, (14, 2, 14, 1, 6), det=1)],
          lfo=lfo(speed=18, amp=45, wave=2, ams=2), fx=[reverb(p2=0.5, p7=0.3)]),
    # A ghost: a band of noise around the pitch, a hollow tone inside it.
    voice('Ghost Pad', 'pad', alg=6, fb=7,
          ops=[op(1, 99, (12, 2, 14, 1, 6)),
               op(2, 70, (12, 2, 14, 1, 6)),
               op(1, 92, (12, 2, 14, 1, 6)),
               op(1, 88, (31, 0, 15, 0, 6))],
          lfo=lfo(speed=14, pitch=6, wave=2, pms=2),
          fx=[eq3(low=6.0, low_hz=160.0, mid=-3.0, mid_hz=300.0, high=-10.0, high_hz=2500.0), reverb(p2=0.7, p7=0.4)]),
    # A throbbing pad an octave up: a fast triangle swells and ebbs a bright
    # tone.
    voice('Pulse Pad', 'pad', alg=4, fb=5,
          ops=[op(1, 99, (16, 2, 14, 1, 6), am=1),
               op(1, 80, (15, 3, 13, 1, 6)),
               op(2, 90, (16, 2, 14, 1, 6), am=1, det=5),
               op(1, 72, (15, 3, 13, 1, 6))],
          lfo=lfo(speed=42, amp=60, wave=2, ams=2, sync=1), transpose=36,
          fx=[delay(p2=0.7, p4=0.3, p7=0.25), room(p7=0.2)]),
    # A low drone: slowly beating fifths an octave down.
    voice('Drone', 'pad', alg=7, fb=4,
          ops=[op(1, 99, (12, 0, 15, 0, 6), det=2),
               op(1, 84, (12, 0, 15, 0, 6), det=4),
               op(1.5, 90, (12, 0, 15, 0, 6), det=3),
               op(2, 88, (12, 0, 15, 0, 6))],
          transpose=12, fx=[eq3(low=8.0, low_hz=80.0), phaser(p0=0.05, p1=0.6, p6=0.4), reverb(p2=0.6, p7=0.3)]),
    # A halo: high and airy, an octave up, chorused.
    voice('Halo', 'pad', alg=6, fb=6,
          ops=[op(1, 99, (13, 2, 14, 1, 6)),
               op(2, 88, (13, 2, 14, 1, 6), det=5),
               op(3, 80, (13, 2, 14, 1, 6)),
               op(2, 70, (13, 2, 14, 1, 6))],
          transpose=36, fx=[studio_chorus(p0=0.67, p1=0.8), reverb(p2=0.7, p7=0.4)]),
    # Lo-fi: a worn tape: squashed and half sines, hiss, a slow wow, a
    # driven stage and a narrow band.
    voice('Lo-Fi Pad', 'pad', alg=6, fb=7,
          ops=[op(1, 99, (14, 2, 14, 1, 6), wave=1, ls=30),
               op(2, 86, (14, 2, 14, 1, 6), wave=2, det=5, ls=30),
               op(9, 66, (14, 2, 14, 1, 6)),
               op(11.5, 92, (31, 0, 15, 0, 6))],
          lfo=lfo(speed=8, pitch=8, wave=2, pms=2),
          fx=[distortion(p0=1.0, p1=0.5, p3=0.7), eq3(low=-12.0, low_hz=100.0, mid=4.0, mid_hz=1200.0, high=-12.0, high_hz=4000.0),
              room(p7=0.2)]),
]

"""Brass & Poly: brass whose brightness follows its envelope and the
player's velocity (the modulators open after the carriers speak, and answer
the key harder), solo and section, from piccolo trumpet to tuba; and the
polyphonic synths of a keyboard player's left and right hands: saws and
squares, plucks and stabs, syncs, sweeps and digital waves."""
import math

from common import *  # noqa: F401,F403

FOLDER = 'Brass & Poly'
# The loudest 400 ms of each voice at velocity 100 (LUFS) that the levels aim at.
TARGET_LUFS = -23.5
# Set when the folder is designed: the sound gate then holds it to every check.
REDESIGNED = True



def tone(low=(0.0, 100.0), mid=(0.0, 1000.0), high=(0.0, 5000.0)):
    """The EQ effect from its bands in dB and Hz: a low and a high shelf
    and a mid peak (gains -36 to +12 dB; shelves 50 Hz to 500 Hz and 2 kHz
    to 12 kHz, the peak 200 Hz to 5 kHz)."""
    def gain(db):
        return round(0.5 * (1.0 + db / 36.0) if db < 0 else 0.5 + db / 24.0, 3)

    def place(hz, lowest, span):
        return round(math.log(hz / lowest) / math.log(span), 3)

    return effect('EQ', gain(low[0]), place(low[1], 50.0, 10.0), gain(mid[0]), place(mid[1], 200.0, 25.0),
                  gain(high[0]), place(high[1], 2000.0, 6.0))


# A brass player's vibrato, late and narrow.
BRASS_VIB = lfo(speed=32, delay=70, pitch=4, wave=2, pms=3)
HALL = reverb(p7=0.2)

VOICES = [
    # ---------------------------------------------------------- brass
    # A section: a ramp (feedback) and a 1:1 pair into the carrier; the
    # pair's modulator speaks after the carrier and answers velocity.
    voice('Brass', 'brass', alg=3, fb=5,
          ops=[op(1, 99, (22, 4, 13, 1, 8), vel=2, ls=10),
               op(1, 72, (16, 4, 13, 1, 8), vel=7),
               op(1, 80, (17, 4, 13, 1, 8), vel=3),
               op(1, 70, (18, 4, 13, 0, 8))],
          lfo=BRASS_VIB, fx=[room(p7=0.18)]),
    # French horns: round, dark and slow, two players a few cents apart,
    # far back in a hall.
    voice('Horns', 'brass', alg=4, fb=2,
          ops=[op(1, 99, (18, 3, 13, 1, 7), vel=1, det=2),
               op(1, 76, (13, 3, 13, 1, 7), vel=7),
               op(1, 97, (18, 3, 13, 1, 7), vel=1, det=4),
               op(2, 66, (13, 3, 13, 1, 7), vel=7)],
          lfo=lfo(speed=28, delay=80, pitch=3, wave=2, pms=2), transpose=12, fx=[reverb(p2=0.4, p7=0.28)]),
    # A solo trumpet: a bright blat that opens at once, a lip vibrato later.
    voice('Trumpet', 'brass', alg=2, fb=6,
          ops=[op(1, 99, (24, 3, 13, 1, 8), vel=2, ls=12),
               op(1, 82, (16, 2, 14, 1, 8), vel=7),
               op(3, 56, (16, 2, 14, 1, 8), vel=3),
               op(1, 64, (17, 2, 14, 0, 8))],
          lfo=lfo(speed=36, delay=60, pitch=6, wave=2, pms=3), fx=[room(p7=0.16)]),
    # A Harmon mute: thin and nasal, the body gone, a formant high up.
    voice('Mute Tpt', 'brass', alg=2, fb=4,
          ops=[op(1, 99, (22, 3, 13, 1, 8), ls=45),
               op(5, 60, (15, 2, 14, 1, 8), vel=7),
               op(1, 50, (16, 2, 14, 1, 8)),
               op(1, 66, (14, 2, 14, 0, 8), vel=7)],
          lfo=lfo(speed=34, delay=60, pitch=5, wave=2, pms=3), fx=[tone(low=(-10, 400), mid=(5, 1500)), room(p0=0.0, p7=0.2)]),
    # A trombone, an octave down: a brassy rasp with a slide's slow bend.
    voice('Trombone', 'brass', alg=1, fb=5,
          ops=[op(1, 99, (20, 3, 13, 1, 7), vel=1),
               op(1, 76, (15, 4, 12, 1, 7), vel=7),
               op(2, 56, (16, 5, 11, 1, 7), vel=3),
               op(1, 64, (18, 4, 12, 0, 7))],
          lfo=BRASS_VIB, transpose=12, fx=[reverb(p7=0.2)]),
    # A tuba, an octave down: dark and round, a puff of air at the lips.
    voice('Tuba', 'brass', alg=2, fb=7,
          ops=[op(1, 99, (19, 3, 13, 1, 7), vel=1, ls=8),
               op(1, 70, (13, 4, 12, 1, 7), vel=7),
               op(2, 48, (15, 5, 11, 1, 7)),
               op(3, 62, (31, 8, 8, 2, 7))],
          transpose=12, fx=[tone(low=(8, 150)), room(p7=0.16)]),
    # A flugelhorn: a dark, soft trumpet with a wide bore and a slow vibrato.
    voice('Flugelhorn', 'brass', alg=0, fb=1,
          ops=[op(1, 99, (19, 3, 13, 1, 7), vel=1),
               op(1, 72, (14, 3, 13, 1, 7), vel=6),
               op(2, 48, (14, 3, 13, 1, 7)),
               op(1, 44, (14, 3, 13, 0, 7))],
          lfo=lfo(speed=28, delay=60, pitch=6, wave=2, pms=3), fx=[tone(high=(-14, 2500)), reverb(p2=0.35, p7=0.24)]),
    # A piccolo trumpet, an octave up: a baroque brilliance, clean and straight.
    voice('Picc Tpt', 'brass', alg=3, fb=4,
          ops=[op(1, 99, (25, 3, 13, 1, 9), vel=2),
               op(1, 68, (14, 2, 14, 1, 9), vel=7),
               op(2, 52, (14, 2, 14, 1, 9), vel=2),
               op(1, 52, (14, 2, 14, 0, 9))],
          transpose=36, fx=[reverb(p0=0.5, p7=0.22)]),
    # A sforzando: a hard accent drops back, then the section swells again.
    voice('Sfz Brass', 'brass', alg=4, fb=5,
          ops=[op(1, 99, (24, 10, 4, 3, 8), vel=4),
               op(1, 70, (20, 8, 8, 2, 8), vel=5),
               op(1, 96, (11, 2, 14, 1, 8), vel=1),
               op(1, 80, (10, 2, 14, 0, 8), vel=7)],
          fx=[reverb(p7=0.22)]),
    # A slow crescendo: the section fades in and opens as it grows.
    voice('Crescendo', 'brass', alg=4, fb=4,
          ops=[op(1, 99, (13, 2, 14, 1, 7), vel=1),
               op(1, 66, (11, 2, 14, 1, 7), vel=7),
               op(2, 90, (12, 2, 14, 1, 7), ls=20),
               op(3, 62, (10, 2, 14, 0, 7), vel=6)],
          lfo=BRASS_VIB, fx=[reverb(p2=0.4, p7=0.26)]),
    # Synth brass: two detuned ramps whose index bites at the attack and
    # then settles, chorused, a resonant peak near 1 kHz.
    voice('Syn Brass', 'brass', alg=4, fb=6,
          ops=[op(1, 99, (24, 3, 13, 1, 8), det=1, ls=22),
               op(1, 80, (13, 4, 12, 1, 8), det=1, vel=6),
               op(1, 96, (24, 3, 13, 1, 8), det=5, ls=22),
               op(1, 82, (13, 4, 12, 0, 8), det=5, vel=6)],
          fx=[synth_chorus(), tone(low=(-8, 200), mid=(8, 1100)), room(p7=0.14)]),
    # A big band's brass: bright and loud, a shake in the lips.
    voice('Big Band', 'brass', alg=2, fb=6,
          ops=[op(1, 99, (23, 3, 13, 1, 8), vel=2, ls=10),
               op(1, 82, (18, 4, 12, 1, 8), vel=7),
               op(2, 62, (18, 4, 12, 1, 8), vel=4),
               op(1, 74, (21, 3, 13, 0, 8))],
          lfo=lfo(speed=46, delay=45, pitch=7, wave=2, pms=3), fx=[studio_chorus(p1=0.5), reverb(p0=0.5, p7=0.2)]),
    # A soft, warm brass choir for chords: the index low, the attack easy.
    voice('Warm Brass', 'brass', alg=4, fb=3,
          ops=[op(1, 99, (17, 3, 13, 1, 7), det=2),
               op(1, 70, (13, 3, 13, 1, 7), vel=7),
               op(2, 90, (17, 3, 13, 1, 7), det=4, ls=20),
               op(1, 66, (13, 3, 13, 1, 7), vel=7)],
          fx=[studio_chorus(p1=0.6), reverb(p2=0.4, p7=0.26)]),
    # A fanfare: trumpets in octaves, an octave up, open and ringing.
    voice('Fanfare', 'brass', alg=4, fb=5,
          ops=[op(1, 99, (23, 3, 13, 1, 8), vel=2),
               op(1, 74, (13, 4, 12, 1, 8), vel=7),
               op(2, 90, (23, 3, 13, 1, 8), vel=2, ls=14),
               op(2, 70, (13, 4, 12, 0, 8), vel=7)],
          transpose=36, fx=[reverb(p0=0.5, p2=0.35, p7=0.24)]),
    # A natural horn in the mountains: no valves, a hollow call, a long echo.
    voice('Alphorn', 'brass', alg=0, fb=2,
          ops=[op(1, 99, (18, 2, 14, 1, 6), vel=1, wave=1),
               op(2, 74, (12, 2, 14, 1, 6), vel=7),
               op(1, 56, (12, 2, 14, 1, 6)),
               op(3, 44, (12, 2, 14, 0, 6))],
          transpose=12, fx=[delay(p4=0.45, p7=0.22), reverb(p2=0.45, p7=0.24)]),
    # ---------------------------------------------------------- poly synths
    # The classic poly: two detuned ramps, a bright bite that settles, a
    # chorus.
    voice('PolySyn', 'poly synth', alg=4, fb=5,
          ops=[op(1, 99, (21, 4, 11, 2, 8), det=2),
               op(1, 80, (21, 7, 8, 2, 8), vel=4, det=2),
               op(1, 97, (21, 4, 11, 2, 8), det=4),
               op(1, 84, (21, 5, 10, 1, 8), vel=4, det=4)],
          fx=[synth_chorus(), room(p7=0.12)]),
    # A warm analogue poly: a ramp and a square side by side, mellow, the
    # top rolled off as a low-pass filter would.
    voice('Analog', 'poly synth', alg=4, fb=5,
          ops=[op(1, 99, (26, 2, 14, 1, 8), det=2, wave=1),
               op(1, 72, (26, 3, 13, 1, 8), vel=3),
               op(1, 92, (26, 2, 14, 1, 8), det=5, ls=14),
               op(1, 78, (26, 3, 13, 0, 8), vel=3)],
          fx=[studio_chorus(p1=0.7), tone(high=(-12, 2500)), room(p7=0.14)]),
    # Hollow squares in chords: odd harmonics, a slow phaser.
    voice('Squares', 'poly synth', alg=4, fb=0,
          ops=[op(1, 99, (26, 2, 14, 1, 8), wave=1),
               op(2, 80, (26, 2, 14, 1, 8), vel=3),
               op(3, 90, (26, 2, 14, 1, 8), ls=20),
               op(2, 70, (26, 2, 14, 1, 8))],
          fx=[phaser(p1=0.3), room(p7=0.14)]),
    # A plucked poly: the index snaps shut, a short tail, an echo.
    voice('Poly Pluck', 'poly synth', alg=4, fb=5,
          ops=[op(1, 99, (28, 6, 9, 4, 8), wave=4),
               op(1, 86, (28, 10, 5, 4, 8), vel=5),
               op(3, 84, (28, 7, 8, 4, 8), ls=20, wave=4),
               op(1, 70, (28, 9, 6, 4, 8))],
          percussive=True, fx=[reverb(p7=0.2)]),
    # Synced chords: a high modulator's formant sweeps down as they settle.
    voice('Sync Poly', 'poly synth', alg=2, fb=3,
          ops=[op(1, 99, (27, 3, 13, 1, 8)),
               op(9, 74, (27, 7, 9, 1, 8), vel=4),
               op(1, 56, (27, 6, 10, 1, 8)),
               op(1, 60, (27, 3, 13, 0, 8))],
          fx=[synth_chorus(p1=0.3), room(p7=0.12)]),
    # A resonant poly: a peak at the 5th harmonic over a soft ramp.
    voice('Reso Poly', 'poly synth', alg=5, fb=4,
          ops=[op(1, 99, (26, 3, 13, 1, 8)),
               op(1, 78, (26, 3, 13, 1, 8)),
               op(5, 92, (26, 5, 11, 1, 8), ls=30),
               op(1, 62, (26, 3, 13, 0, 8))],
          transpose=12, fx=[room(p7=0.16)]),
    # A stab an octave up: bright, loud and gone, for the off-beats.
    voice('Stab', 'poly synth', alg=4, fb=6,
          ops=[op(1, 99, (28, 8, 7, 6, 9), det=1),
               op(1, 86, (28, 6, 9, 6, 9), vel=5),
               op(2, 94, (28, 8, 7, 6, 9), det=5, ls=10),
               op(1, 80, (28, 6, 9, 6, 9), vel=5)],
          transpose=36, percussive=True, fx=[reverb(p0=1.0, p7=0.22)]),
    # Glass: doubled waves give a harmonic, crystalline poly.
    voice('Glass Poly', 'poly synth', alg=4, fb=2,
          ops=[op(1, 99, (27, 4, 11, 2, 7), wave=4),
               op(3, 60, (27, 6, 9, 2, 7)),
               op(2, 92, (27, 4, 11, 2, 7), wave=6, ls=20),
               op(1, 54, (27, 6, 9, 2, 7))],
          transpose=36, fx=[studio_chorus(p1=0.5), reverb(p7=0.26)]),
    # An envelope wah on every chord: the index swells after the attack.
    voice('Wah Poly', 'poly synth', alg=3, fb=4,
          ops=[op(1, 99, (27, 3, 13, 1, 8)),
               op(2, 78, (15, 9, 9, 2, 8), vel=4),
               op(2, 66, (18, 5, 11, 1, 8)),
               op(2, 56, (27, 3, 13, 0, 8))],
          fx=[room(p7=0.14)]),
    # A sweep: the chord opens slowly while it is held.
    voice('Sweep Poly', 'poly synth', alg=1, fb=5,
          ops=[op(1, 99, (21, 2, 14, 1, 8)),
               op(1, 84, (13, 2, 14, 1, 8)),
               op(3, 60, (13, 2, 14, 1, 8)),
               op(1, 64, (21, 2, 14, 0, 8))],
          fx=[reverb(p7=0.2)]),
    # Unison: four ramps spread around the pitch, thick and wide.
    voice('Unison', 'poly synth', alg=5, fb=6,
          ops=[op(1, 99, (22, 2, 14, 1, 8), det=1),
               op(2, 92, (22, 2, 14, 1, 8), det=5),
               op(1, 99, (22, 2, 14, 1, 8), det=4),
               op(1, 84, (22, 2, 14, 0, 8))],
          fx=[studio_chorus(p0=0.5), room(p7=0.14)]),
    # A digital poly: doubled, squashed waves with a hard edge.
    voice('Digital', 'poly synth', alg=4, fb=0,
          ops=[op(1, 99, (24, 5, 10, 2, 8), wave=7),
               op(7, 60, (24, 6, 9, 2, 8), vel=4),
               op(1, 94, (24, 5, 10, 2, 8), wave=5),
               op(3, 60, (24, 6, 9, 2, 8))],
          fx=[room(p7=0.12)]),
    # A soft poly for ballads: mellow, a gentle attack, a slow chorus.
    voice('Soft Poly', 'poly synth', alg=4, fb=3,
          ops=[op(1, 99, (21, 2, 14, 1, 7), det=2, wave=2),
               op(2, 72, (19, 3, 13, 1, 7)),
               op(1, 96, (21, 2, 14, 1, 7), det=4, wave=2),
               op(1, 76, (19, 3, 13, 1, 7))],
          fx=[studio_chorus(p1=0.8), reverb(p2=0.4, p7=0.24)]),
    # Fifth stabs: chords in open fifths, an octave down.
    voice('Fifth Stab', 'poly synth', alg=6, fb=5,
          ops=[op(2, 99, (28, 7, 8, 5, 8)),
               op(3, 96, (28, 7, 8, 5, 8), ls=10),
               op(1, 90, (28, 7, 8, 5, 8)),
               op(1, 80, (28, 6, 9, 4, 8))],
          transpose=12, percussive=True, fx=[delay(p7=0.2), room(p7=0.14)]),
    # Velocity opens it: soft keys are mellow, hard keys bite.
    voice('Velo Poly', 'poly synth', alg=2, fb=4,
          ops=[op(1, 99, (27, 3, 13, 1, 8), vel=2),
               op(1, 66, (27, 5, 11, 1, 8), vel=7),
               op(4, 52, (27, 6, 10, 1, 8), vel=7),
               op(1, 62, (27, 3, 13, 0, 8))],
          fx=[synth_chorus(p1=0.4), room(p7=0.12)]),
    # A breathy poly: a soft tone with air around it.
    voice('Air Poly', 'poly synth', alg=5, fb=7,
          ops=[op(1, 99, (22, 2, 14, 1, 7)),
               op(2, 90, (22, 2, 14, 1, 7)),
               op(3, 86, (22, 2, 14, 1, 7), ls=10),
               op(4, 66, (22, 3, 12, 1, 7))],
          fx=[studio_chorus(), reverb(p7=0.26)]),
    # A bright, buzzing poly an octave up, for riffs over the band.
    voice('Riff Poly', 'poly synth', alg=0, fb=6,
          ops=[op(1, 99, (28, 3, 13, 1, 8)),
               op(1, 84, (28, 4, 12, 1, 8), vel=3),
               op(2, 66, (28, 4, 12, 1, 8)),
               op(1, 76, (28, 3, 13, 0, 8))],
          transpose=36, fx=[flanger(p7=0.3)]),
]

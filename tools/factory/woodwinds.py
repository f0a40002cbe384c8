"""Woodwinds: flutes and pipes with breath, clarinets with odd harmonics,
nasal double reeds, saxes whose brightness follows the breath, and free
reeds. Each voice is an instrument of its own."""
from common import *  # noqa: F401,F403

FOLDER = 'Woodwinds'
# The loudest 400 ms of each voice at velocity 100 (LUFS) that the levels aim at.
TARGET_LUFS = -22.0
# Set when the folder is designed: the sound gate then holds it to every check.
REDESIGNED = True

# Breath: operator 4 at full feedback is a noise; its level sets how much
# air the pipe has, its envelope the chiff of the attack.
VIB = lfo(speed=30, delay=55, pitch=6, wave=2, pms=3)
SAX_VIB = lfo(speed=33, delay=60, pitch=8, wave=2, pms=3)

VOICES = [
    # ---------------------------------------------------------- flutes and pipes
    # Sine body, a weak second harmonic and a noise carrier around the 6th
    # harmonic: the air over the embouchure, loud at the attack.
    voice('Flute', 'flute', alg=6, fb=7,
          ops=[op(1, 99, (19, 3, 13, 1, 8), vel=1),
               op(2, 66, (18, 4, 11, 1, 8)),
               op(6, 62, (31, 12, 7, 2, 8)),
               op(7.05, 86, (31, 6, 10, 0, 8))],
          lfo=VIB, fx=[room(p7=0.2)]),
    # An octave up, a shriller edge and a short chiff.
    voice('Piccolo', 'flute', alg=6, fb=7,
          ops=[op(1, 99, (22, 2, 14, 0, 9), vel=1),
               op(3, 58, (22, 4, 10, 1, 9)),
               op(4, 64, (31, 14, 6, 3, 9)),
               op(4.71, 92, (31, 8, 8, 0, 9))],
          lfo=lfo(speed=38, delay=45, pitch=7, wave=2, pms=3), transpose=36, fx=[reverb(p7=0.18)]),
    # An octave down, dark and airy: the breath held through the note.
    voice('Alto Flute', 'flute', alg=6, fb=7,
          ops=[op(1, 99, (16, 2, 14, 1, 7), ls=25),
               op(2, 48, (15, 3, 11, 1, 7), ls=25),
               op(3.14, 70, (18, 4, 11, 1, 7), ls=40),
               op(9, 90, (31, 0, 15, 0, 7))],
          lfo=lfo(speed=26, delay=65, pitch=5, wave=2, pms=3), transpose=12, fx=[reverb(p2=0.35, p7=0.26)]),
    # Wooden and plain: a little third harmonic from a 2:1 modulator and a
    # breath that rides on the pitch (noise into the carrier).
    voice('Recorder', 'flute', alg=3, fb=7,
          ops=[op(1, 99, (24, 2, 14, 0, 9)),
               op(2, 54, (24, 3, 12, 0, 9)),
               op(1, 60, (31, 12, 8, 1, 9)),
               op(11, 80, (31, 0, 15, 0, 9))],
          fx=[room(p7=0.12)]),
    # A strong puff, then a hollow tone; a slow, wide drift.
    voice('Pan Pipes', 'flute', alg=5, fb=7,
          ops=[op(1, 99, (20, 4, 12, 2, 6)),
               op(2, 40, (20, 4, 11, 2, 6)),
               op(5, 70, (31, 15, 3, 6, 6)),
               op(3.14, 58, (31, 10, 5, 3, 6))],
          lfo=lfo(speed=22, delay=40, pitch=5, wave=2, pms=2), fx=[reverb(p2=0.4, p7=0.3)]),
    # Overblown air at the attack, then a breathy, bending tone.
    voice('Shakuhachi', 'flute', alg=2, fb=7,
          ops=[op(1, 99, (17, 3, 13, 2, 7)),
               op(2, 50, (17, 5, 9, 2, 7)),
               op(3, 52, (20, 6, 7, 2, 7)),
               op(2.82, 64, (31, 9, 7, 1, 7))],
          lfo=lfo(speed=20, delay=70, pitch=12, wave=2, pms=3), fx=[room(p2=0.3, p7=0.22)]),
    # Round and pure: the third harmonic of a squashed sine, hardly any air.
    voice('Ocarina', 'flute', alg=6, fb=6,
          ops=[op(1, 99, (21, 3, 13, 1, 8)),
               op(1, 50, (21, 3, 13, 1, 8), wave=1, det=4),
               op(8, 72, (31, 14, 7, 2, 8)),
               op(8.46, 86, (31, 10, 6, 0, 8))],
          lfo=lfo(speed=35, delay=60, pitch=3, wave=2, pms=2), fx=[room(p0=0.0, p7=0.14)]),
    # ---------------------------------------------------------- clarinets
    # A 2:1 modulator on a 1:1 carrier gives odd harmonics only (f +- 2kf):
    # the closed pipe; a second 2:1 stage and a little feedback for the reed.
    voice('Clarinet', 'clarinet', alg=0, fb=1,
          ops=[op(1, 99, (21, 2, 14, 1, 8), vel=1),
               op(2, 80, (20, 3, 12, 1, 8), vel=3),
               op(2, 56, (20, 4, 11, 1, 8)),
               op(2, 40, (20, 4, 11, 1, 8))],
          lfo=lfo(speed=30, delay=75, pitch=3, wave=2, pms=2), fx=[room(p7=0.18)]),
    # An octave down, woody: squashed sines keep the harmonics odd.
    voice('Bass Clar', 'clarinet', alg=1, fb=0,
          ops=[op(1, 99, (19, 2, 14, 1, 8), wave=1),
               op(2, 78, (19, 3, 13, 1, 8), vel=2),
               op(2, 56, (22, 6, 8, 2, 8)),
               op(6, 50, (22, 5, 8, 1, 8))],
          transpose=12, fx=[room(p2=0.2, p7=0.18)]),
    # A capped double reed with a cylindrical bore: odd harmonics, buzzing
    # hard (a high index) and short-breathed.
    voice('Crumhorn', 'clarinet', alg=0, fb=5,
          ops=[op(1, 99, (27, 1, 14, 0, 10), wave=1),
               op(2, 80, (27, 1, 14, 0, 10), vel=1),
               op(6, 62, (27, 1, 14, 0, 10)),
               op(2, 54, (27, 1, 14, 0, 10))],
          fx=[room(p0=0.0, p2=0.3, p7=0.24)]),
    # ---------------------------------------------------------- double reeds
    # A saw-like pair (1:1, strong index) and a formant near the 4th
    # harmonic: nasal.
    voice('Oboe', 'double reed', alg=4, fb=4,
          ops=[op(1, 99, (23, 2, 14, 1, 8)),
               op(1, 78, (22, 3, 12, 1, 8), vel=2),
               op(4, 90, (22, 3, 12, 1, 8)),
               op(1, 74, (22, 3, 12, 1, 8), vel=2)],
          lfo=lfo(speed=32, delay=60, pitch=5, wave=2, pms=3), fx=[room(p7=0.18)]),
    # Darker than the oboe: the formant lower (3rd harmonic), softer onset.
    voice('Eng Horn', 'double reed', alg=4, fb=3,
          ops=[op(1, 99, (19, 2, 14, 1, 7)),
               op(1, 74, (18, 3, 12, 1, 7), vel=2),
               op(3, 94, (18, 3, 12, 1, 7)),
               op(1, 70, (18, 3, 12, 1, 7))],
          lfo=lfo(speed=28, delay=65, pitch=4, wave=2, pms=3), fx=[reverb(p2=0.3, p7=0.22)]),
    # Low and buzzy: half sines give the even harmonics a rasp.
    voice('Bassoon', 'double reed', alg=1, fb=5,
          ops=[op(1, 99, (22, 2, 14, 1, 8), wave=2),
               op(1, 78, (21, 3, 12, 1, 8), vel=2),
               op(3, 60, (21, 4, 10, 1, 8)),
               op(1, 64, (21, 3, 12, 1, 8))],
          transpose=12, fx=[room(p7=0.15)]),
    # Loud and bright, outdoors: a high index and full feedback.
    voice('Shawm', 'double reed', alg=0, fb=6,
          ops=[op(1, 99, (26, 1, 14, 0, 9)),
               op(1, 84, (26, 1, 14, 0, 9), vel=1),
               op(2, 70, (26, 2, 13, 0, 9)),
               op(3, 62, (26, 2, 13, 0, 9))],
          fx=[reverb(p0=0.5, p7=0.2)]),
    # Soft and plaintive: a wide vibrato, nasal but mellow.
    voice('Duduk', 'double reed', alg=2, fb=2,
          ops=[op(1, 99, (16, 2, 14, 1, 7)),
               op(2, 70, (15, 3, 12, 1, 7)),
               op(1, 72, (15, 4, 11, 1, 7)),
               op(3, 60, (15, 3, 12, 1, 7))],
          lfo=lfo(speed=24, delay=50, pitch=10, wave=2, pms=3), fx=[reverb(p2=0.45, p7=0.28)]),
    # ---------------------------------------------------------- saxes
    # The reed's brightness follows the breath: the modulators answer
    # velocity far more than the carrier.
    voice('Alto Sax', 'sax', alg=4, fb=6,
          ops=[op(1, 99, (24, 3, 13, 1, 8), vel=1),
               op(2, 74, (22, 4, 12, 1, 8), vel=7),
               op(1, 92, (22, 4, 12, 1, 8), vel=1),
               op(1, 90, (22, 5, 11, 1, 8), vel=2)],
          lfo=SAX_VIB, fx=[room(p7=0.16)]),
    # Breathy and warm, an octave down: air through the tone.
    voice('Tenor Sax', 'sax', alg=2, fb=6,
          ops=[op(1, 99, (22, 3, 13, 1, 8), vel=1),
               op(1, 76, (20, 4, 12, 1, 8), vel=4),
               op(3, 54, (20, 6, 9, 1, 8), vel=7),
               op(7.05, 56, (31, 10, 6, 1, 8))],
          lfo=SAX_VIB, transpose=12, fx=[room(p2=0.2, p7=0.2)]),
    # Straight and nasal: a formant pair on top of the reed.
    voice('Sop Sax', 'sax', alg=4, fb=6,
          ops=[op(1, 99, (25, 2, 14, 1, 8), vel=1),
               op(1, 70, (24, 3, 12, 1, 8), vel=7),
               op(3, 88, (24, 3, 12, 1, 8), vel=6),
               op(2, 68, (24, 3, 12, 1, 8), vel=7)],
          lfo=lfo(speed=36, delay=55, pitch=6, wave=2, pms=3), fx=[reverb(p7=0.18)]),
    # Two octaves down, gritty: squashed waves and a tube's drive.
    voice('Bari Sax', 'sax', alg=0, fb=4,
          ops=[op(1, 99, (25, 3, 13, 1, 9), wave=1, vel=1),
               op(1, 74, (24, 4, 12, 1, 9), vel=4),
               op(2, 56, (24, 5, 10, 1, 9), vel=7),
               op(1, 58, (24, 5, 10, 1, 9))],
          transpose=12, fx=[distortion(p0=0.75, p1=0.3, p2=0.35, p3=0.5), room(p7=0.14)]),
    # ---------------------------------------------------------- free reeds
    # A harmonica's bright, even-rich reed (half sines) with a hand tremolo.
    voice('Harmonica', 'free reed', alg=4, fb=3,
          ops=[op(1, 99, (27, 2, 14, 0, 9), wave=2, am=1),
               op(1, 78, (26, 3, 13, 0, 9), vel=3),
               op(2, 84, (27, 2, 14, 0, 9), wave=2, am=1),
               op(1, 66, (26, 3, 13, 0, 9), vel=3)],
          lfo=lfo(speed=44, delay=50, amp=30, wave=2, ams=2), fx=[room(p7=0.14)]),
    # Two reeds a few cents apart (musette) through the bellows.
    voice('Accordion', 'free reed', alg=4, fb=4,
          ops=[op(1, 99, (25, 2, 14, 0, 9), det=0),
               op(1, 80, (24, 2, 14, 0, 9)),
               op(1, 99, (25, 2, 14, 0, 9), det=6),
               op(2, 74, (24, 2, 14, 0, 9))],
          fx=[studio_chorus(p0=0.0, p1=0.4), room(p7=0.12)]),
]

"""Bowed String: the violin family from the violin to the double bass, a
section, folk fiddles (fiddle, erhu), the bow's tremolo and its playing near
the bridge, and the section's pizzicato. The bow's swell, a saw-like string
(a 1:1 pair driven hard), a body formant and a delayed vibrato."""
from common import *  # noqa: F401,F403

FOLDER = 'Bowed String'
# The loudest 400 ms of each voice at velocity 100 (LUFS) that the levels aim at.
TARGET_LUFS = -22.0
# Set when the folder is designed: the sound gate then holds it to every check.
REDESIGNED = True

VIB = lfo(speed=31, delay=55, pitch=7, wave=2, pms=3)

VOICES = [
    # A section: two saw-like strings a few cents apart, a slow bow and a
    # hall around them.
    voice('Strings', 'bowed', alg=4, fb=0,
          ops=[op(1, 99, (15, 2, 14, 1, 7), det=2),
               op(1, 80, (14, 3, 13, 1, 7), vel=2),
               op(1, 96, (15, 2, 14, 1, 7), det=5),
               op(2, 66, (14, 3, 13, 1, 7), vel=2)],
          lfo=lfo(speed=28, delay=60, pitch=5, wave=2, pms=3),
          fx=[studio_chorus(p0=0.3, p1=0.6), reverb(p2=0.45, p7=0.3)]),
    # A solo violin: a bright saw (1:1 in feedback) with the body's
    # formant around the 3 kHz region (a 9th over a 1:1 modulator), a
    # quick bow and a wide vibrato.
    voice('Violin', 'bowed', alg=3, fb=5,
          ops=[op(1, 99, (15, 2, 14, 1, 7), vel=1),
               op(9, 54, (15, 3, 13, 1, 7), vel=2),
               op(1, 74, (15, 3, 13, 1, 7), vel=2),
               op(1, 76, (15, 3, 13, 1, 7))],
          lfo=lfo(speed=34, delay=45, pitch=9, wave=2, pms=3), fx=[room(p2=0.3, p7=0.2)]),
    # A viola: darker and nasal, the formant lower (the 4th and 5th).
    voice('Viola', 'bowed', alg=4, fb=4,
          ops=[op(1, 99, (17, 2, 14, 1, 7)),
               op(1, 72, (16, 3, 13, 1, 7), vel=2),
               op(4, 78, (17, 3, 13, 1, 7)),
               op(1, 70, (16, 3, 13, 1, 7))],
          lfo=VIB, fx=[room(p2=0.3, p7=0.2)]),
    # A cello an octave down: a woody, full body with squashed sines for the
    # hollow of its low strings.
    voice('Cello', 'bowed', alg=1, fb=2,
          ops=[op(1, 99, (17, 2, 14, 1, 6), wave=1),
               op(1, 76, (16, 3, 13, 1, 6), vel=2),
               op(3, 56, (16, 3, 12, 1, 6)),
               op(1, 64, (16, 3, 13, 1, 6))],
          lfo=lfo(speed=29, delay=60, pitch=6, wave=2, pms=3), transpose=12, fx=[reverb(p2=0.35, p7=0.22)]),
    # A double bass two octaves down: dark, growling, a slow bow.
    voice('Contrabass', 'bowed', alg=0, fb=4,
          ops=[op(1, 99, (15, 2, 14, 1, 6), ls=70),
               op(1, 82, (14, 3, 13, 1, 6), vel=2),
               op(2, 60, (14, 3, 12, 1, 6)),
               op(1, 60, (14, 3, 13, 1, 6))],
          lfo=lfo(speed=26, delay=70, pitch=4, wave=2, pms=3), transpose=0, fx=[reverb(p2=0.4, p7=0.2)]),
    # A folk fiddle: a rosin scratch (noise from the feedback) on a bright,
    # straight tone, little vibrato, played close.
    voice('Fiddle', 'bowed', alg=2, fb=7,
          ops=[op(1, 99, (16, 2, 14, 1, 8), vel=1),
               op(1, 84, (16, 3, 13, 1, 8), vel=3),
               op(2, 70, (16, 4, 12, 1, 8)),
               op(11, 56, (18, 6, 9, 2, 8))],
          lfo=lfo(speed=36, delay=70, pitch=3, wave=2, pms=2), fx=[room(p0=0.0, p2=0.1, p7=0.12)]),
    # An erhu: thin and nasal (half sines, a formant pair high up), a deep,
    # slow vibrato.
    voice('Erhu', 'bowed', alg=4, fb=3,
          ops=[op(1, 99, (15, 2, 14, 1, 7), wave=2),
               op(2, 70, (15, 3, 13, 1, 7), vel=2),
               op(6, 88, (15, 3, 13, 1, 7), wave=2),
               op(1, 70, (15, 3, 13, 1, 7))],
          lfo=lfo(speed=24, delay=45, pitch=16, wave=2, pms=3), fx=[reverb(p2=0.3, p7=0.22)]),
    # Bowed tremolo: the LFO beats the level fast, the section's bow
    # shaking on the string.
    voice('Tremolo', 'bowed', alg=4, fb=3,
          ops=[op(1, 99, (16, 2, 14, 1, 7), am=1, det=2),
               op(1, 76, (16, 3, 13, 1, 7)),
               op(1, 94, (16, 2, 14, 1, 7), am=1, det=4),
               op(3, 58, (16, 3, 13, 1, 7))],
          lfo=lfo(speed=72, amp=45, wave=2, ams=3), fx=[reverb(p2=0.4, p7=0.28)]),
    # A section's pizzicato: a short, woody pluck that falls to its body.
    voice('Pizz', 'pluck', alg=2, fb=2,
          ops=[op(1, 99, (31, 12, 2, 9, 8), vel=2),
               op(1, 80, (31, 14, 3, 10, 8), vel=3),
               op(3, 60, (31, 18, 0, 12, 8)),
               op(1, 56, (31, 16, 2, 10, 8))],
          percussive=True, fx=[reverb(p2=0.35, p7=0.25)]),
    # Sul ponticello: the bow near the bridge, glassy upper partials over a
    # thin fundamental, a shimmer of air.
    voice('Sul Pont', 'bowed', alg=5, fb=6,
          ops=[op(1, 80, (17, 2, 14, 1, 7)),
               op(3, 90, (16, 2, 14, 1, 7), det=4),
               op(7, 84, (17, 2, 14, 1, 7), det=2),
               op(1, 72, (16, 3, 13, 1, 7), vel=2)],
          lfo=lfo(speed=40, delay=30, pitch=4, wave=2, pms=2), fx=[digital_chorus(), reverb(p2=0.35, p7=0.24)]),
]

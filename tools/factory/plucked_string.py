"""Plucked String: guitars from nylon to overdrive, harps, the lutes of many
lands (oud, bouzouki, pipa, balalaika, banjo, mandolin, ukulele), the
zithers of Asia (koto, guzheng), sitar and tanpura with their buzzing
bridge, and the hammered dulcimer. Each is plucked or struck: its
brightness falls with its envelope, the string's tone over the body."""
from common import *  # noqa: F401,F403

FOLDER = 'Plucked String'
# The loudest 400 ms of each voice at velocity 100 (LUFS) that the levels aim at.
TARGET_LUFS = -23.0
# Set when the folder is designed: the sound gate then holds it to every check.
REDESIGNED = True

VOICES = [
    # ------------------------------------------------------------ guitars
    # Nylon strings, sounding an octave under the written note as a guitar
    # does: a soft, round pluck, the 2nd and 3rd over the body, falling in a
    # second; a small room.
    voice('Guitar', 'pluck', alg=2, fb=2,
          ops=[op(1, 99, (31, 7, 8, 5, 8), vel=2, ks=1),
               op(1, 84, (31, 9, 7, 6, 8), vel=3),
               op(3, 62, (31, 12, 4, 8, 8)),
               op(2, 66, (31, 10, 6, 7, 8))],
          transpose=12, percussive=True, fx=[room(p7=0.16)]),
    # Steel strings: brighter and longer, a metallic 4th and 7th ringing over
    # the wood.
    voice('Steel Gtr', 'pluck', alg=4, fb=3,
          ops=[op(1, 99, (31, 6, 9, 4, 8), vel=1, ks=1),
               op(1, 84, (31, 10, 6, 6, 8), vel=3),
               op(4, 88, (31, 12, 2, 8, 8), vel=2, ks=1),
               op(7, 74, (31, 12, 3, 7, 8))],
          percussive=True, fx=[room(p2=0.2, p7=0.16)]),
    # Twelve strings: each course doubled, an octave pair and a unison pair
    # a few cents apart, a chorus of jangle.
    voice('12 String', 'pluck', alg=4, fb=2,
          ops=[op(1, 99, (31, 6, 8, 4, 8), vel=1, det=2, ks=1),
               op(1, 80, (31, 9, 7, 5, 8), vel=3),
               op(2, 92, (31, 7, 7, 5, 8), vel=1, det=5, ks=1),
               op(3, 72, (31, 9, 5, 6, 8))],
          percussive=True, fx=[studio_chorus(p1=0.5), room(p7=0.18)]),
    # An archtop played on the neck pickup: warm and woody, a short bloom.
    voice('Jazz Gtr', 'pluck', alg=1, fb=1,
          ops=[op(1, 99, (31, 6, 10, 4, 8), vel=1, ks=1),
               op(1, 72, (31, 8, 9, 5, 8), vel=3),
               op(2, 60, (31, 10, 5, 6, 8)),
               op(1, 66, (31, 12, 4, 7, 8))],
          percussive=True, fx=[room(p0=0.0, p2=0.3, p7=0.16)]),
    # A clean single-coil electric: a glassy, hollow quack (the 2:1 pair's odd
    # harmonics and a bright 5th), a touch of chorus.
    voice('Clean Gtr', 'pluck', alg=4, fb=2,
          ops=[op(1, 99, (31, 5, 11, 3, 8), vel=1, ks=1),
               op(2, 80, (31, 8, 10, 4, 8), vel=3),
               op(5, 76, (31, 12, 2, 8, 8), vel=2),
               op(1, 78, (31, 12, 4, 7, 8))],
          percussive=True, fx=[studio_chorus(p0=0.2, p1=0.6), room(p7=0.12)]),
    # Palm-muted through a driven amp, an octave down: a short, dark chug.
    voice('Muted Gtr', 'pluck', alg=2, fb=3,
          ops=[op(1, 99, (31, 12, 4, 12, 9), vel=2),
               op(1, 82, (31, 14, 3, 12, 9), vel=3),
               op(3, 70, (31, 18, 0, 14, 9)),
               op(1, 70, (31, 16, 2, 12, 9))],
          transpose=12,
          percussive=True, fx=[distortion(p0=0.8, p1=0.5, p2=0.35, p3=0.6), room(p7=0.1)]),
    # Funk rhythm: a scratchy, bright chank through an auto-wah (the LFO on
    # the modulator).
    voice('Funk Gtr', 'pluck', alg=3, fb=5,
          ops=[op(1, 99, (31, 9, 6, 8, 9), vel=2),
               op(3, 80, (31, 11, 5, 9, 9), vel=4, am=1),
               op(1, 80, (31, 10, 6, 8, 9)),
               op(5, 60, (31, 14, 2, 10, 9))],
          lfo=lfo(speed=40, amp=60, wave=2, ams=3), percussive=True, fx=[compressor(), room(p7=0.1)]),
    # A crunchy amp, rhythm chords an octave down: the guitar pushed into a
    # gritty overdrive.
    voice('Crunch Gtr', 'pluck', alg=2, fb=4,
          ops=[op(1, 99, (31, 6, 9, 4, 8), vel=1),
               op(1, 80, (31, 8, 8, 5, 8), vel=3),
               op(3, 66, (31, 10, 5, 6, 8)),
               op(2, 64, (31, 10, 6, 6, 8))],
          transpose=12, percussive=True, fx=[distortion(p0=0.8, p1=0.45, p2=0.5, p3=0.7), room(p7=0.14)]),
    # A lead guitar through heavy distortion, the pick's attack then a
    # sustained scream.
    voice('Dist Gtr', 'pluck', alg=0, fb=5,
          ops=[op(1, 99, (31, 4, 12, 2, 8), vel=1),
               op(1, 82, (31, 7, 9, 3, 8), vel=3),
               op(2, 70, (31, 10, 5, 5, 8)),
               op(3, 60, (31, 12, 3, 6, 8))],
          lfo=lfo(speed=34, delay=70, pitch=6, wave=2, pms=3),
          percussive=True, fx=[distortion(p0=0.9, p1=0.7, p2=0.3, p3=0.9), delay(p4=0.3, p7=0.14)]),
    # Natural harmonics: the 12th fret's octave and the 19th's twelfth, each
    # struck bright by a fast modulator and then glassy and long.
    voice('Flageolet', 'pluck', alg=4, fb=0,
          ops=[op(2, 99, (31, 5, 10, 3, 7), ks=1),
               op(6, 72, (31, 16, 0, 12, 7), vel=3),
               op(3, 80, (31, 8, 6, 6, 7)),
               op(9, 70, (31, 18, 0, 12, 7))],
          percussive=True, fx=[reverb(p2=0.4, p7=0.26)]),
    # ------------------------------------------------------------ harps
    # A concert harp: round and ringing, a soft 2nd that fades, a hall.
    voice('Harp', 'pluck', alg=4, fb=0,
          ops=[op(1, 99, (31, 5, 9, 3, 7), vel=2, ks=2),
               op(2, 66, (31, 8, 5, 5, 7), vel=4),
               op(1, 90, (31, 6, 8, 4, 7), det=4, ks=2),
               op(3, 70, (31, 10, 3, 6, 7))],
          percussive=True, fx=[reverb(p2=0.5, p7=0.3)]),
    # A Celtic harp with wire strings: brighter, a metallic ring and a long
    # shimmer.
    voice('Wire Harp', 'pluck', alg=4, fb=2,
          ops=[op(1, 99, (31, 4, 10, 2, 6), ks=1),
               op(1, 86, (31, 9, 4, 5, 6), vel=3),
               op(3, 84, (31, 7, 5, 4, 6), ks=1),
               op(7, 72, (31, 14, 0, 9, 6))],
          percussive=True, fx=[studio_chorus(p1=0.4), reverb(p2=0.55, p7=0.3)]),
    # ------------------------------------------------------------ lutes
    # A Renaissance lute: gut courses, mellow and nasal (a 3rd-harmonic
    # formant), quick to fade.
    voice('Lute', 'pluck', alg=4, fb=1,
          ops=[op(1, 99, (31, 8, 6, 6, 8), vel=2, ks=1),
               op(1, 72, (31, 10, 5, 7, 8), vel=3),
               op(3, 86, (31, 10, 4, 8, 8)),
               op(1, 70, (31, 12, 3, 8, 8))],
          percussive=True, fx=[room(p0=0.0, p2=0.3, p7=0.2)]),
    # An oud: fretless, dark and thick, plucked with a quill.
    voice('Oud', 'pluck', alg=2, fb=3,
          ops=[op(1, 99, (31, 7, 8, 5, 8), vel=2),
               op(1, 78, (31, 10, 6, 6, 8), vel=3),
               op(2, 64, (31, 12, 4, 8, 8)),
               op(4, 66, (31, 16, 0, 10, 8))],
          lfo=lfo(speed=24, delay=70, pitch=4, wave=2, pms=2),
          percussive=True, fx=[room(p2=0.3, p7=0.18)]),
    # A bouzouki: paired steel courses, bright and trebly, the octave string
    # ringing.
    voice('Bouzouki', 'pluck', alg=4, fb=3,
          ops=[op(1, 99, (31, 6, 9, 4, 8), vel=1, det=2, ks=1),
               op(3, 80, (31, 8, 7, 5, 8), vel=3),
               op(2, 90, (31, 6, 9, 4, 8), det=4, ks=1),
               op(5, 76, (31, 9, 5, 6, 8))],
          percussive=True, fx=[room(p7=0.14)]),
    # A pipa, an octave up: a hard, bright pluck with a quick buzz, fading
    # fast.
    voice('Pipa', 'pluck', alg=0, fb=4,
          ops=[op(1, 99, (31, 9, 6, 7, 8), vel=2, ks=1),
               op(1, 84, (31, 10, 7, 7, 8), vel=3),
               op(3, 76, (31, 14, 2, 9, 8)),
               op(2, 64, (31, 16, 0, 10, 8))],
          transpose=36, percussive=True, fx=[reverb(p2=0.3, p7=0.2)]),
    # A balalaika, an octave up: thin, triangular, strummed quickly (a
    # fast tremolo of the level).
    voice('Balalaika', 'pluck', alg=2, fb=2,
          ops=[op(1, 99, (31, 8, 7, 6, 8), vel=1, am=1),
               op(1, 76, (31, 10, 6, 7, 8), vel=3),
               op(4, 60, (31, 12, 4, 8, 8)),
               op(3, 64, (31, 12, 4, 8, 8))],
          lfo=lfo(speed=78, amp=40, wave=2, ams=2), transpose=36, percussive=True, fx=[room(p7=0.14)]),
    # A banjo: a drum-skin head (a half-sine carrier's snarl), a sharp twang
    # and a short, bright decay.
    voice('Banjo', 'pluck', alg=4, fb=4,
          ops=[op(1, 99, (31, 10, 5, 8, 9), vel=2, ks=1, wave=2),
               op(1, 88, (31, 12, 4, 9, 9), vel=3),
               op(5, 84, (31, 12, 3, 9, 9), ks=1),
               op(2, 80, (31, 14, 2, 10, 9))],
          percussive=True, fx=[room(p0=0.0, p7=0.1)]),
    # A mandolin, an octave up: doubled steel courses and its tremolo pick.
    voice('Mandolin', 'pluck', alg=4, fb=2,
          ops=[op(1, 99, (31, 6, 9, 4, 8), vel=1, det=2, am=1),
               op(1, 80, (31, 8, 7, 5, 8), vel=3),
               op(1, 96, (31, 6, 9, 4, 8), det=4, am=1),
               op(3, 74, (31, 9, 5, 6, 8))],
          lfo=lfo(speed=84, amp=40, wave=2, ams=2), transpose=36, percussive=True, fx=[room(p7=0.14)]),
    # A ukulele: small nylon strings, soft and sweet, short.
    voice('Ukulele', 'pluck', alg=1, fb=0,
          ops=[op(1, 99, (31, 9, 6, 7, 8), vel=2),
               op(1, 76, (31, 10, 5, 7, 8), vel=3),
               op(3, 54, (31, 12, 3, 8, 8)),
               op(2, 56, (31, 12, 3, 8, 8))],
          transpose=36,
          percussive=True, fx=[room(p0=0.0, p2=0.2, p7=0.12)]),
    # A shamisen: the plectrum slapping the skin (a noise burst) and a
    # buzzing, nasal string.
    voice('Shamisen', 'pluck', alg=2, fb=7,
          ops=[op(1, 99, (31, 9, 6, 7, 8), vel=2, wave=2),
               op(1, 80, (31, 11, 5, 8, 8), vel=3),
               op(6, 76, (31, 13, 3, 9, 8)),
               op(11, 74, (31, 22, 0, 14, 8), vel=2)],
          percussive=True, fx=[room(p2=0.2, p7=0.16)]),
    # ------------------------------------------------------------ zithers
    # A koto: silk strings, a clear tone with a bright, bending attack.
    voice('Koto', 'pluck', alg=0, fb=3,
          ops=[op(1, 99, (31, 7, 8, 5, 8), vel=2, ks=2),
               op(2, 80, (31, 8, 8, 5, 8), vel=4),
               op(1, 64, (31, 12, 3, 8, 8)),
               op(5, 58, (31, 16, 0, 10, 8))],
          lfo=lfo(speed=20, delay=50, pitch=6, wave=2, pms=3), percussive=True, fx=[reverb(p2=0.45, p7=0.28)]),
    # A guzheng: steel over silk, shimmering, longer than the koto, with a
    # wide vibrato.
    voice('Guzheng', 'pluck', alg=5, fb=2,
          ops=[op(1, 99, (31, 5, 9, 3, 7), ks=1),
               op(3, 82, (31, 8, 5, 5, 7)),
               op(6, 80, (31, 12, 2, 8, 7)),
               op(1, 90, (31, 12, 3, 8, 7), vel=3)],
          lfo=lfo(speed=26, delay=60, pitch=10, wave=2, pms=3), percussive=True,
          fx=[reverb(p2=0.5, p7=0.3)]),
    # A hammered dulcimer: struck wire courses, bright, inharmonic at the
    # strike, ringing long.
    voice('Dulcimer', 'pluck', alg=4, fb=0,
          ops=[op(1, 99, (31, 4, 10, 3, 6), det=2, ks=1),
               op(3.14, 70, (31, 12, 2, 8, 6), vel=3),
               op(1, 94, (31, 4, 10, 3, 6), det=5, ks=1),
               op(4, 76, (31, 8, 7, 5, 6))],
          percussive=True, fx=[reverb(p2=0.45, p7=0.26)]),
    # An autoharp: strummed chords' many strings, a soft jangle of squashed
    # sines, an octave course and a chorus of detuned courses.
    voice('Autoharp', 'pluck', alg=4, fb=3,
          ops=[op(1, 99, (31, 5, 8, 4, 7), det=1, wave=1),
               op(1, 64, (31, 7, 8, 5, 7)),
               op(2, 90, (31, 5, 8, 4, 7), det=5, wave=1),
               op(5, 80, (31, 14, 0, 8, 7))],
          percussive=True, fx=[synth_chorus(p1=0.3), reverb(p2=0.4, p7=0.22)]),
    # ------------------------------------------------------------ buzzing
    # A sitar, an octave down: the curved bridge makes a buzz that sweeps, a
    # formant of high partials held; sympathetic strings in a hall.
    voice('Sitar', 'pluck', alg=3, fb=6,
          ops=[op(1, 99, (31, 5, 10, 3, 7), vel=1, wave=1),
               op(5, 86, (31, 9, 5, 5, 7), vel=3),
               op(1, 82, (31, 6, 9, 4, 7)),
               op(3, 74, (31, 12, 3, 7, 7))],
          lfo=lfo(speed=22, delay=40, pitch=5, wave=2, pms=2), transpose=12, percussive=True,
          fx=[reverb(p2=0.4, p7=0.24)]),
    # A tanpura drone: the open string's long, buzzing bloom.
    voice('Tanpura', 'pluck', alg=1, fb=6,
          ops=[op(1, 99, (31, 3, 11, 2, 6), wave=1),
               op(1, 84, (31, 5, 9, 3, 6)),
               op(7, 70, (31, 6, 6, 4, 6)),
               op(1, 70, (31, 4, 9, 3, 6))],
          transpose=12, percussive=True, fx=[studio_chorus(p1=0.4), reverb(p2=0.5, p7=0.3)]),
]

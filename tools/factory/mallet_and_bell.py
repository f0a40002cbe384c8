"""Mallet & Bell: tuned bars, plates, drums and tines whose bright strike
decays to the body, and bells, gongs and bowls whose partials lie off the
harmonic series. Each voice is an instrument of its own."""
from common import *  # noqa: F401,F403

FOLDER = 'Mallet & Bell'
# The loudest 400 ms of each voice at velocity 100 (LUFS) that the levels aim at.
TARGET_LUFS = -22.0
# Set when the folder is designed: the sound gate then holds it to every check.
REDESIGNED = True

# A vibraphone's motor: the carriers carry am=1.
MOTOR = lfo(speed=38, amp=40, wave=2, ams=2)

VOICES = [
    # ---------------------------------------------------------- bells
    # A church bell, additive: the prime, a minor-third tierce (1.19), the
    # quint and the nominal, the upper ones dying first; an octave down.
    voice('Bell', 'bell', alg=7, fb=2,
          ops=[op(1, 99, (31, 3, 10, 3, 5), vel=1, ls=20),
               op(1.188, 84, (31, 5, 7, 4, 5), vel=2, ls=20),
               op(1.5, 76, (31, 6, 6, 5, 5), vel=2, ls=20),
               op(2, 84, (31, 4, 8, 4, 5), vel=3, ls=20)],
          transpose=12, percussive=True, fx=[reverb(p2=0.5, p7=0.28)]),
    # Tubular bells: a strike that excites partials at 2.82 and 5.19 over
    # the note (one modulator into three carriers).
    voice('Tubular', 'bell', alg=5, fb=0,
          ops=[op(1, 99, (31, 4, 9, 3, 5), vel=2, ls=25),
               op(2.82, 88, (31, 5, 8, 4, 5), ls=25),
               op(5.19, 70, (31, 8, 4, 6, 5), ls=25),
               op(1, 62, (31, 10, 3, 7, 5), vel=5)],
          percussive=True, fx=[reverb(p7=0.22)]),
    # A handbell: clean, a twelfth carrier and a 1.41 shimmer that fades.
    voice('Handbell', 'bell', alg=4, fb=0,
          ops=[op(1, 99, (31, 4, 10, 3, 6), vel=2, ls=25),
               op(1.41, 60, (31, 6, 6, 5, 6), vel=4),
               op(3, 88, (31, 6, 7, 5, 6), ls=25),
               op(1.41, 56, (31, 8, 4, 6, 6), vel=3)],
          percussive=True, fx=[room(p2=0.35, p7=0.22)]),
    # A carillon: smaller bells high up, the minor third loud, struck hard.
    voice('Carillon', 'bell', alg=7, fb=4,
          ops=[op(1, 99, (31, 4, 9, 3, 6), vel=1),
               op(1.188, 92, (31, 6, 6, 5, 6), vel=2),
               op(3, 80, (31, 8, 4, 6, 6)),
               op(2, 86, (31, 6, 6, 5, 6), vel=3)],
          transpose=36, percussive=True, fx=[reverb(p0=0.5, p2=0.45, p7=0.26)]),
    # A temple bell: huge and dark, two detuned strikes beating slowly
    # under a 1.41 hum.
    voice('Temple Bel', 'bell', alg=4, fb=0,
          ops=[op(1, 99, (31, 2, 11, 2, 4), det=0, ls=30),
               op(1.41, 60, (31, 3, 8, 3, 4), vel=3),
               op(1, 94, (31, 2, 11, 2, 4), det=6, ls=30),
               op(2.82, 60, (31, 4, 6, 4, 4), vel=3)],
          transpose=12, percussive=True, fx=[reverb(p2=0.65, p7=0.32)]),
    # A ship's bell: brass, a bright clang (2.82 under feedback) and a
    # short ring.
    voice('Ship Bell', 'bell', alg=2, fb=5,
          ops=[op(1, 99, (31, 6, 7, 5, 7), vel=2, ls=25),
               op(2.82, 70, (31, 8, 5, 6, 7), vel=4),
               op(1, 56, (31, 10, 3, 7, 7)),
               op(3.46, 56, (31, 9, 4, 7, 7), vel=3)],
          percussive=True, fx=[room(p7=0.16)]),
    # A pitched gong: the modulation blooms after the strike, the low
    # 1.41 partial swells and fades.
    voice('Gong', 'bell', alg=1, fb=3,
          ops=[op(1, 99, (31, 2, 11, 2, 4), ls=30),
               op(1.41, 66, (22, 3, 8, 3, 4), vel=3, ls=30),
               op(2.82, 58, (18, 3, 8, 3, 4)),
               op(1, 50, (31, 6, 4, 4, 4))],
          transpose=12, percussive=True, fx=[reverb(p2=0.7, p7=0.18)]),
    # A bonang: a small kettle gong, clear with an upper partial at 3.46
    # and a little beating.
    voice('Bonang', 'bell', alg=6, fb=0,
          ops=[op(1, 99, (31, 5, 8, 4, 6), vel=2, ls=25),
               op(1, 88, (31, 5, 8, 4, 6), det=5, ls=25),
               op(3.46, 90, (31, 6, 7, 5, 6), ls=25),
               op(2, 56, (31, 12, 2, 9, 6), vel=4)],
          percussive=True, fx=[room(p2=0.3, p7=0.2)]),
    # Agogo bells: a short high iron bell, its partials at 2.82 and 4.23.
    voice('Agogo', 'bell', alg=5, fb=4,
          ops=[op(1, 99, (31, 12, 3, 10, 9), vel=2),
               op(2.82, 90, (31, 12, 3, 10, 9)),
               op(4.23, 80, (31, 13, 2, 11, 9)),
               op(1, 54, (31, 14, 1, 11, 9), vel=3)],
          transpose=36, percussive=True, fx=[room(p7=0.12)]),
    # Almglocken: tuned cowbells, two square-ish plates a fifth apart (1 and
    # 1.5) with clangs at 3.46 and 5.19, short.
    voice('Almglocken', 'bell', alg=7, fb=0,
          ops=[op(1, 99, (31, 11, 4, 10, 10), wave=1, vel=1),
               op(1.5, 96, (31, 11, 4, 10, 10), wave=1, vel=1),
               op(3.46, 78, (31, 14, 2, 11, 10)),
               op(5.19, 54, (31, 16, 0, 12, 10))],
          transpose=36, percussive=True, fx=[room(p7=0.1)]),
    # Finger cymbals: tiny, very high and long, partials far apart.
    voice('Finger Cym', 'bell', alg=7, fb=0,
          ops=[op(1, 99, (31, 3, 10, 3, 5)),
               op(2.82, 90, (31, 4, 9, 3, 5)),
               op(5.64, 86, (31, 5, 8, 4, 5)),
               op(8.46, 80, (31, 6, 6, 5, 5))],
          transpose=36, percussive=True, fx=[reverb(p7=0.24)]),
    # A singing bowl struck and left ringing: two close carriers beating, a
    # 2.82 partial, a slow amplitude waver.
    voice('Sing Bowl', 'bell', alg=7, fb=0,
          ops=[op(1, 99, (31, 2, 12, 1, 4), det=1, am=1),
               op(1, 92, (31, 2, 12, 1, 4), det=6, am=1),
               op(2.82, 90, (31, 3, 10, 2, 4)),
               op(5.19, 60, (31, 5, 7, 3, 4))],
          lfo=lfo(speed=10, amp=30, wave=2, ams=1), percussive=True, fx=[reverb(p2=0.6, p7=0.3)]),
    # A crystal bowl: glass, pure, a faint 2.82 partial.
    voice('Glass Bowl', 'bell', alg=4, fb=0,
          ops=[op(1, 99, (31, 2, 12, 2, 4), ls=5),
               op(1, 48, (31, 6, 6, 5, 4), vel=4),
               op(2.82, 88, (31, 3, 10, 3, 4), ls=5),
               op(3.46, 40, (31, 8, 3, 6, 4), vel=3)],
          transpose=36, percussive=True, fx=[reverb(p2=0.55, p7=0.3)]),
    # A glass harmonica: rubbed glass that swells and holds, faint upper
    # partials off the series, a slow tremble.
    voice('Glass Harm', 'bell', alg=7, fb=0,
          ops=[op(1, 99, (16, 0, 15, 0, 6), am=1),
               op(2.82, 86, (16, 0, 15, 0, 6)),
               op(4.23, 76, (16, 0, 15, 0, 6)),
               op(2, 66, (16, 0, 15, 0, 6))],
          transpose=36, lfo=lfo(speed=24, amp=20, pitch=2, wave=2, pms=1, ams=1), fx=[reverb(p2=0.5, p7=0.28)]),
    # Wind chimes: thin tubes high up, 5.19 and 8.46 partials ringing.
    voice('Wind Chime', 'bell', alg=6, fb=0,
          ops=[op(1, 99, (31, 3, 10, 3, 5), ls=10),
               op(5.19, 90, (31, 4, 9, 3, 5), ls=10),
               op(2.82, 88, (31, 5, 8, 4, 5), ls=10),
               op(1, 54, (31, 8, 3, 6, 5), vel=4)],
          transpose=36, percussive=True, fx=[delay(p7=0.22), reverb(p7=0.2)]),
    # A triangle: a steel rod, a dense high shimmer (9.42 under a strong
    # index) over a weak fundamental.
    voice('Triangle', 'bell', alg=2, fb=2,
          ops=[op(1, 99, (31, 3, 10, 3, 5)),
               op(3.46, 64, (31, 4, 8, 3, 5)),
               op(1.41, 60, (31, 6, 6, 4, 5)),
               op(7.05, 56, (31, 8, 4, 6, 5))],
          transpose=36, percussive=True, fx=[room(p7=0.16)]),
    # An anvil: a hard steel clang, a high index on 1.41 with feedback,
    # quickly damped.
    voice('Anvil', 'bell', alg=3, fb=6,
          ops=[op(1, 99, (31, 8, 5, 7, 8), vel=2, ls=20),
               op(1.41, 72, (31, 9, 4, 7, 8), vel=4),
               op(3.46, 68, (31, 10, 4, 8, 8)),
               op(2.82, 70, (31, 11, 3, 8, 8))],
          percussive=True, fx=[room(p2=0.2, p7=0.16)]),
    # The FM bell: 3.5:1, the index falling slowly with the ring.
    voice('Digi Bell', 'bell', alg=4, fb=0,
          ops=[op(1, 99, (31, 3, 10, 3, 5), vel=2, ls=25),
               op(3.5, 72, (31, 4, 8, 4, 5), vel=5),
               op(1, 74, (31, 5, 8, 4, 5), ls=25),
               op(3.5, 60, (31, 6, 6, 5, 5), vel=3)],
          percussive=True, fx=[studio_chorus(p1=0.4), reverb(p7=0.22)]),
    # An ice bell: high and glassy, a light 1.41 index that melts away.
    voice('Ice Bell', 'bell', alg=4, fb=0,
          ops=[op(1, 99, (31, 4, 9, 4, 6)),
               op(1.41, 64, (31, 7, 5, 6, 6), vel=3),
               op(2.82, 84, (31, 5, 8, 4, 6)),
               op(1, 40, (31, 8, 4, 6, 6))],
          transpose=24, percussive=True, fx=[reverb(p2=0.5, p7=0.28)]),
    # A bell that swells in: the attack slowed, the index rising under it.
    voice('Bell Swell', 'bell', alg=4, fb=0,
          ops=[op(1, 99, (18, 2, 12, 2, 5), ls=20),
               op(3.46, 72, (14, 2, 11, 2, 5), vel=2),
               op(1, 86, (18, 2, 12, 2, 5), det=5, ls=20),
               op(1.41, 62, (15, 2, 11, 2, 5))],
          fx=[reverb(p2=0.5, p7=0.3)]),
    # A clock's chime: warm tubes in a wooden case, 2.82 over the note.
    voice('Clock Chim', 'bell', alg=3, fb=1,
          ops=[op(1, 99, (31, 4, 9, 4, 6), vel=2, ls=20),
               op(2.82, 66, (31, 6, 6, 5, 6), vel=3),
               op(1, 58, (31, 8, 4, 6, 6)),
               op(1.41, 50, (31, 8, 4, 6, 6))],
          percussive=True, fx=[room(p2=0.35, p7=0.22)]),
    # A dark, heavy bell an octave down: a 1.41 and 2.82 stack under the
    # note, the top filtered off, a close room.
    voice('Dark Bell', 'bell', alg=0, fb=0,
          ops=[op(1, 99, (31, 3, 10, 3, 4), ls=35),
               op(1.41, 66, (31, 3, 10, 3, 4), vel=3, ls=30),
               op(1, 56, (31, 5, 7, 4, 4)),
               op(2.82, 48, (31, 6, 6, 5, 4))],
          transpose=12, percussive=True, fx=[eq(p4=0.35, p5=0.3), room(p2=0.45, p7=0.22)]),
    # Fairy bells: tiny, bright, with repeats.
    voice('Fairy Bell', 'bell', alg=4, fb=0,
          ops=[op(1, 99, (31, 6, 7, 5, 7)),
               op(3.14, 70, (31, 8, 5, 6, 7), vel=4),
               op(4.23, 88, (31, 8, 6, 6, 7)),
               op(1, 50, (31, 10, 3, 8, 7))],
          transpose=36, percussive=True, fx=[delay(p7=0.3), reverb(p7=0.2)]),
    # A bell plate: a thick steel sheet struck, dense partials (1.73 and
    # 3.14 under feedback) over a clear note, a long ring.
    voice('Bell Plate', 'bell', alg=6, fb=5,
          ops=[op(1, 99, (31, 3, 10, 3, 5), vel=2, ls=20),
               op(1.73, 90, (31, 4, 9, 3, 5), ls=20),
               op(1, 70, (31, 6, 6, 5, 5), vel=2, ls=20),
               op(3.14, 66, (31, 6, 6, 5, 5), vel=4)],
          percussive=True, fx=[reverb(p2=0.55, p7=0.28)]),
    # ---------------------------------------------------------- mallets
    # A vibraphone: the bar's 1 and 4, a soft 4:1 strike, the motor on.
    voice('Vibes', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 4, 10, 3, 6), vel=2, ls=25, am=1),
               op(4, 62, (31, 10, 2, 8, 6), vel=5),
               op(4, 84, (31, 6, 7, 5, 6), ls=25, am=1),
               op(1, 40, (31, 12, 1, 9, 6))],
          lfo=MOTOR, percussive=True, fx=[studio_chorus(p1=0.4), reverb(p7=0.2)]),
    # Yarn mallets, motor off: the strike rounded, the bar singing.
    voice('Soft Vibes', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (30, 3, 11, 2, 5), vel=2, ls=20),
               op(1, 72, (30, 10, 2, 8, 5), vel=4),
               op(4, 74, (30, 6, 6, 5, 5), ls=20),
               op(1, 40, (30, 12, 0, 9, 5))],
          percussive=True, fx=[reverb(p2=0.45, p7=0.26)]),
    # Motor at full speed: a deep fast tremolo, the metal harder.
    voice('Motor Vibe', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 4, 10, 3, 6), vel=2, ls=25, am=1),
               op(10, 66, (31, 12, 1, 9, 6), vel=5),
               op(4, 88, (31, 6, 7, 5, 6), ls=25, am=1),
               op(2, 52, (31, 10, 2, 8, 6))],
          lfo=lfo(speed=60, amp=58, wave=2, ams=3), percussive=True, fx=[room(p7=0.16)]),
    # A marimba: rosewood bars (partials 1, 4 and 10), a woody knock.
    voice('Marimba', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 8, 6, 6, 8), vel=2, ks=1, ls=20),
               op(3.46, 78, (31, 16, 0, 12, 8), vel=4),
               op(4, 86, (31, 8, 6, 7, 8), ks=1, ls=20),
               op(10, 50, (31, 18, 0, 14, 8), vel=3)],
          percussive=True, fx=[room(p2=0.3, p7=0.2)]),
    # A bass marimba: an octave down, long resonators, a soft thump.
    voice('Bass Marim', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 6, 8, 5, 7), vel=2, ks=1, ls=15),
               op(1, 76, (31, 12, 0, 10, 7), vel=4),
               op(4, 86, (31, 8, 6, 7, 7), ks=1, ls=15),
               op(1.41, 48, (31, 16, 0, 12, 7))],
          transpose=12, percussive=True, fx=[room(p2=0.35, p7=0.2)]),
    # A xylophone: an octave up, hard mallets, the bar's twelfth (3:1).
    voice('Xylophone', 'mallet', alg=4, fb=2,
          ops=[op(1, 99, (31, 10, 4, 8, 9), vel=2, ks=1),
               op(3, 76, (31, 14, 1, 11, 9), vel=5),
               op(3, 88, (31, 10, 4, 8, 9), ks=1),
               op(7, 58, (31, 16, 0, 13, 9), vel=3)],
          transpose=36, percussive=True, fx=[room(p7=0.14)]),
    # A glockenspiel: steel bars two octaves up, a 2.82 clang that fades to
    # the pure bar.
    voice('Glock', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 5, 9, 4, 6), vel=2),
               op(2.82, 70, (31, 9, 3, 7, 6), vel=5),
               op(2.82, 84, (31, 6, 7, 5, 6)),
               op(1, 52, (31, 11, 2, 8, 6))],
          transpose=36, percussive=True, fx=[reverb(p7=0.2)]),
    # A celesta: hammered plates over wooden resonators, sweet and short;
    # the hammer a 1:1 index that dies, the plate's 4th partial ringing.
    voice('Celesta', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 7, 7, 6, 7), vel=2),
               op(1, 80, (31, 12, 4, 9, 7), vel=4),
               op(4, 86, (31, 8, 5, 7, 7)),
               op(1, 50, (31, 12, 1, 9, 7))],
          transpose=36, percussive=True, fx=[room(p2=0.35, p7=0.22)]),
    # A music box: steel comb teeth plucked by pins, a 5.19 plink.
    voice('Music Box', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 6, 8, 5, 6)),
               op(5.19, 66, (31, 12, 2, 9, 6), vel=3),
               op(3, 90, (31, 7, 6, 6, 6)),
               op(1, 46, (31, 12, 1, 9, 6))],
          transpose=36, percussive=True, fx=[reverb(p2=0.4, p7=0.26)]),
    # A kalimba: a thumb on a steel tine over a box, the tine's 5.64 plink.
    voice('Kalimba', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 8, 6, 7, 7), vel=2, ks=1, ls=20),
               op(5.64, 68, (31, 15, 0, 12, 7), vel=4),
               op(2, 60, (31, 12, 2, 9, 7), ks=1, ls=20),
               op(1, 50, (31, 14, 0, 11, 7))],
          percussive=True, fx=[room(p2=0.3, p7=0.18)]),
    # An mbira: tines with bottle-cap rattles that buzz through the note.
    voice('Mbira', 'mallet', alg=6, fb=7,
          ops=[op(1, 99, (31, 7, 7, 6, 7), vel=2, ks=1, ls=20),
               op(3, 80, (31, 12, 2, 9, 7), ks=1),
               op(6, 88, (31, 9, 6, 7, 7)),
               op(11, 84, (31, 6, 6, 5, 7))],
          percussive=True, fx=[room(p7=0.16)]),
    # A steel pan: the note, its octave and twelfth tuned into the dish, a
    # 2:1 index that speaks and settles.
    voice('Steel Drum', 'mallet', alg=4, fb=3,
          ops=[op(1, 99, (31, 6, 8, 5, 7), vel=2, ls=25),
               op(2, 74, (31, 9, 5, 7, 7), vel=5),
               op(2, 90, (31, 7, 7, 5, 7), ls=25),
               op(3, 62, (31, 11, 3, 8, 7), vel=3)],
          percussive=True, fx=[room(p2=0.3, p7=0.2)]),
    # The bass pan: an octave down, round, a short wobble at the attack.
    voice('Steel Bass', 'mallet', alg=3, fb=2,
          ops=[op(1, 99, (31, 6, 8, 5, 7), vel=2, ls=15),
               op(1, 66, (31, 10, 4, 8, 7), vel=4),
               op(2, 76, (31, 8, 8, 6, 7)),
               op(1, 58, (31, 12, 2, 9, 7))],
          transpose=12, percussive=True, fx=[room(p7=0.16)]),
    # A balafon: wooden bars over gourds whose membranes buzz.
    voice('Balafon', 'mallet', alg=5, fb=6,
          ops=[op(1, 99, (31, 9, 5, 7, 8), vel=2, ks=1, ls=20),
               op(4, 70, (31, 13, 1, 10, 8), ks=1),
               op(2, 80, (31, 9, 6, 8, 8)),
               op(1, 72, (31, 8, 6, 7, 8), vel=3)],
          percussive=True, fx=[distortion(p0=0.4, p1=0.3, p2=0.4, p3=0.5), room(p7=0.16)]),
    # A log drum: a slotted log, hollow and short (a 1.57 knock).
    voice('Log Drum', 'mallet', alg=3, fb=0,
          ops=[op(1, 99, (31, 11, 3, 9, 9), vel=2, ks=1, ls=15),
               op(1.57, 80, (31, 16, 0, 13, 9), vel=4),
               op(1, 60, (31, 14, 0, 11, 9)),
               op(2, 54, (31, 16, 0, 12, 9))],
          percussive=True, fx=[room(p2=0.3, p7=0.2)]),
    # A steel tongue drum: soft thumbs, a long warm note with its twelfth.
    voice('Tongue Drm', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 4, 10, 3, 5), vel=2, ls=20),
               op(2, 70, (31, 12, 0, 9, 5), vel=3),
               op(3, 82, (31, 5, 8, 4, 5), ls=20),
               op(1, 40, (31, 12, 0, 9, 5))],
          percussive=True, fx=[reverb(p2=0.5, p7=0.28)]),
    # A handpan: the note, its octave and a fifth above that ring together
    # after a soft, bright touch.
    voice('Hang Drum', 'mallet', alg=5, fb=0,
          ops=[op(1, 99, (31, 4, 10, 3, 5), vel=1, ls=20),
               op(2, 86, (31, 5, 8, 4, 5), ls=20),
               op(3, 80, (31, 6, 6, 5, 5), ls=20),
               op(1, 70, (31, 12, 0, 9, 5), vel=4)],
          percussive=True, fx=[eq(p2=0.7, p3=0.35), reverb(p2=0.45, p7=0.28)]),
    # A gender: bronze keys over tubes, two detuned at the beat (ombak).
    voice('Gender', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 4, 10, 3, 6), det=0, vel=2, ls=25),
               op(2.82, 76, (31, 10, 8, 8, 6), vel=4),
               op(1, 96, (31, 4, 10, 3, 6), det=6, ls=25),
               op(4, 74, (31, 10, 8, 8, 6), vel=3)],
          percussive=True, fx=[reverb(p2=0.4, p7=0.24)]),
    # A saron: thick bronze bars on a trough, loud and metallic.
    voice('Saron', 'mallet', alg=2, fb=4,
          ops=[op(1, 99, (31, 6, 7, 5, 7), vel=2, ls=25),
               op(3.46, 76, (31, 9, 9, 7, 7), vel=4),
               op(1, 64, (31, 10, 3, 8, 7)),
               op(2, 62, (31, 10, 4, 8, 7))],
          percussive=True, fx=[room(p2=0.3, p7=0.2)]),
    # An aluminium metallophone for the classroom: plain, bright, a little
    # hollow (half sines).
    voice('Metal Bars', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 5, 9, 4, 6), wave=2, vel=2),
               op(4, 62, (31, 10, 2, 8, 6), vel=4),
               op(3, 70, (31, 7, 5, 6, 6)),
               op(1, 48, (31, 10, 2, 8, 6))],
          transpose=36, percussive=True, fx=[room(p7=0.18)]),
    # Glass bars: a glass marimba, clean and bright, an icy 4.71 strike.
    voice('Glass Bars', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 6, 8, 5, 6)),
               op(4.71, 70, (31, 10, 2, 8, 6), vel=4),
               op(2, 86, (31, 7, 6, 6, 6)),
               op(6, 54, (31, 12, 1, 9, 6), vel=3)],
          transpose=36, percussive=True, fx=[digital_chorus(), reverb(p7=0.24)]),
    # A dulcitone: struck tuning forks, pure after a tiny high clang.
    voice('Dulcitone', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 4, 10, 3, 6), vel=2),
               op(12, 64, (31, 16, 0, 12, 6), vel=5),
               op(2, 60, (31, 8, 4, 6, 6)),
               op(14, 50, (31, 16, 0, 12, 6))],
          transpose=36, percussive=True, fx=[room(p2=0.3, p7=0.2)]),
    # Temple blocks: hollow wooden knocks, pitched, very short.
    voice('Temple Blk', 'mallet', alg=3, fb=5,
          ops=[op(1, 99, (31, 14, 1, 12, 10), vel=2, ks=1),
               op(2.82, 72, (31, 18, 0, 15, 10), vel=3),
               op(1, 66, (31, 16, 0, 13, 10)),
               op(1.57, 60, (31, 18, 0, 14, 10))],
          transpose=36, percussive=True, fx=[room(p2=0.3, p7=0.2)]),
    # An angklung: bamboo tubes shaken, a hollow tone rattling in a fast,
    # deep tremolo (a triangle: a square's edges click).
    voice('Angklung', 'mallet', alg=0, fb=0,
          ops=[op(1, 99, (31, 5, 8, 5, 6), am=1),
               op(2, 80, (31, 7, 6, 6, 6), vel=3),
               op(2, 72, (31, 12, 2, 9, 6)),
               op(1, 40, (31, 10, 2, 8, 6))],
          transpose=36, lfo=lfo(speed=72, amp=60, wave=2, ams=3), percussive=True, fx=[room(p2=0.3, p7=0.2)]),
    # A cimbalom: hammered courses of strings, bright and long, detuned.
    voice('Cimbalom', 'mallet', alg=4, fb=3,
          ops=[op(1, 99, (31, 5, 9, 4, 6), det=1, vel=2, ks=1, ls=25),
               op(1, 80, (31, 8, 6, 6, 6), vel=5),
               op(1, 94, (31, 5, 9, 4, 6), det=5, ks=1, ls=25),
               op(4, 64, (31, 10, 3, 8, 6), vel=3)],
          percussive=True, fx=[room(p2=0.3, p7=0.18)]),
    # Crotales: antique cymbals tuned, very high, a long shimmering ring.
    voice('Crotales', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 3, 10, 3, 5)),
               op(3.14, 78, (31, 9, 2, 7, 5), vel=4),
               op(5.19, 78, (31, 4, 8, 4, 5)),
               op(1, 40, (31, 8, 3, 6, 5))],
          transpose=36, percussive=True, fx=[reverb(p2=0.5, p7=0.26)]),
    # Boobams: tuned bamboo drums, a skin's thump over a hollow pitch.
    voice('Boobam', 'mallet', alg=2, fb=6,
          ops=[op(1, 99, (31, 10, 4, 8, 8), vel=2, ks=1, ls=15),
               op(1, 64, (31, 14, 0, 11, 8), vel=4),
               op(2, 56, (31, 16, 0, 12, 8)),
               op(1, 70, (31, 18, 0, 14, 8))],
          percussive=True, fx=[room(p2=0.25, p7=0.18)]),
    # A toy xylophone: plastic-capped metal keys, an octave up, a blunt
    # W4 tone.
    voice('Toy Xylo', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 7, 7, 7, 8), wave=3, ks=1),
               op(3, 70, (31, 14, 1, 11, 8), vel=4),
               op(1, 70, (31, 12, 2, 9, 8), ks=1),
               op(4.23, 56, (31, 16, 0, 12, 8))],
          transpose=36, percussive=True, fx=[eq(p4=0.7, p5=0.5), room(p7=0.14)]),
]

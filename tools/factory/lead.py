"""Lead: solo voices for the right hand. Saws, squares and syncs, formants
and voices, whistles and airy pipes, screaming and distorted guitars-to-be,
glides and chip tunes: each voice a lead of its own character, most in the
8' register, some an octave up or down."""
from common import *  # noqa: F401,F403

FOLDER = 'Lead'
# The loudest 400 ms of each voice at velocity 100 (LUFS) that the levels aim at.
TARGET_LUFS = -22.0
# Set when the folder is designed: the sound gate then holds it to every check.
REDESIGNED = True

# A player's vibrato: comes in after the note has spoken.
VIB = lfo(speed=34, delay=55, pitch=6, wave=2, pms=3)
SLOW_VIB = lfo(speed=26, delay=70, pitch=8, wave=2, pms=3)
FAST_VIB = lfo(speed=48, delay=30, pitch=5, wave=2, pms=3)
ECHO = delay(p7=0.22)

VOICES = [
    # ---------------------------------------------------------- saws
    # The classic: a 1:1 stack whose top operator feeds back into a ramp;
    # velocity on the second stage opens the edge.
    voice('SawLead', 'lead', alg=0, fb=6,
          ops=[op(1, 99, (27, 2, 14, 1, 9), ls=10),
               op(1, 80, (27, 3, 13, 1, 9), vel=4),
               op(1, 74, (27, 3, 13, 1, 9)),
               op(1, 78, (27, 2, 14, 0, 9))],
          lfo=VIB, fx=[ECHO]),
    # Two saws a few cents apart, one each side of the pitch: wide and fat.
    voice('Fat Saw', 'lead', alg=4, fb=6,
          ops=[op(1, 99, (29, 2, 14, 1, 9), det=0, ls=10),
               op(1, 82, (29, 3, 13, 1, 9), det=0, vel=3),
               op(1, 99, (29, 2, 14, 1, 9), det=6, ls=10),
               op(1, 84, (29, 2, 14, 0, 9), det=6)],
          lfo=lfo(speed=30, delay=70, pitch=4, wave=2, pms=2), fx=[synth_chorus(), room(p7=0.12)]),
    # Three detuned ramps from one feedback operator, chorused: a wall.
    voice('Supersaw', 'lead', alg=5, fb=6,
          ops=[op(1, 99, (28, 2, 14, 1, 9), det=2, ls=12),
               op(1, 99, (28, 2, 14, 1, 9), det=3, ls=12),
               op(1, 99, (28, 2, 14, 1, 9), det=4, ls=12),
               op(1, 86, (28, 0, 15, 0, 9))],
          fx=[studio_chorus(p0=0.3), reverb(p7=0.2)]),
    # Saw an octave over its own sine sub, a feet-on-the-floor mono lead.
    voice('Sub Saw', 'lead', alg=6, fb=6,
          ops=[op(1, 99, (27, 2, 14, 1, 9), ls=8),
               op(1, 80, (27, 3, 13, 1, 9), ls=8),
               op(2, 97, (27, 2, 14, 1, 9), ls=12),
               op(2, 82, (27, 2, 14, 0, 9))],
          poly_mono=1, portamento_time=18, portamento_mode=1, transpose=12),
    # A saw and its octave: a thin, ringing 4' over the 8'.
    voice('Oct Saw', 'lead', alg=4, fb=5,
          ops=[op(1, 97, (27, 3, 13, 1, 9), ls=10),
               op(1, 76, (27, 3, 13, 1, 9)),
               op(2, 99, (27, 3, 13, 1, 9), ls=14),
               op(2, 80, (27, 2, 14, 0, 9), vel=3)],
          lfo=VIB, fx=[flanger(p7=0.3)]),
    # Parallel fifths an octave down: the power chord of a rock lead.
    voice('Fifths', 'lead', alg=6, fb=5,
          ops=[op(1, 90, (27, 2, 14, 1, 9)),
               op(3, 94, (27, 2, 14, 1, 9), ls=12),
               op(2, 99, (27, 2, 14, 1, 9), ls=12),
               op(2, 78, (27, 3, 13, 0, 9))],
          transpose=12, fx=[distortion(p0=0.6, p1=0.4, p2=0.4, p3=0.5), room(p7=0.12)]),
    # A low saw lead, a growl under the melody.
    voice('Bass Lead', 'lead', alg=1, fb=5,
          ops=[op(1, 99, (27, 4, 13, 1, 9), ls=6),
               op(1, 78, (27, 5, 11, 1, 9), vel=4),
               op(2, 56, (27, 7, 9, 1, 9)),
               op(1, 80, (27, 3, 13, 0, 9))],
          poly_mono=1, portamento_time=12, portamento_mode=1, transpose=12),
    # ---------------------------------------------------------- squares
    # Odd harmonics from a 2:1 modulator, driven hard: a hollow square, bright.
    voice('Square', 'lead', alg=0, fb=0,
          ops=[op(1, 99, (27, 1, 15, 0, 9), ls=10),
               op(2, 86, (27, 1, 15, 0, 9), vel=2),
               op(2, 70, (27, 2, 14, 0, 9)),
               op(2, 60, (27, 2, 14, 0, 9))],
          lfo=FAST_VIB, fx=[room(p7=0.1)]),
    # A square a little softer, with the wave's squash for the odd partials
    # and a slow sweep of its index.
    voice('Hollow', 'lead', alg=1, fb=0,
          ops=[op(1, 99, (26, 2, 14, 1, 8), wave=1),
               op(2, 72, (22, 2, 14, 1, 8), am=1),
               op(2, 56, (24, 3, 12, 1, 8)),
               op(6, 44, (24, 3, 12, 1, 8))],
          lfo=lfo(speed=20, amp=40, wave=2, ams=2), fx=[room(p7=0.14)]),
    # A console's pulse: square, instant, a fast, wide vibrato at once.
    voice('Chip', 'lead', alg=0, fb=0,
          ops=[op(1, 99, (27, 0, 15, 0, 12)),
               op(2, 82, (27, 0, 15, 0, 12)),
               op(2, 56, (27, 0, 15, 0, 12)),
               op(4, 50, (27, 0, 15, 0, 12))],
          lfo=lfo(speed=62, delay=20, pitch=10, wave=2, pms=3), poly_mono=1),
    # A narrow pulse: the half-sine wave's even partials over a square.
    voice('Pulse', 'lead', alg=3, fb=3,
          ops=[op(1, 99, (27, 2, 14, 1, 9), wave=2, ls=8),
               op(2, 74, (27, 2, 14, 1, 9)),
               op(1, 70, (27, 3, 13, 1, 9)),
               op(1, 66, (27, 3, 13, 0, 9))],
          lfo=VIB, fx=[ECHO]),
    # ---------------------------------------------------------- syncs and sweeps
    # A hard-synced oscillator: a high modulator's formant falls as the
    # envelope closes, then rings on.
    voice('Sync', 'lead', alg=2, fb=4,
          ops=[op(1, 99, (27, 2, 14, 1, 9), ls=10),
               op(5, 78, (27, 6, 11, 1, 9), vel=4),
               op(1, 62, (27, 5, 11, 1, 9)),
               op(1, 70, (27, 2, 14, 0, 9))],
          lfo=VIB, fx=[ECHO]),
    # The sync sweep the other way: the index opens slowly under the note.
    voice('Sync Rise', 'lead', alg=1, fb=3,
          ops=[op(1, 99, (27, 2, 14, 1, 9), ls=10),
               op(3, 84, (14, 2, 14, 1, 9), vel=3),
               op(7, 52, (12, 2, 14, 1, 9)),
               op(1, 60, (27, 2, 14, 0, 9))],
          fx=[phaser(p7=0.3)]),
    # A chirp: a spike of index at the attack that snaps shut.
    voice('Chirp', 'lead', alg=0, fb=5,
          ops=[op(1, 99, (27, 2, 14, 1, 9), ls=8),
               op(1, 74, (27, 3, 13, 1, 9)),
               op(4, 90, (27, 12, 6, 2, 9)),
               op(1, 72, (27, 14, 5, 1, 9))],
          lfo=VIB, poly_mono=1, percussive=True, fx=[ECHO]),
    # ---------------------------------------------------------- voices and formants
    # A sung "ah": the fundamental under a formant at the 3rd and 4th harmonics.
    voice('Vox Lead', 'lead', alg=4, fb=2,
          ops=[op(1, 99, (24, 2, 14, 1, 8), ls=8),
               op(1, 62, (24, 2, 14, 1, 8)),
               op(3, 92, (24, 2, 14, 1, 8), ls=14),
               op(1, 74, (24, 2, 14, 1, 8))],
          lfo=SLOW_VIB, fx=[reverb(p7=0.22)]),
    # A darker "oo": the formant at the 2nd harmonic, breathy.
    voice('Ooh Lead', 'lead', alg=5, fb=3,
          ops=[op(1, 99, (22, 2, 14, 1, 8)),
               op(2, 94, (22, 2, 14, 1, 8), ls=10),
               op(5, 76, (22, 2, 14, 1, 8), ls=20),
               op(1, 58, (22, 2, 14, 0, 8))],
          lfo=SLOW_VIB, fx=[reverb(p2=0.4, p7=0.25)]),
    # A talk box: the mouth opens on each note, from a closed "w" to an
    # open vowel (a formant carrier at the 4th harmonic speaks late).
    voice('Talk Box', 'lead', alg=4, fb=5,
          ops=[op(1, 99, (26, 2, 14, 1, 9), ls=8),
               op(1, 84, (26, 9, 9, 1, 9), vel=3),
               op(4, 92, (16, 2, 14, 1, 9), ls=20),
               op(1, 70, (26, 2, 14, 0, 9))],
          lfo=SLOW_VIB),
    # A wah that opens with each note: the index swells after the attack.
    voice('Wah Lead', 'lead', alg=3, fb=5,
          ops=[op(1, 99, (27, 2, 14, 1, 9), ls=8),
               op(2, 82, (16, 8, 10, 1, 9), vel=3),
               op(1, 76, (18, 4, 12, 1, 9)),
               op(1, 66, (27, 2, 14, 0, 9))],
          lfo=VIB, fx=[room(p7=0.12)]),
    # A buzzing membrane: half sines and a nasal, wide vibrato.
    voice('Kazoo', 'lead', alg=4, fb=4,
          ops=[op(1, 99, (26, 2, 14, 1, 8), wave=2),
               op(1, 72, (26, 2, 14, 1, 8)),
               op(4, 86, (26, 2, 14, 1, 8), wave=3, ls=20),
               op(2, 70, (26, 2, 14, 0, 8))],
          lfo=lfo(speed=40, delay=25, pitch=9, wave=2, pms=3)),
    # A bagpipe's chanter: loud, nasal and unbroken.
    voice('Chanter', 'lead', alg=2, fb=6,
          ops=[op(1, 99, (28, 1, 15, 0, 10)),
               op(3, 80, (28, 1, 15, 0, 10)),
               op(2, 74, (28, 1, 15, 0, 10)),
               op(1, 82, (28, 1, 15, 0, 10))],
          fx=[reverb(p0=0.5, p7=0.2)]),
    # A bowed two-string fiddle: nasal, sliding, with a slow expressive vibrato.
    voice('Erhu Lead', 'lead', alg=3, fb=4,
          ops=[op(1, 99, (20, 2, 14, 1, 8)),
               op(4, 66, (18, 3, 13, 1, 8)),
               op(1, 84, (18, 2, 14, 1, 8), vel=3),
               op(2, 62, (18, 2, 14, 0, 8))],
          lfo=lfo(speed=28, delay=60, pitch=12, wave=2, pms=3), poly_mono=1, portamento_time=22, portamento_mode=1,
          fx=[reverb(p2=0.35, p7=0.22)]),
    # ---------------------------------------------------------- pipes and whistles
    # A whistled tune: a sine, a breath and a singer's vibrato.
    voice('Whistle', 'flute', alg=6, fb=7,
          ops=[op(1, 99, (24, 1, 15, 0, 9)),
               op(2, 30, (24, 2, 13, 1, 9)),
               op(9, 68, (27, 10, 7, 2, 9)),
               op(1, 90, (27, 0, 15, 0, 9))],
          lfo=lfo(speed=40, delay=40, pitch=12, wave=2, pms=3), transpose=48, fx=[room(p7=0.16)]),
    # A breathy synth flute: more air than tone, an octave up.
    voice('Air Lead', 'flute', alg=6, fb=7,
          ops=[op(1, 99, (20, 2, 14, 1, 8)),
               op(3, 52, (20, 3, 12, 1, 8)),
               op(4, 74, (20, 0, 15, 0, 8)),
               op(2, 92, (27, 0, 15, 0, 8))],
          lfo=SLOW_VIB, transpose=36, fx=[reverb(p7=0.26)]),
    # A synth pipe: a chiff of noise, then a round tone with a little fifth.
    voice('Pipe Lead', 'flute', alg=5, fb=7,
          ops=[op(1, 99, (24, 2, 14, 1, 9)),
               op(3, 60, (24, 2, 14, 1, 9)),
               op(6, 80, (27, 12, 4, 4, 9)),
               op(3, 80, (27, 8, 6, 1, 9))],
          lfo=VIB, fx=[ECHO]),
    # The theremin: a near-sine with a little buzz, gliding, a slow wide
    # vibrato.
    voice('Theremin', 'lead', alg=0, fb=0,
          ops=[op(1, 99, (22, 1, 15, 0, 7), wave=2),
               op(1, 70, (20, 1, 15, 0, 7)),
               op(2, 52, (20, 1, 15, 0, 7)),
               op(1, 20, (20, 1, 15, 0, 7))],
          lfo=lfo(speed=28, delay=45, pitch=14, wave=2, pms=3), poly_mono=1, portamento_time=40, portamento_mode=1, transpose=36,
          fx=[reverb(p2=0.4, p7=0.24)]),
    # ---------------------------------------------------------- thin and metallic
    # A wire: the fundamental thin under a bright band of the 5th to 8th
    # harmonics.
    voice('Wire', 'lead', alg=4, fb=3,
          ops=[op(1, 94, (27, 2, 14, 1, 9)),
               op(1, 50, (27, 2, 14, 1, 9)),
               op(6, 99, (27, 2, 14, 1, 9), ls=30),
               op(1, 76, (27, 2, 14, 0, 9))],
          lfo=FAST_VIB, transpose=36, fx=[ECHO]),
    # Glassy and harmonic: the doubled waves put the octave over every partial.
    voice('Glass Lead', 'lead', alg=4, fb=2,
          ops=[op(1, 99, (29, 3, 13, 1, 9), wave=4),
               op(2, 60, (29, 3, 13, 1, 9)),
               op(4, 88, (29, 3, 13, 1, 9), wave=6, ls=8),
               op(1, 60, (29, 3, 13, 1, 9))],
          lfo=VIB, transpose=36, fx=[reverb(p7=0.24)]),
    # Steel: sparse high partials from a 7:1 modulator, a bright ringing edge.
    voice('Steel', 'lead', alg=2, fb=2,
          ops=[op(1, 99, (27, 3, 13, 1, 9), ls=10),
               op(7, 70, (27, 5, 11, 1, 9), vel=3),
               op(1, 60, (27, 5, 11, 1, 9)),
               op(1, 62, (27, 2, 14, 0, 9))],
          fx=[room(p0=0.0, p7=0.2)]),
    # A lead with a bell's strike: harmonic, but the 4th rings over the body
    # at the attack.
    voice('Bell Lead', 'lead', alg=4, fb=0,
          ops=[op(1, 99, (27, 2, 14, 1, 9), ls=8),
               op(1, 64, (27, 3, 13, 1, 9)),
               op(4, 90, (27, 7, 11, 2, 9), ls=20),
               op(3, 68, (27, 6, 10, 2, 9))],
          lfo=VIB, fx=[reverb(p7=0.22)]),
    # ---------------------------------------------------------- driven
    # A saw through an amp: the guitar-hero lead.
    voice('Dist Lead', 'lead', alg=0, fb=6,
          ops=[op(1, 99, (27, 3, 13, 1, 9)),
               op(1, 76, (27, 4, 12, 1, 9), vel=3),
               op(2, 56, (27, 4, 12, 1, 9)),
               op(1, 70, (27, 2, 14, 0, 9))],
          lfo=SLOW_VIB, fx=[distortion(p0=0.8, p1=0.35, p2=0.45, p3=0.45), room(p7=0.16)]),
    # A square through a fuzz box: rounder, woolly.
    voice('Fuzz', 'lead', alg=0, fb=0,
          ops=[op(1, 99, (27, 3, 13, 1, 9)),
               op(2, 72, (27, 4, 12, 1, 9)),
               op(1, 50, (27, 4, 12, 1, 9)),
               op(1, 30, (27, 2, 14, 0, 9))],
          transpose=12, fx=[distortion(p0=0.9, p1=0.2, p2=0.25, p3=0.45)]),
    # A sustained guitar that feeds back: the octave-and-fifth swells in.
    voice('Feedback', 'lead', alg=6, fb=5,
          ops=[op(1, 99, (27, 6, 10, 2, 9)),
               op(1, 60, (27, 5, 10, 1, 9)),
               op(3, 99, (12, 2, 14, 0, 9), ls=14),
               op(1, 74, (27, 4, 12, 1, 9))],
          fx=[distortion(p0=0.7, p1=0.4, p2=0.4, p3=0.5), reverb(p7=0.18)]),
    # A scream: a high, bright, fast vibrato, all edge.
    voice('Scream', 'lead', alg=1, fb=6,
          ops=[op(1, 99, (27, 2, 14, 1, 9)),
               op(1, 88, (27, 2, 14, 1, 9), vel=2),
               op(3, 68, (27, 2, 14, 1, 9)),
               op(1, 80, (27, 2, 14, 0, 9))],
          lfo=lfo(speed=54, delay=35, pitch=8, wave=2, pms=3), transpose=36, fx=[ECHO]),
    # ---------------------------------------------------------- synth characters
    # A plucked attack that holds: a bright bite, then a round sustain.
    voice('Pluck Lead', 'lead', alg=4, fb=4,
          ops=[op(1, 99, (27, 5, 12, 1, 9), ls=8),
               op(1, 88, (27, 9, 7, 2, 9), vel=4),
               op(2, 86, (27, 4, 12, 1, 9), ls=12),
               op(1, 60, (27, 4, 12, 0, 9))],
          transpose=36, percussive=True, fx=[ECHO]),
    # Mono and gliding: every note slides from the last one.
    voice('Glide', 'lead', alg=0, fb=5,
          ops=[op(1, 99, (27, 2, 14, 1, 9), ls=8),
               op(1, 74, (27, 3, 13, 1, 9), vel=3),
               op(1, 60, (27, 3, 13, 1, 9)),
               op(3, 50, (27, 2, 14, 0, 9))],
          poly_mono=1, portamento_time=45, portamento_mode=1, fx=[room(p7=0.14)]),
    # A rave hoover: detuned, a pitch that sags and returns, octaves.
    voice('Hoover', 'lead', alg=4, fb=6,
          ops=[op(2, 99, (27, 2, 14, 1, 9), det=0),
               op(2, 80, (27, 2, 14, 1, 9), det=0),
               op(1, 99, (27, 2, 14, 1, 9), det=6),
               op(1, 82, (27, 2, 14, 0, 9), det=6)],
          lfo=lfo(speed=12, pitch=7, wave=2, pms=2, sync=1), transpose=12, fx=[studio_chorus(p0=0.6), reverb(p7=0.18)]),
    # A computer: the filter jumps at random (sample and hold on the index).
    voice('Computer', 'lead', alg=0, fb=3,
          ops=[op(1, 99, (27, 1, 15, 0, 9), ls=8),
               op(2, 84, (27, 1, 15, 0, 9), am=1),
               op(3, 60, (27, 1, 15, 0, 9)),
               op(1, 50, (27, 1, 15, 0, 9))],
          lfo=lfo(speed=40, amp=50, wave=3, ams=2), fx=[ECHO]),
    # A growl: the modulator's level shakes fast, a throat's rasp.
    voice('Growl', 'lead', alg=2, fb=5,
          ops=[op(1, 99, (27, 2, 14, 1, 9)),
               op(2, 78, (27, 2, 14, 1, 9), am=1),
               op(1, 60, (27, 2, 14, 1, 9)),
               op(1, 76, (27, 2, 14, 0, 9))],
          lfo=lfo(speed=62, amp=28, wave=2, ams=2), transpose=12, fx=[distortion(p0=0.6, p1=0.3, p2=0.3, p3=0.5)]),
    # A resonant lead: a peak rides over a saw, like a filter turned up.
    voice('Reso Lead', 'lead', alg=5, fb=5,
          ops=[op(1, 99, (27, 2, 14, 1, 9), ls=8),
               op(1, 80, (27, 2, 14, 1, 9)),
               op(8, 90, (27, 4, 11, 1, 9), ls=30),
               op(1, 66, (27, 2, 14, 0, 9))],
          lfo=VIB, fx=[phaser(p7=0.25)]),
    # Synth brass as a solo: the index swells with the note and the velocity.
    voice('Brass Lead', 'lead', alg=2, fb=5,
          ops=[op(1, 99, (26, 3, 13, 1, 8), ls=8),
               op(1, 80, (20, 4, 12, 1, 8), vel=5),
               op(1, 64, (20, 4, 12, 1, 8)),
               op(2, 56, (22, 4, 12, 0, 8))],
          lfo=SLOW_VIB, fx=[room(p7=0.18)]),
    # A percussive organ lead: 8' and 4' with a key click and a third
    # harmonic's percussion.
    voice('Organ Lead', 'lead', alg=7, fb=4,
          ops=[op(1, 88, (27, 0, 15, 0, 10)),
               op(2, 96, (27, 0, 15, 0, 10)),
               op(3, 94, (27, 9, 8, 3, 10)),
               op(6, 80, (27, 0, 15, 0, 10))],
          lfo=lfo(speed=52, pitch=3, wave=2, pms=2), fx=[phaser(p0=0.5, p7=0.3)]),
    # A phased saw that sweeps as it holds.
    voice('Phase Lead', 'lead', alg=0, fb=6,
          ops=[op(1, 99, (26, 2, 14, 1, 9), ls=8),
               op(1, 70, (26, 3, 13, 1, 9)),
               op(1, 60, (26, 3, 13, 1, 9)),
               op(2, 58, (26, 2, 14, 0, 9))],
          fx=[phaser(), reverb(p7=0.14)]),
    # A soft, rounded lead for slow tunes: odd partials in half sines, an
    # easy attack.
    voice('Soft Lead', 'lead', alg=2, fb=0,
          ops=[op(1, 99, (20, 2, 14, 1, 7), wave=1),
               op(2, 76, (18, 3, 13, 1, 7)),
               op(2, 52, (18, 3, 13, 1, 7)),
               op(3, 56, (18, 3, 13, 1, 7))],
          lfo=SLOW_VIB, fx=[reverb(p2=0.45, p7=0.28)]),
    # A lead an octave up, bright and piercing over a band.
    voice('High Lead', 'lead', alg=3, fb=5,
          ops=[op(1, 99, (27, 2, 14, 1, 9)),
               op(2, 66, (27, 3, 13, 1, 9)),
               op(1, 70, (27, 3, 13, 1, 9)),
               op(1, 70, (27, 2, 14, 0, 9))],
          lfo=FAST_VIB, transpose=36, fx=[ECHO]),
    # A clavinet-like nasal bite, sustaining: half-sine carriers, a 3:1 edge.
    voice('Nasal', 'lead', alg=4, fb=2,
          ops=[op(1, 99, (27, 3, 13, 1, 9), wave=2),
               op(3, 76, (27, 4, 12, 1, 9), vel=3),
               op(1, 90, (27, 3, 13, 1, 9), wave=3),
               op(1, 70, (27, 3, 13, 0, 9))],
          lfo=VIB),
    # A lo-fi lead: doubled-wave carriers, jagged and digital.
    voice('Lo-Fi', 'lead', alg=4, fb=4,
          ops=[op(1, 99, (27, 1, 15, 0, 9), wave=5),
               op(1, 70, (27, 1, 15, 0, 9)),
               op(1, 88, (27, 1, 15, 0, 9), wave=7),
               op(2, 70, (27, 1, 15, 0, 9))],
          fx=[ECHO]),
    # A space lead: a slow pitch wobble, a long echo.
    voice('Space', 'lead', alg=4, fb=3,
          ops=[op(1, 99, (24, 2, 14, 1, 7)),
               op(2, 70, (24, 2, 14, 1, 7)),
               op(3, 80, (24, 2, 14, 1, 7), ls=20),
               op(1, 68, (24, 2, 14, 0, 7))],
          lfo=lfo(speed=14, pitch=10, wave=2, pms=3), fx=[delay(p2=0.6, p4=0.5, p7=0.3), reverb(p7=0.3)]),
    # A trumpet-like synth solo with a bend into each note.
    voice('Bender', 'lead', alg=1, fb=5,
          ops=[op(1, 99, (28, 2, 14, 1, 9), ls=8),
               op(1, 76, (24, 3, 13, 1, 9), vel=3),
               op(2, 60, (24, 3, 13, 1, 9)),
               op(1, 70, (28, 2, 14, 0, 9))],
          lfo=lfo(speed=10, pitch=8, wave=0, pms=2, sync=1), poly_mono=1, portamento_time=30, portamento_mode=1),
    # A mellow solo saw through a tube: darker, singing sustain.
    voice('Warm Lead', 'lead', alg=2, fb=4,
          ops=[op(1, 99, (27, 2, 14, 1, 8)),
               op(1, 70, (26, 3, 13, 1, 8), vel=3),
               op(1, 56, (26, 3, 13, 1, 8)),
               op(1, 62, (27, 2, 14, 0, 8))],
          lfo=SLOW_VIB, fx=[eq(p4=0.35, p5=0.3), room(p7=0.16)]),
]

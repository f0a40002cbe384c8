"""Bass: electric basses fingered, picked, slapped and fretless; upright and
acoustic basses; synth basses from the round sub to the resonant acid line;
organ, brass and sub basses. Almost every one opens bright and falls to its
body (a percussive index envelope); each is an instrument or character of
its own."""
from common import *  # noqa: F401,F403

FOLDER = 'Bass'
# The loudest 400 ms of each voice at velocity 100 (LUFS) that the levels aim at.
TARGET_LUFS = -23.0
# Set when the folder is designed: the sound gate then holds it to every check.
REDESIGNED = True

# The LFOs a few voices share: a slow wah, a fast wobble, a bowed vibrato.
WAH = lfo(speed=22, amp=50, wave=2, ams=3)
WOBBLE = lfo(speed=34, amp=70, wave=2, ams=2, sync=1)

VOICES = [
    # ------------------------------------------------------------ electric
    # Fingers on a round-wound string: a 1:1 growl that settles, a short 3rd
    # for the string's snap and a little feedback for the wood.
    voice('Fingered', 'bass', alg=2, fb=3,
          ops=[op(1, 99, (31, 5, 12, 3, 9), vel=1),
               op(1, 82, (31, 8, 12, 3, 9), vel=3),
               op(3, 72, (31, 15, 3, 6, 9)),
               op(1, 70, (31, 6, 11, 3, 9))],
          transpose=12,
          percussive=True),
    # A plectrum: a bright edge from a second pair an octave up that dies
    # fast, and a click at the 5th harmonic.
    voice('Pick', 'bass', alg=4, fb=4,
          ops=[op(1, 99, (31, 7, 11, 4, 9), vel=1),
               op(1, 84, (31, 8, 11, 4, 9), vel=4),
               op(2, 88, (31, 10, 8, 6, 9)),
               op(5, 82, (31, 16, 2, 10, 9))],
          transpose=12,
          percussive=True),
    # Picked with a felt pick near the neck: the edge without the click, a
    # 2:1 index (hollow, odd) and only a trace of the even harmonics.
    voice('Dark Pick', 'bass', alg=2, fb=2,
          ops=[op(1, 99, (31, 6, 12, 3, 9), ls=25),
               op(2, 80, (31, 9, 10, 4, 9), vel=4),
               op(2, 60, (31, 14, 3, 7, 9)),
               op(1, 52, (31, 11, 6, 5, 9))],
          transpose=12,
          percussive=True),
    # The thumb on the low string: a hard knock of noise, then the body
    # with a 7th ringing on in the slap's bright sustain.
    voice('Slap', 'bass', alg=2, fb=7,
          ops=[op(1, 99, (31, 9, 10, 5, 9), vel=2),
               op(1, 86, (31, 8, 12, 4, 9), vel=3),
               op(7, 80, (31, 12, 3, 10, 9)),
               op(1, 84, (31, 16, 0, 12, 9), vel=2)],
          transpose=12,
          percussive=True, fx=[compressor(p3=0.4)]),
    # The finger popping the string against the frets: an octave pair that
    # snaps and a metallic 11th.
    voice('Pop Slap', 'bass', alg=4, fb=3,
          ops=[op(1, 99, (31, 8, 10, 5, 9), vel=2),
               op(2, 84, (31, 10, 10, 6, 9), vel=5),
               op(4, 86, (31, 16, 4, 10, 9), vel=2),
               op(11, 74, (31, 20, 0, 12, 9))],
          transpose=12,
          percussive=True),
    # No frets: the "mwah" is a vowel, so three carriers (the fundamental,
    # 2nd and 3rd) share one modulator whose index swells a little after the
    # pluck and sinks slowly; a chorus widens it.
    voice('Fretless', 'bass', alg=5, fb=2,
          ops=[op(1, 99, (31, 3, 13, 2, 8)),
               op(2, 84, (29, 5, 10, 3, 8)),
               op(3, 76, (27, 7, 8, 3, 8)),
               op(1, 72, (25, 6, 10, 3, 8), vel=2)],
          transpose=12,
          lfo=lfo(speed=28, delay=70, pitch=4, wave=2, pms=2),
          percussive=True, fx=[studio_chorus(p1=0.5), room(p7=0.12)]),
    # Palm-muted: short, dark and thumpy, the palm's deadened knock (a fixed
    # 92 Hz thud) at every note.
    voice('Muted', 'bass', alg=4, fb=1,
          ops=[op(1, 99, (31, 10, 6, 10, 10), vel=2),
               op(1, 80, (31, 12, 8, 10, 10), vel=3),
               op(fixed=(2, 0, 15), level=84, eg=(31, 16, 0, 15, 10), vel=2),
               op(1, 0, (31, 15, 4, 12, 10))],
          transpose=12,
          percussive=True),
    # Bridge pickup, mids forward: a 2nd and a 4th over the 1:1 growl.
    voice('Jazz Bass', 'bass', alg=3, fb=2,
          ops=[op(1, 99, (31, 6, 11, 3, 9), vel=1),
               op(2, 76, (31, 8, 11, 4, 9), vel=3),
               op(1, 82, (31, 8, 11, 4, 9), vel=2),
               op(4, 74, (31, 14, 3, 7, 9))],
          transpose=12,
          percussive=True),
    # The thumb over the neck: soft, woolly and short of top, and the flesh
    # of the thumb landing (a low 60 Hz thud).
    voice('Thumb', 'bass', alg=4, fb=0,
          ops=[op(1, 99, (30, 5, 11, 4, 9), vel=1, ls=8),
               op(1, 72, (29, 9, 8, 5, 9), vel=2),
               op(fixed=(1, 4, 14), level=96, eg=(31, 15, 0, 14, 9), vel=3),
               op(1, 0, (31, 0, 15, 0, 9))],
          transpose=12,
          percussive=True),
    # Round-wound strings on a bright neck pickup: the clank of a slightly
    # inharmonic overtone (3.46) ringing over the body, fading first.
    voice('Clank', 'bass', alg=4, fb=3,
          ops=[op(1, 99, (31, 6, 11, 4, 9), vel=1),
               op(1, 84, (31, 11, 5, 5, 9), vel=2),
               op(3.46, 86, (31, 14, 1, 10, 9), vel=2),
               op(1, 60, (31, 12, 6, 8, 9))],
          transpose=12,
          percussive=True),
    # The five-string's low B: heavy, the thick string's thud (a fixed 48 Hz
    # thump) under a dark 1:1 tone.
    voice('Low B', 'bass', alg=4, fb=0,
          ops=[op(1, 99, (31, 5, 12, 3, 9), vel=1),
               op(1, 88, (31, 10, 5, 5, 9), vel=3),
               op(fixed=(1, 4, 8), level=94, eg=(31, 18, 0, 15, 9), vel=2),
               op(1, 0, (31, 0, 15, 0, 9))],
          transpose=12, percussive=True),
    # The eighties' chorused bass: a glassy 5th harmonic (a carrier of its
    # own, struck and fading) over the fingered body, in a wide chorus.
    voice('Chorus Bs', 'bass', alg=4, fb=3,
          ops=[op(1, 99, (31, 6, 11, 3, 9), vel=1),
               op(1, 80, (31, 9, 7, 5, 9), vel=2),
               op(5, 84, (31, 9, 5, 6, 9), vel=2),
               op(1, 64, (31, 12, 3, 6, 9))],
          transpose=12,
          percussive=True, fx=[studio_chorus(p0=0.2, p1=0.9)]),
    # A fuzz box: the round tone driven into hard clipping.
    voice('Fuzz Bass', 'bass', alg=0, fb=4,
          ops=[op(1, 99, (31, 6, 12, 3, 9), vel=1),
               op(1, 78, (31, 9, 10, 4, 9), vel=3),
               op(1, 80, (31, 14, 2, 6, 9)),
               op(2, 60, (31, 12, 6, 6, 9))],
          transpose=12,
          percussive=True, fx=[distortion(p0=0.9, p1=0.6, p2=0.3, p3=0.45)]),
    # A tube amp pushed: picked and growling, mids in front.
    voice('Drive Bass', 'bass', alg=4, fb=5,
          ops=[op(1, 99, (31, 7, 11, 4, 9), vel=1),
               op(1, 82, (31, 9, 10, 5, 9), vel=3),
               op(3, 84, (31, 14, 3, 8, 9)),
               op(1, 78, (31, 12, 6, 7, 9))],
          transpose=12,
          percussive=True, fx=[distortion(p0=0.7, p1=0.35, p2=0.55, p3=0.5)]),
    # An octaver pedal: the string and a second voice an octave below it
    # (a half-ratio pair), thick and round.
    voice('Octave Bs', 'bass', alg=4, fb=3,
          ops=[op(1, 99, (31, 6, 11, 4, 9), vel=1),
               op(1, 82, (31, 9, 9, 5, 9), vel=2),
               op(0.5, 88, (31, 6, 11, 4, 9)),
               op(0.5, 70, (31, 9, 8, 6, 9), vel=2)],
          percussive=True),
    # A tapped stick: a hammered attack, soft and bell-clear.
    voice('Stick', 'bass', alg=4, fb=0,
          ops=[op(1, 99, (28, 5, 12, 3, 9), vel=1),
               op(1, 78, (31, 9, 10, 5, 9), vel=4),
               op(2, 92, (28, 8, 8, 6, 9), vel=1),
               op(6, 76, (31, 14, 2, 10, 9))],
          transpose=12,
          percussive=True, fx=[room(p7=0.14)]),
    # An auto-wah: the LFO opens and closes the modulator.
    voice('Wah Bass', 'bass', alg=0, fb=4,
          ops=[op(1, 99, (31, 5, 12, 3, 9), vel=1),
               op(1, 84, (31, 7, 11, 3, 9), vel=2, am=1),
               op(3, 86, (31, 12, 2, 6, 9)),
               op(1, 70, (31, 10, 8, 4, 9))],
          lfo=WAH, percussive=True),
    # Harmonics at the 12th fret: the octave rings, bell-clear.
    voice('Harmonics', 'bass', alg=6, fb=0,
          ops=[op(2, 99, (31, 4, 12, 3, 8), vel=1),
               op(1, 76, (31, 6, 8, 6, 8)),
               op(4, 82, (31, 14, 2, 8, 8)),
               op(6, 76, (31, 14, 2, 8, 8))],
          percussive=True, fx=[reverb(p7=0.2)]),
    # ------------------------------------------------------------ acoustic
    # A double bass plucked: the string's 1:1 thump of index over the body's
    # own knock (a fixed 80 Hz resonance that dies within a tenth of a
    # second); a small room.
    voice('Upright', 'bass', alg=4, fb=0,
          ops=[op(1, 99, (31, 8, 9, 6, 8), vel=2),
               op(1, 80, (31, 10, 9, 7, 8), vel=3),
               op(fixed=(2, 0, 12), level=94, eg=(31, 17, 0, 15, 9), vel=2),
               op(1, 0, (31, 0, 15, 0, 8))],
          transpose=12,
          percussive=True, fx=[room(p7=0.14)]),
    # A jazz upright: warmer and longer, the string singing; the modulators
    # all at the 3rd harmonic leave a hollow where the 3rd and 6th would be,
    # the woody sound of gut strings.
    voice('Jazz Uprt', 'bass', alg=1, fb=0,
          ops=[op(1, 99, (31, 6, 11, 4, 8), vel=1, ls=24),
               op(3, 70, (31, 8, 10, 5, 8), vel=3),
               op(3, 60, (31, 12, 3, 6, 8)),
               op(6, 56, (31, 14, 2, 6, 8))],
          transpose=12,
          lfo=lfo(speed=26, delay=60, pitch=3, wave=2, pms=2), percussive=True, fx=[room(p2=0.25, p7=0.18)]),
    # Slapped upright: the string snaps back on the fingerboard, a noisy
    # clack (noise through a fixed 2.5 kHz carrier) over the round tone.
    voice('Rockabilly', 'bass', alg=4, fb=7,
          ops=[op(1, 99, (31, 9, 8, 7, 8), vel=2),
               op(1, 78, (31, 10, 10, 8, 8), vel=3),
               op(fixed=(7, 4, 4), level=86, eg=(31, 18, 0, 16, 9), vel=2),
               op(1, 74, (31, 18, 0, 14, 9))],
          transpose=12,
          percussive=True, fx=[room(p7=0.16)]),
    # An acoustic bass guitar: a hollow body, a brighter pluck than the
    # upright and a longer ring.
    voice('AcouBass', 'bass', alg=4, fb=2,
          ops=[op(1, 99, (31, 6, 10, 5, 8), vel=1),
               op(1, 78, (31, 9, 10, 6, 8), vel=3),
               op(3, 78, (31, 10, 6, 8, 8)),
               op(2, 70, (31, 12, 4, 8, 8))],
          transpose=12,
          percussive=True, fx=[room(p2=0.2, p7=0.14)]),
    # A woody, hollow tone: odd harmonics from a 2:1 modulator, knocked.
    voice('Wood', 'bass', alg=2, fb=0,
          ops=[op(1, 99, (31, 7, 10, 5, 9), vel=1, ls=20),
               op(2, 80, (31, 9, 10, 6, 9), vel=3),
               op(2, 66, (31, 14, 3, 8, 9)),
               op(5, 76, (31, 18, 0, 12, 9))],
          transpose=12,
          percussive=True),
    # ------------------------------------------------------------ synth
    # The classic synth bass: a saw (a 1:1 pair in feedback) with a filter
    # envelope that closes after the attack.
    voice('Synbas', 'bass', alg=0, fb=6,
          ops=[op(1, 99, (31, 4, 13, 2, 9), vel=1),
               op(1, 86, (31, 8, 10, 4, 9), vel=3),
               op(1, 74, (31, 11, 6, 5, 9)),
               op(1, 76, (31, 12, 6, 6, 9))],
          ),
    # A saw held open: bright all through, the filter hardly closing.
    voice('Saw Bass', 'bass', alg=1, fb=6,
          ops=[op(1, 99, (31, 3, 14, 1, 9), vel=1),
               op(1, 84, (31, 8, 12, 2, 9), vel=2),
               op(1, 84, (31, 14, 2, 8, 9)),
               op(1, 80, (31, 4, 13, 2, 9))],
          transpose=12,
          ),
    # A square: odd harmonics only (a 2:1 modulator on the carrier).
    voice('Square Bs', 'bass', alg=0, fb=0,
          ops=[op(1, 99, (31, 4, 13, 2, 9), vel=1),
               op(2, 90, (31, 8, 10, 4, 9), vel=3),
               op(2, 0, (31, 12, 2, 6, 9)),
               op(2, 0, (31, 12, 4, 6, 9))],
          ),
    # A squelchy acid line: a resonance (a second carrier at the 6th
    # harmonic) sweeping down over a saw, overdriven; mono with a slide.
    voice('Acid', 'bass', alg=4, fb=6,
          ops=[op(1, 99, (31, 6, 11, 3, 9), vel=1),
               op(1, 80, (31, 10, 8, 5, 9), vel=3),
               op(6, 96, (31, 9, 6, 6, 9), vel=2),
               op(1, 70, (31, 10, 5, 6, 9))],
                    poly_mono=1, portamento_time=12, fx=[distortion(p0=0.6, p1=0.3, p2=0.6, p3=0.45)]),
    # A slower sweep: the resonance (a carrier at the 5th harmonic) held
    # longer and falling over half a second, a phaser turning.
    voice('Reso Sweep', 'bass', alg=4, fb=5,
          ops=[op(1, 99, (31, 4, 12, 3, 9), vel=1),
               op(1, 78, (31, 6, 11, 3, 9), vel=2),
               op(5, 94, (31, 6, 6, 5, 9), vel=2),
               op(1, 78, (31, 7, 6, 4, 9))],
          fx=[phaser(p7=0.25)]),
    # A pure sine under everything.
    voice('Sub', 'sub bass', alg=0, fb=0,
          ops=[op(1, 99, (31, 3, 14, 1, 8)),
               op(1, 0, (31, 0, 15, 0, 8)),
               op(1, 0, (31, 0, 15, 0, 8)),
               op(1, 0, (31, 0, 15, 0, 8))],
          ),
    # A triangle-like sub with its octave below: a sine with faint odd
    # harmonics (a light 2:1 index) over a softer half-ratio sine, the weight
    # of a sub-octave divider.
    voice('Sub Tri', 'sub bass', alg=4, fb=0,
          ops=[op(1, 99, (31, 3, 14, 1, 8), ls=20),
               op(2, 60, (31, 3, 13, 1, 8)),
               op(0.5, 88, (31, 3, 14, 1, 8), ls=20),
               op(1, 0, (31, 0, 15, 0, 8))]),
    # A sub with a felt thump at the attack: a fixed 46 Hz boom under the
    # round sine.
    voice('Sub Thump', 'sub bass', alg=6, fb=0,
          ops=[op(1, 99, (31, 4, 13, 2, 8)),
               op(fixed=(1, 4, 7), level=94, eg=(31, 13, 0, 13, 8), vel=3),
               op(1, 70, (31, 18, 0, 14, 8), vel=3),
               op(1, 0, (31, 0, 15, 0, 8))]),
    # An 808-style boom: a long sine, a kick drum's fixed 55 Hz body under
    # it and a click on the strike.
    voice('Kick Bass', 'sub bass', alg=6, fb=0,
          ops=[op(1, 99, (31, 6, 10, 4, 7)),
               op(fixed=(1, 4, 12), level=96, eg=(31, 11, 0, 12, 7)),
               op(3, 84, (31, 20, 0, 16, 7)),
               op(13, 92, (31, 18, 0, 16, 7))],
          percussive=True),
    # Two saws a few cents apart beating against each other, a chorus
    # around them.
    voice('Reese', 'bass', alg=4, fb=6,
          ops=[op(1, 99, (31, 3, 14, 1, 9), det=1),
               op(1, 88, (31, 6, 9, 2, 9), vel=2),
               op(1, 99, (31, 3, 14, 1, 9), det=5),
               op(1, 86, (31, 7, 9, 2, 9))],
          transpose=12,
          fx=[synth_chorus(p1=0.4, p2=0.3)]),
    # A wobble: a fast LFO opens and shuts the index.
    voice('Wobble', 'bass', alg=0, fb=3,
          ops=[op(1, 99, (31, 4, 13, 2, 9)),
               op(1, 80, (31, 7, 11, 3, 9), vel=2, am=1),
               op(2, 58, (31, 10, 5, 5, 9)),
               op(1, 58, (31, 8, 9, 4, 9))],
          lfo=WOBBLE),
    # A short synth pluck: a snap of index, nothing held.
    voice('Pluck Syn', 'bass', alg=0, fb=5,
          ops=[op(1, 99, (31, 10, 6, 8, 10), vel=1),
               op(1, 88, (31, 11, 8, 9, 10), vel=3),
               op(1, 76, (31, 16, 2, 10, 10)),
               op(1, 78, (31, 14, 4, 10, 10))],
          percussive=True, fx=[delay(p4=0.3, p7=0.16)]),
    # The wooden knock: a round 1:1 tone and a fixed 112 Hz knock that
    # lands under every note, whatever its pitch.
    voice('Knock', 'bass', alg=4, fb=0,
          ops=[op(1, 99, (31, 5, 12, 3, 9), vel=1),
               op(1, 88, (31, 10, 5, 5, 9), vel=2),
               op(fixed=(3, 0, 6), level=94, eg=(31, 19, 0, 15, 9), vel=3),
               op(1, 0, (31, 0, 15, 0, 9))],
          percussive=True),
    # Round and bouncy: a 2:1 index that falls in a boing, hollow (odd
    # harmonics), no grit.
    voice('Rubber', 'bass', alg=0, fb=0,
          ops=[op(1, 99, (31, 5, 12, 3, 9), vel=1),
               op(2, 86, (31, 9, 8, 5, 9), vel=2),
               op(2, 60, (31, 14, 2, 6, 9)),
               op(2, 0, (31, 0, 15, 0, 9))],
          transpose=12,
          percussive=True),
    # Hollow: squashed sines keep it odd, a soft square with a gap in it.
    voice('Hollow Bs', 'bass', alg=1, fb=0,
          ops=[op(1, 99, (31, 5, 12, 3, 9), wave=1),
               op(2, 78, (31, 8, 11, 4, 9), vel=2),
               op(2, 70, (31, 12, 3, 6, 9)),
               op(4, 60, (31, 12, 3, 6, 9))],
          ),
    # Growl: a half-ratio modulator under the 1:1 pair roughens the tone
    # with partials between the harmonics, breath noise and a drive on top,
    # a slow flutter of the level.
    voice('Growl Bass', 'bass', alg=2, fb=7,
          ops=[op(1, 99, (31, 5, 12, 3, 9), vel=1),
               op(1, 82, (31, 12, 4, 6, 9), vel=2),
               op(0.5, 66, (31, 14, 2, 8, 9)),
               op(1, 74, (31, 10, 4, 6, 9))],
          lfo=lfo(speed=36, amp=30, wave=3, ams=1), fx=[distortion(p0=0.8, p1=0.45, p2=0.5, p3=0.4)]),
    # Metallic: an inharmonic modulator rings at the attack over a 1:1 body.
    voice('Metal Bass', 'bass', alg=3, fb=3,
          ops=[op(1, 99, (31, 6, 11, 4, 9), vel=1),
               op(3.14, 74, (31, 11, 4, 7, 9), vel=3),
               op(1, 78, (31, 8, 11, 4, 9)),
               op(1.41, 66, (31, 14, 2, 7, 9))],
          percussive=True),
    # The chip's own waves: a stepped carrier (W7) under a 4:1 modulator,
    # hard, odd and digital.
    voice('Digi Bass', 'bass', alg=0, fb=0,
          ops=[op(1, 99, (31, 5, 12, 3, 9), wave=6, vel=1),
               op(4, 66, (31, 9, 7, 4, 9), vel=2),
               op(4, 40, (31, 12, 4, 6, 9)),
               op(1, 0, (31, 0, 15, 0, 9))]),
    # A hard-synced oscillator: a formant at the 3rd harmonic (a carrier of
    # its own under a strong 1:1 index) sweeping down over the round body.
    voice('Sync Bass', 'bass', alg=4, fb=5,
          ops=[op(1, 99, (31, 5, 12, 3, 9), vel=1),
               op(1, 70, (31, 8, 8, 4, 9)),
               op(3, 92, (31, 7, 7, 4, 9), vel=2),
               op(1, 86, (31, 8, 6, 5, 9), vel=3)],
          transpose=12, percussive=True,
          fx=[eq(p2=0.65, p3=0.45)]),
    # A quarter-wide pulse: a square pair (a 2:1 modulator, odd harmonics)
    # and a second pair an octave up (2 with 4, harmonics 2, 6, 10) add up
    # to every harmonic but the 4th, 8th and 12th, thin and nasal.
    voice('Pulse Bass', 'bass', alg=4, fb=0,
          ops=[op(1, 99, (31, 4, 13, 2, 9), vel=1),
               op(2, 76, (31, 8, 10, 4, 9), vel=2),
               op(2, 90, (31, 4, 13, 2, 9)),
               op(4, 72, (31, 8, 10, 4, 9), vel=2)]),
    # A drawbar organ's pedal: 16', 8', 5 1/3' and a bright 2 2/3' pulled
    # out, held steady, a chorus-vibrato.
    voice('Organ Bass', 'organ', alg=7, fb=0,
          ops=[op(1, 99, (31, 0, 15, 0, 10)),
               op(2, 84, (31, 0, 15, 0, 10)),
               op(3, 80, (31, 0, 15, 0, 10)),
               op(6, 72, (31, 0, 15, 0, 10))],
          fx=[studio_chorus(p0=0.4, p1=0.5)]),
    # A pipe organ's pedal flue: a stopped 16' and an open 8', breathy.
    voice('Pedal Bass', 'organ stop', alg=6, fb=7,
          ops=[op(1, 99, (26, 0, 15, 0, 8)),
               op(2, 84, (26, 0, 15, 0, 8)),
               op(4, 66, (26, 0, 15, 0, 8)),
               op(4.71, 72, (31, 0, 15, 0, 8))],
          fx=[reverb(p2=0.45, p7=0.24)]),
    # A tuba: the index opens after the attack and with the breath.
    voice('Tuba Bass', 'brass', alg=0, fb=4,
          ops=[op(1, 99, (24, 3, 13, 1, 8), vel=1),
               op(1, 66, (14, 4, 12, 1, 8), vel=7),
               op(1, 60, (12, 4, 14, 1, 8), vel=2),
               op(2, 50, (12, 4, 14, 1, 8))],
          lfo=lfo(speed=30, delay=60, pitch=3, wave=2, pms=2), fx=[room(p7=0.14)]),
    # Fat: two carriers a few cents apart, each a squashed-sine saw.
    voice('Fat Bass', 'bass', alg=4, fb=5,
          ops=[op(1, 99, (31, 5, 12, 2, 9), wave=1, det=2),
               op(1, 86, (31, 8, 9, 4, 9), vel=2),
               op(1, 92, (31, 5, 12, 2, 9), det=4),
               op(1, 86, (31, 8, 8, 4, 9))],
          transpose=12,
          ),
    # Dub: deep and round, a trace of 2nd, a kick-drum weight under the note
    # (a fixed 50 Hz boom) and a long tail in a dark room.
    voice('Dub Bass', 'sub bass', alg=6, fb=0,
          ops=[op(1, 99, (31, 3, 13, 2, 7), ls=40),
               op(fixed=(1, 4, 9), level=92, eg=(31, 12, 0, 12, 7)),
               op(1, 90, (31, 3, 12, 2, 7), ls=40),
               op(2, 74, (31, 8, 6, 4, 7), vel=2)],
          fx=[eq(p4=0.3, p5=0.25), delay(p4=0.5, p7=0.12)]),
    # A mono line that glides from note to note when played legato (fingered
    # portamento): a hollow square (a 2:1 pair in feedback) with a slow
    # filter fall.
    voice('Mono Glide', 'bass', alg=0, fb=5,
          ops=[op(1, 99, (31, 4, 13, 2, 9), vel=1),
               op(2, 86, (31, 9, 7, 4, 9), vel=2),
               op(2, 66, (31, 9, 6, 5, 9)),
               op(2, 70, (31, 9, 9, 4, 9))],
          transpose=12,
          poly_mono=1, portamento_mode=1, portamento_time=30),
    # A game console's triangle: stepped and hollow (W7 doubled halves).
    voice('Chip Bass', 'bass', alg=6, fb=0,
          ops=[op(1, 99, (31, 2, 14, 1, 10), wave=6),
               op(1, 70, (31, 2, 14, 1, 10), wave=3),
               op(4, 76, (31, 14, 0, 12, 10)),
               op(8, 80, (31, 14, 0, 12, 10))],
          ),
    # Echoes a dotted eighth apart.
    voice('Echo Bass', 'bass', alg=2, fb=3,
          ops=[op(1, 99, (31, 7, 10, 5, 9), vel=1),
               op(1, 80, (31, 10, 5, 6, 9), vel=3),
               op(4, 0, (31, 14, 3, 7, 9)),
               op(1, 70, (31, 9, 8, 5, 9))],
          percussive=True, fx=[delay(p3=0.75, p4=0.45, p7=0.26)]),
    # A phaser swirling through a bright picked tone.
    voice('Phase Bass', 'bass', alg=0, fb=4,
          ops=[op(1, 99, (31, 5, 12, 3, 9), vel=1),
               op(1, 78, (31, 8, 9, 4, 9), vel=2),
               op(2, 60, (31, 10, 6, 5, 9)),
               op(3, 50, (31, 12, 4, 6, 9))],
                    percussive=True, fx=[phaser(p6=0.6)]),
    # A clavinet in the bass: the pickup's comb leaves out every 3rd
    # harmonic (all the modulators at 3 and 6), bright and short.
    voice('Clav Bass', 'bass', alg=0, fb=3,
          ops=[op(1, 99, (31, 8, 9, 6, 10), vel=2),
               op(3, 84, (31, 12, 6, 8, 10), vel=3),
               op(3, 64, (31, 14, 3, 8, 10)),
               op(6, 56, (31, 14, 3, 8, 10))],
          percussive=True),
    # A vintage mono synth: two detuned oscillators, a warm filter sweep.
    voice('Vintage', 'bass', alg=1, fb=5,
          ops=[op(1, 99, (31, 4, 13, 2, 9), vel=1),
               op(1, 82, (31, 7, 11, 4, 9), det=4, vel=3),
               op(1, 74, (31, 12, 2, 5, 9)),
               op(1, 74, (31, 6, 10, 4, 9), det=2)],
                    poly_mono=1, portamento_time=8, fx=[eq(p4=0.35)]),
    # A soft synth bass for ballads: a gentle attack and a low 3:1 index
    # that fades, round with a faint nasal edge (no 3rd harmonic).
    voice('Soft Synth', 'bass', alg=0, fb=0,
          ops=[op(1, 99, (27, 3, 13, 2, 8), vel=1),
               op(3, 72, (31, 8, 6, 4, 8), vel=2),
               op(3, 50, (31, 8, 4, 4, 8)),
               op(3, 0, (31, 8, 4, 4, 8))]),
    # A brassy synth bass: the filter opens with the velocity.
    voice('Brass Bass', 'brass', alg=2, fb=5,
          ops=[op(1, 99, (28, 4, 13, 2, 9), vel=1),
               op(1, 64, (14, 4, 13, 3, 9), vel=7),
               op(1, 60, (16, 6, 10, 5, 9)),
               op(1, 60, (15, 5, 12, 4, 9), vel=7)],
          transpose=12,
                    ),
    # A talking bass: two formant carriers, the vowel closing after the
    # attack.
    voice('Talk Bass', 'bass', alg=5, fb=3,
          ops=[op(1, 99, (27, 4, 13, 2, 9), vel=1),
               op(3, 86, (27, 9, 9, 4, 9)),
               op(6, 76, (27, 10, 4, 6, 9)),
               op(1, 74, (28, 9, 9, 4, 9), vel=3)],
          lfo=lfo(speed=30, amp=20, wave=2, ams=1)),
    # A laser zap: a 5:1 index that drops in a blink, the odd gaps of its
    # sidebands (harmonics 1, 4, 6, 9 ...) sweeping by.
    voice('Zap Bass', 'bass', alg=0, fb=0,
          ops=[op(1, 99, (31, 5, 12, 3, 9), vel=1),
               op(5, 90, (31, 14, 6, 8, 9), vel=2),
               op(5, 70, (31, 20, 0, 10, 9)),
               op(5, 0, (31, 18, 4, 10, 9))],
          transpose=12, percussive=True),
    # Velocity plays the filter: soft notes round, hard ones barking.
    voice('Velo Bass', 'bass', alg=1, fb=3,
          ops=[op(1, 99, (31, 5, 12, 3, 9)),
               op(1, 74, (31, 8, 11, 4, 9), vel=7),
               op(3, 72, (31, 12, 3, 6, 9), vel=7),
               op(1, 70, (31, 10, 7, 5, 9), vel=5)],
                    percussive=True),
    # A tine over the bass: an e-piano's bell on a round body.
    voice('Tine Bass', 'bass', alg=4, fb=0,
          ops=[op(1, 99, (31, 5, 12, 3, 9), vel=1),
               op(1, 76, (31, 8, 11, 4, 9), vel=2),
               op(11, 84, (31, 9, 4, 7, 9), vel=2),
               op(1, 80, (31, 12, 3, 8, 9))],
          percussive=True, fx=[studio_chorus(p1=0.6)]),
    # A ghostly, airy bass: breath noise around a hollow tone.
    voice('Ghost Bass', 'bass', alg=6, fb=7,
          ops=[op(1, 99, (29, 4, 12, 2, 8), vel=1),
               op(3, 70, (29, 6, 8, 4, 8)),
               op(5, 76, (31, 10, 5, 5, 8)),
               op(7.05, 84, (31, 6, 8, 4, 8))],
          fx=[reverb(p2=0.4, p7=0.22)]),
]

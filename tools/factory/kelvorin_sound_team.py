"""- Kelvorin Sound Team: the team's own pick across the kinds, each tagged with
the folder a musician would look for it in: basses, brass and poly synths,
keys, leads, mallets and bells, pads, plucked and bowed strings, effects and
percussion, and three untagged reeds and pipes. Each voice is a character of
its own, away from the plain instruments of the category folders."""
from common import *  # noqa: F401,F403
from pad_and_strings import eq3

FOLDER = '- Kelvorin Sound Team'
# The loudest 400 ms of each voice at velocity 100 (LUFS) that the levels aim at.
TARGET_LUFS = -24.0
# Set when the folder is designed: the sound gate then holds it to every check.
REDESIGNED = True

MONO = dict(poly_mono=1, portamento_mode=1, portamento_time=22, pitch_bend_range=7)
VIB = lfo(speed=30, delay=60, pitch=6, wave=2, pms=2)

VOICES = [
    # ------------------------------------------------------------ Bass
    # Rubber: a round 1:1 body whose index drops fast (the "boing"), a
    # squashed-sine carrier and a glide.
    voice('Rubber Bs', 'bass', alg=0, fb=3,
          ops=[op(1, 99, (31, 6, 12, 3, 9), wave=1, vel=1),
               op(1, 76, (31, 11, 6, 5, 9), vel=3),
               op(1, 62, (31, 14, 4, 6, 9)),
               op(2, 50, (31, 16, 2, 8, 9))],
          percussive=True, transpose=12, tags=['Bass'], **MONO),
    # An acid line: a sawtooth (feedback 1:1 stack) with a resonant-like
    # 3rd-harmonic modulator that snaps shut, driven.
    voice('Acid Line', 'bass', alg=1, fb=6,
          ops=[op(1, 99, (31, 5, 13, 2, 10)),
               op(1, 80, (31, 8, 11, 3, 10), vel=4),
               op(3, 72, (31, 12, 3, 6, 10), vel=3),
               op(1, 78, (31, 6, 12, 3, 10))],
          percussive=True, tags=['Bass'], fx=[distortion(p0=0.6, p1=0.35, p2=0.5, p3=0.4)], **MONO),
    # A sub an octave down: a sine with a short tick of the 2nd harmonic, the
    # lowest octave lifted by a shelf.
    voice('Sub Floor', 'sub bass', alg=0, fb=0,
          ops=[op(1, 99, (31, 3, 14, 2, 9)),
               op(1, 40, (31, 14, 4, 6, 9)),
               op(2, 30, (31, 18, 0, 9, 9)),
               op(1, 0, (31, 0, 15, 0, 9))],
          transpose=12, tags=['Bass'], fx=[eq3(low=12.0, low_hz=50.0)], **MONO),
    # Picked near the bridge: a noise click over a hollow body (a 2:1
    # modulator, odd harmonics) whose brightness falls into the note; the
    # top keys scaled down so the bright pick does not outgrow the bass.
    voice('Picked Bs', 'bass', alg=4, fb=7,
          ops=[op(1, 99, (31, 7, 11, 4, 9), vel=1, ls=20),
               op(2, 80, (31, 10, 8, 6, 9), vel=4),
               op(3, 70, (31, 20, 0, 12, 9)),
               op(5.19, 80, (31, 18, 0, 14, 9))],
          percussive=True, transpose=12, tags=['Bass'], fx=[compressor()]),
    # Fretless: a half-sine body with a singing 2nd harmonic that fades
    # ("mwah"), glide and a chorus.
    voice('Mwah Bass', 'bass', alg=3, fb=2,
          ops=[op(1, 99, (28, 4, 13, 2, 8), wave=2),
               op(2, 72, (24, 8, 7, 3, 8), vel=3),
               op(1, 64, (26, 6, 8, 3, 8)),
               op(3, 44, (28, 10, 4, 5, 8))],
          lfo=lfo(speed=28, delay=80, pitch=3, wave=2, pms=2), percussive=True, transpose=12, tags=['Bass'],
          fx=[studio_chorus(p0=0.0, p1=0.5)], **MONO),
    # Drive: a square-ish bass (2:1 modulator) through a hard overdrive, the
    # index closing after the attack.
    voice('Bass Drive', 'bass', alg=0, fb=4,
          ops=[op(1, 99, (31, 5, 13, 2, 9), vel=1),
               op(2, 86, (31, 9, 12, 4, 9), vel=3),
               op(1, 64, (31, 12, 8, 6, 9)),
               op(1, 56, (31, 14, 3, 7, 9))],
          percussive=True, tags=['Bass'],
          fx=[distortion(p0=0.9, p1=0.55, p2=0.3, p3=0.5), room(p7=0.1)]),
    # ------------------------------------------------------------ Brass & Poly
    # A stab: the index rises after the onset and with velocity, short, with
    # a room.
    voice('Stab Horns', 'brass', alg=1, fb=5,
          ops=[op(1, 99, (31, 8, 10, 4, 9), vel=1),
               op(1, 88, (15, 7, 11, 4, 9), vel=6),
               op(2, 62, (14, 8, 9, 4, 9), vel=4),
               op(3, 56, (14, 8, 9, 4, 9))],
          tags=['Brass & Poly'], fx=[room(p7=0.18)]),
    # A slow horn section swell: a mellow 1:1 whose index follows a slow
    # envelope and the velocity, detuned pair.
    voice('Horn Swell', 'brass', alg=4, fb=2,
          ops=[op(1, 99, (20, 2, 14, 1, 7), det=2),
               op(1, 70, (12, 2, 13, 1, 7), vel=7),
               op(3, 90, (20, 2, 14, 1, 7), det=5),
               op(1, 62, (11, 2, 13, 1, 7), vel=7)],
          lfo=lfo(speed=26, delay=70, pitch=4, wave=2, pms=2), tags=['Brass & Poly'],
          fx=[reverb(p2=0.4, p7=0.26)]),
    # A fanfare trumpet: bright, feedback on the modulator, the index up to
    # full after the lip's attack, a hall.
    voice('Fanfare Tp', 'brass', alg=0, fb=6,
          ops=[op(1, 99, (28, 3, 13, 1, 8), vel=1),
               op(1, 86, (15, 3, 13, 1, 8), vel=6),
               op(1, 68, (15, 4, 12, 1, 8), vel=3),
               op(1, 58, (15, 4, 11, 1, 8))],
          lfo=lfo(speed=34, delay=70, pitch=5, wave=2, pms=2), tags=['Brass & Poly'],
          fx=[delay(p2=0.6, p4=0.25, p7=0.16), reverb(p7=0.2)]),
    # A poly sweep: two detuned saws whose index opens over a second.
    voice('Saw Bloom', 'poly synth', alg=4, fb=6,
          ops=[op(1, 99, (27, 2, 14, 1, 8), det=1),
               op(1, 80, (12, 4, 12, 1, 8), vel=2),
               op(1, 96, (27, 2, 14, 1, 8), det=6),
               op(1, 78, (12, 4, 12, 1, 8), vel=2)],
          tags=['Brass & Poly'], fx=[phaser(p0=0.2, p1=0.7), room(p7=0.16)]),
    # A hollow square poly: odd harmonics from 2:1 modulators on half-sine
    # doubled waves, a plucky decay to a held body.
    voice('Hollow Syn', 'poly synth', alg=4, fb=0,
          ops=[op(1, 99, (31, 6, 12, 2, 8)),
               op(2, 86, (31, 8, 13, 2, 8), vel=3),
               op(1, 94, (31, 6, 12, 2, 8), det=5),
               op(2, 84, (31, 9, 13, 2, 8), wave=1, vel=3)],
          tags=['Brass & Poly'], fx=[synth_chorus(p1=0.6), delay(p2=0.55, p4=0.3, p7=0.18)]),
    # ------------------------------------------------------------ Keyboard
    # A tine piano: a 1:1 body, a 14:1 tine that dies fast and a chorus.
    voice('Dream Tine', 'e-piano', alg=4, fb=0,
          ops=[op(1, 99, (31, 5, 11, 2, 7), vel=2, ls=20),
               op(1, 72, (31, 7, 10, 3, 7), vel=5),
               op(1, 82, (31, 9, 6, 3, 7), det=5, ls=20),
               op(14, 74, (31, 14, 0, 8, 7), vel=4)],
          percussive=True, tags=['Keyboard'], fx=[studio_chorus(p0=0.33, p1=0.6), room(p7=0.12)]),
    # A soft felt piano: rounded hammers, two detuned body carriers, the
    # brightness of the strike falling away.
    voice('Felt Keys', 'piano', alg=4, fb=1,
          ops=[op(1, 99, (31, 6, 10, 3, 7), vel=2, ls=25),
               op(1, 70, (31, 10, 6, 4, 7), vel=4),
               op(2, 88, (31, 7, 9, 3, 7), det=5, ls=25),
               op(1, 58, (31, 12, 4, 5, 7), vel=3)],
          percussive=True, tags=['Keyboard'], fx=[eq3(high=-10.0, high_hz=3000.0), reverb(p2=0.35, p7=0.2)]),
    # A honky-tonk upright: two strings out of tune with each other, bright
    # hammers and a small room.
    voice('Saloon', 'piano', alg=4, fb=3,
          ops=[op(1, 99, (31, 5, 10, 3, 8), det=0),
               op(1, 80, (31, 9, 6, 4, 8), vel=4),
               op(1, 99, (31, 5, 10, 3, 8), det=6),
               op(3, 66, (31, 11, 4, 5, 8), vel=3)],
          percussive=True, tags=['Keyboard'], fx=[room(p2=0.16, p7=0.14)]),
    # A clavinet through a phaser: a thin, snappy 1:1 with a 3rd-harmonic
    # edge, short.
    voice('Phase Clav', 'pluck', alg=0, fb=5,
          ops=[op(1, 99, (31, 9, 8, 5, 10), wave=2),
               op(3, 72, (31, 12, 5, 6, 10), vel=4),
               op(1, 60, (31, 14, 3, 7, 10)),
               op(1, 58, (31, 16, 2, 8, 10))],
          percussive=True, tags=['Keyboard'], fx=[phaser(p0=0.35, p1=0.6, p2=0.5)]),
    # A toy piano: struck metal rods, inharmonic and short, high up.
    voice('Toy Keys', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 9, 5, 5, 8)),
               op(3.46, 80, (31, 13, 4, 7, 8), vel=3),
               op(4, 88, (31, 9, 6, 6, 8)),
               op(7.07, 72, (31, 16, 0, 9, 8))],
          percussive=True, transpose=36, tags=['Keyboard'], fx=[room(p7=0.16)]),
    # A harpsichord: a bright quill pluck with a 4' octave, fast decay to a
    # thin ring.
    voice('Quill Keys', 'pluck', alg=4, fb=4,
          ops=[op(1, 99, (31, 7, 8, 4, 9), ls=20),
               op(4, 74, (31, 10, 5, 5, 9), vel=2),
               op(2, 84, (31, 8, 7, 4, 9), det=5, ls=20),
               op(1, 70, (31, 11, 5, 5, 9), vel=2)],
          percussive=True, tags=['Keyboard'], fx=[room(p0=0.5, p2=0.2, p7=0.16)]),
    # ------------------------------------------------------------ Lead
    # A sync lead: the modulator's index sweeps from high to low over a
    # bright saw; echoes.
    voice('Sync Sweep', 'lead', alg=1, fb=6,
          ops=[op(1, 99, (31, 2, 14, 1, 8)),
               op(1, 76, (31, 2, 14, 1, 8), vel=2),
               op(7, 84, (31, 6, 9, 2, 8), vel=3),
               op(1, 70, (31, 2, 14, 1, 8))],
          lfo=lfo(speed=34, delay=60, pitch=6, wave=2, pms=2), tags=['Lead'],
          fx=[delay(p2=0.7, p4=0.35, p7=0.22)], **MONO),
    # A whistler: a pure tone with breath around it, a wide vibrato.
    voice('Whistler', 'flute', alg=6, fb=7,
          ops=[op(1, 99, (26, 2, 14, 1, 8)),
               op(2, 30, (26, 3, 12, 1, 8)),
               op(4, 68, (31, 10, 9, 1, 8)),
               op(9, 90, (31, 6, 10, 0, 8))],
          lfo=lfo(speed=40, delay=40, pitch=12, wave=2, pms=3), transpose=36, tags=['Lead'],
          fx=[reverb(p2=0.4, p7=0.24)]),
    # A gritty saw lead, driven: feedback stack and an overdrive.
    voice('Grit Lead', 'lead', alg=0, fb=7,
          ops=[op(1, 99, (31, 2, 14, 1, 8)),
               op(2, 80, (31, 3, 13, 1, 8), vel=2),
               op(1, 70, (31, 3, 13, 1, 8)),
               op(1, 62, (31, 3, 13, 1, 8))],
          lfo=VIB, tags=['Lead'], fx=[distortion(p0=0.8, p1=0.45, p2=0.45, p3=0.45), room(p7=0.12)], **MONO),
    # A chip lead: the chip's doubled waves, a square-like tone with a fast
    # vibrato, dry.
    voice('Chiptune', 'lead', alg=4, fb=0,
          ops=[op(1, 99, (31, 0, 15, 0, 10), wave=4),
               op(2, 70, (31, 0, 15, 0, 10)),
               op(2, 72, (31, 0, 15, 0, 10), wave=6),
               op(1, 40, (31, 0, 15, 0, 10))],
          lfo=lfo(speed=60, delay=30, pitch=10, wave=2, pms=3), tags=['Lead'], **MONO),
    # A talking lead: vowel formants near the 3rd and 6th harmonics over the
    # fundamental, a slow wah from the LFO on the formants.
    voice('Talker', 'lead', alg=5, fb=3,
          ops=[op(1, 92, (28, 2, 14, 1, 8)),
               op(2, 92, (28, 2, 14, 1, 8), am=1),
               op(7, 84, (28, 2, 14, 1, 8), am=1),
               op(1, 66, (28, 2, 14, 1, 8), vel=3)],
          lfo=lfo(speed=20, pitch=4, amp=50, wave=2, pms=1, ams=2), tags=['Lead'],
          fx=[delay(p2=0.6, p4=0.3, p7=0.2)], **MONO),
    # ------------------------------------------------------------ Mallet & Bell
    # A music box: a tiny comb of metal teeth, high and short, a tick on top.
    voice('Windup Box', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 8, 4, 5, 7)),
               op(3, 84, (31, 14, 3, 8, 7), vel=3),
               op(5.19, 95, (31, 12, 5, 7, 7)),
               op(1, 62, (31, 15, 0, 9, 7))],
          percussive=True, transpose=36, tags=['Mallet & Bell'], fx=[reverb(p2=0.45, p7=0.26)]),
    # A vibraphone with its motor: a 4:1 strike over a sine bar, the
    # amplitude pulsing.
    voice('Pulse Vibe', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 4, 10, 3, 6), am=1),
               op(7, 76, (31, 14, 0, 8, 6), vel=4),
               op(4, 93, (31, 6, 7, 4, 6), am=1),
               op(1, 62, (31, 12, 0, 6, 6))],
          lfo=lfo(speed=52, amp=45, wave=2, ams=2, sync=1), percussive=True, tags=['Mallet & Bell'],
          fx=[room(p2=0.3, p7=0.2)]),
    # Tubular bells: an inharmonic ring (3.5 and 2.82 partials) that hangs.
    voice('Tower Bell', 'bell', alg=4, fb=0,
          ops=[op(1, 99, (31, 3, 10, 2, 5)),
               op(3.5, 70, (31, 6, 7, 3, 5), vel=3),
               op(2.82, 86, (31, 4, 9, 2, 5)),
               op(1.41, 58, (31, 8, 5, 3, 5))],
          percussive=True, tags=['Mallet & Bell'], fx=[reverb(p2=0.6, p7=0.3)]),
    # A steel pan: a bright inharmonic strike (the dish's partials) that
    # decays to a round note.
    voice('Calypso', 'mallet', alg=4, fb=1,
          ops=[op(1, 99, (31, 6, 8, 4, 7)),
               op(2.5, 74, (31, 13, 1, 7, 7), vel=4),
               op(2, 95, (31, 8, 8, 5, 7), det=5),
               op(1, 62, (31, 12, 3, 8, 7))],
          percussive=True, tags=['Mallet & Bell'], fx=[room(p7=0.16)]),
    # A kalimba: thumb-plucked tines, a woody knock, short.
    voice('Thumb Tine', 'mallet', alg=4, fb=0,
          ops=[op(1, 99, (31, 8, 5, 6, 7)),
               op(5.19, 80, (31, 16, 0, 10, 7), vel=3),
               op(3, 94, (31, 10, 5, 9, 7)),
               op(1, 60, (31, 15, 0, 10, 7))],
          percussive=True, transpose=36, tags=['Mallet & Bell'], fx=[room(p2=0.2, p7=0.18)]),
    # A singing bowl: inharmonic partials beating slowly, a very long ring.
    voice('Tibet Bowl', 'bell', alg=7, fb=0,
          ops=[op(1, 99, (31, 2, 12, 2, 4)),
               op(2.82, 94, (31, 3, 10, 2, 4), det=4),
               op(5.19, 84, (31, 5, 8, 3, 4), det=2),
               op(1, 80, (31, 2, 12, 2, 4), det=6)],
          percussive=True, tags=['Mallet & Bell'], fx=[reverb(p2=0.7, p7=0.3)]),
    # ------------------------------------------------------------ Pad & Strings
    # A glow: a mellow detuned pair whose index breathes with a slow LFO.
    voice('Glow Pad', 'pad', alg=4, fb=2,
          ops=[op(1, 99, (12, 2, 14, 1, 6), det=1),
               op(1, 70, (11, 2, 13, 1, 6), am=1),
               op(1, 96, (12, 2, 14, 1, 6), det=6),
               op(2, 62, (11, 2, 13, 1, 6), am=1)],
          lfo=lfo(speed=12, amp=60, wave=2, ams=3), tags=['Pad & Strings'],
          fx=[synth_chorus(p1=0.6), reverb(p2=0.55, p7=0.3)]),
    # Breath: a noise band over a fifth, swelling.
    voice('Breath Pad', 'pad', alg=6, fb=7,
          ops=[op(1, 94, (11, 2, 14, 1, 6)),
               op(1.5, 90, (11, 2, 14, 1, 6), det=5),
               op(2, 92, (11, 2, 14, 1, 6)),
               op(4, 86, (31, 0, 15, 0, 6))],
          tags=['Pad & Strings'], fx=[eq3(low=-3.0, low_hz=120.0), reverb(p2=0.6, p7=0.34)]),
    # Velvet: half sines, an even-rich soft tone, a slow chorus.
    voice('Velvet', 'pad', alg=4, fb=0,
          ops=[op(1, 99, (13, 2, 14, 1, 6), wave=2, det=2),
               op(1, 66, (12, 2, 13, 1, 6)),
               op(1, 94, (13, 2, 14, 1, 6), wave=2, det=5),
               op(3, 60, (12, 2, 13, 1, 6))],
          tags=['Pad & Strings'], fx=[studio_chorus(p0=0.67, p1=0.6), eq3(high=-10.0, high_hz=2500.0), reverb(p2=0.5, p7=0.28)]),
    # Evolve: the index rises over several seconds to a bright buzz, with a
    # slow pan of echoes.
    voice('Evolve', 'pad', alg=4, fb=5,
          ops=[op(1, 99, (14, 1, 14, 1, 6)),
               op(1, 84, (6, 0, 15, 0, 6)),
               op(2, 94, (14, 1, 14, 1, 6), det=5),
               op(1, 72, (7, 0, 15, 0, 6))],
          tags=['Pad & Strings'], fx=[reverb(p2=0.6, p7=0.3)]),
    # Ice: a fixed high sparkle (a partial that does not follow the key) over
    # a clear tone.
    voice('Ice Pad', 'pad', alg=7, fb=0,
          ops=[op(1, 99, (13, 2, 14, 1, 6)),
               op(2, 94, (13, 2, 14, 1, 6), det=5),
               op(fixed=(3, 2), level=88, eg=(13, 6, 9, 2, 6), am=1),
               op(6, 84, (13, 3, 12, 1, 6), det=1)],
          lfo=lfo(speed=50, amp=60, wave=2, ams=3), tags=['Pad & Strings'],
          fx=[delay(p2=0.75, p4=0.4, p7=0.25), reverb(p2=0.65, p7=0.34)]),
    # ------------------------------------------------------------ Plucked String
    # A nylon guitar: a soft pluck, the 2nd and 3rd harmonics fading into
    # the body.
    voice('Bossa Gtr', 'pluck', alg=4, fb=1,
          ops=[op(1, 99, (31, 6, 9, 4, 7), vel=1, ls=20),
               op(1, 74, (31, 12, 7, 6, 7), vel=4),
               op(2, 82, (31, 8, 7, 5, 7), ls=20),
               op(3, 56, (31, 14, 0, 8, 7))],
          percussive=True, tags=['Plucked String'], fx=[room(p2=0.2, p7=0.16)]),
    # A koto: a bright, hard pluck with a pitch wobble (the left hand's
    # press), a hall.
    voice('Koto Bend', 'pluck', alg=0, fb=5,
          ops=[op(1, 99, (31, 8, 6, 5, 7)),
               op(2, 84, (31, 11, 12, 7, 7), vel=4),
               op(1, 66, (31, 15, 1, 8, 7)),
               op(4, 52, (31, 16, 0, 9, 7))],
          lfo=lfo(speed=24, delay=50, pitch=6, wave=2, pms=2), percussive=True, tags=['Plucked String'],
          fx=[reverb(p2=0.45, p7=0.24)]),
    # A sitar: a buzzing bridge (high feedback into a 1:1 carrier) over a
    # drone-like sympathetic ring.
    voice('Sitar Buzz', 'pluck', alg=2, fb=7,
          ops=[op(1, 99, (31, 5, 10, 3, 6)),
               op(3, 72, (31, 7, 9, 4, 6)),
               op(1, 70, (31, 10, 5, 5, 6), vel=3),
               op(1, 82, (31, 12, 6, 6, 6))],
          percussive=True, tags=['Plucked String'], fx=[flanger(p0=0.1, p1=0.3, p2=0.3, p5=0.4), reverb(p7=0.2)]),
    # A banjo: a bright, tight pluck that dies quickly, a metallic head.
    voice('Bluegrass', 'pluck', alg=4, fb=3,
          ops=[op(1, 99, (31, 10, 4, 6, 8), vel=1),
               op(3, 80, (31, 14, 5, 8, 8), vel=4),
               op(2, 94, (31, 12, 7, 7, 8), det=5),
               op(5.19, 56, (31, 17, 0, 10, 8))],
          percussive=True, tags=['Plucked String'], fx=[room(p2=0.12, p7=0.1)]),
    # ------------------------------------------------------------ SE & Percussions
    # Wind: filtered noise that howls up and down.
    voice('Howl', 'effect', alg=0, fb=7,
          ops=[op(1, 99, (8, 0, 15, 0, 5), am=1),
               op(1, 80, (8, 0, 15, 0, 5)),
               op(1, 80, (8, 0, 15, 0, 5)),
               op(3, 99, (31, 0, 15, 0, 5))],
          lfo=lfo(speed=8, pitch=30, amp=50, wave=2, pms=5, ams=2), pitched=False, tags=['SE & Percussions'],
          fx=[eq3(high=-14.0, high_hz=2500.0), reverb(p2=0.6, p7=0.35)]),
    # A cowbell: two square-ish partials a fifth-and-a-bit apart, fixed in
    # pitch, short.
    voice('Cow Clank', 'drum', alg=4, fb=0,
          ops=[op(fixed=(3, 9), level=99, eg=(31, 12, 3, 9, 9)),
               op(2, 60, (31, 14, 0, 9, 9)),
               op(fixed=(3, 13), level=92, eg=(31, 12, 3, 9, 9)),
               op(2, 56, (31, 14, 0, 9, 9))],
          percussive=True, pitched=False, tags=['SE & Percussions'], fx=[room(p7=0.14)]),
    # A clap: a burst of noise, a second burst, a short room.
    voice('Flam Clap', 'drum', alg=0, fb=7,
          ops=[op(fixed=(3, 12), level=99, eg=(31, 16, 0, 14, 10)),
               op(3, 90, (31, 14, 0, 12, 10)),
               op(5, 88, (31, 12, 0, 10, 10)),
               op(9, 99, (31, 0, 15, 0, 10))],
          percussive=True, pitched=False, tags=['SE & Percussions'], fx=[room(p2=0.14, p7=0.2)]),
    # ------------------------------------------------------------ Bowed String
    # Pizzicato: the plucked string section, a round pluck, a hall.
    voice('Pizz Hall', 'pluck', alg=4, fb=2,
          ops=[op(1, 99, (31, 9, 3, 7, 7), ls=20),
               op(1, 78, (31, 12, 4, 8, 7), vel=4),
               op(2, 95, (31, 9, 4, 7, 7), det=5, ls=20),
               op(1, 50, (31, 14, 0, 9, 7))],
          percussive=True, tags=['Bowed String'], fx=[reverb(p2=0.45, p7=0.26)]),
    # A solo cello, an octave down: a bowed saw with a singing vibrato and
    # a warm wooden formant.
    voice('Solo Cello', 'bowed', alg=2, fb=5,
          ops=[op(1, 99, (17, 2, 14, 1, 7)),
               op(1, 78, (16, 3, 13, 1, 7), vel=3),
               op(3, 54, (16, 3, 12, 1, 7)),
               op(1, 70, (16, 3, 13, 1, 7))],
          lfo=lfo(speed=30, delay=60, pitch=8, wave=2, pms=2), transpose=12, tags=['Bowed String'],
          fx=[eq3(low=6.0, low_hz=140.0, high=-6.0, high_hz=4000.0), reverb(p2=0.4, p7=0.22)]),
    # A fiddle: a rough, nasal folk violin, fast bow, a bright edge.
    voice('Hoedown', 'bowed', alg=4, fb=6,
          ops=[op(1, 99, (16, 2, 14, 1, 8), wave=1),
               op(1, 82, (15, 3, 13, 1, 8), vel=3),
               op(3, 92, (16, 2, 14, 1, 8), det=5),
               op(2, 70, (15, 3, 13, 1, 8))],
          lfo=lfo(speed=36, delay=50, pitch=7, wave=2, pms=2), tags=['Bowed String'], fx=[room(p2=0.2, p7=0.16)]),
    # ------------------------------------------------------------ reeds and pipes
    # A chanter: a loud, nasal double reed (formants at the 3rd to 5th
    # harmonics), no vibrato, a drone's room.
    voice('Bagpipe', 'double reed', alg=5, fb=5,
          ops=[op(1, 90, (28, 1, 14, 0, 9)),
               op(3, 92, (28, 1, 14, 0, 9)),
               op(5, 82, (28, 1, 14, 0, 9), det=5),
               op(1, 72, (28, 1, 14, 0, 9), vel=2)],
          fx=[reverb(p0=0.5, p2=0.3, p7=0.2)]),
    # Chalumeau: a clarinet's low register, dark and hollow, odd harmonics
    # (2:1 modulators), an octave down.
    voice('Chalumeau', 'clarinet', alg=1, fb=0,
          ops=[op(1, 99, (20, 2, 14, 1, 7), wave=1),
               op(2, 80, (19, 3, 13, 1, 7), vel=2),
               op(2, 56, (19, 4, 11, 1, 7)),
               op(2, 44, (19, 4, 11, 1, 7))],
          lfo=lfo(speed=26, delay=80, pitch=3, wave=2, pms=2), transpose=12, fx=[reverb(p2=0.3, p7=0.2)]),
    # A ney: an end-blown reed flute, mostly breath around a soft tone, a
    # slow, wide vibrato.
    voice('Ney', 'flute', alg=6, fb=7,
          ops=[op(1, 99, (17, 2, 14, 1, 7)),
               op(2, 44, (17, 3, 12, 1, 7)),
               op(3, 60, (20, 4, 11, 1, 7)),
               op(5.19, 92, (31, 0, 15, 0, 7))],
          lfo=lfo(speed=22, delay=60, pitch=9, wave=2, pms=3), fx=[reverb(p2=0.5, p7=0.3)]),
]

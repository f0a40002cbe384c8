"""Keyboard: acoustic pianos from the grand to the toy, electric pianos whose
tine rings over the body, drawbar, combo and pipe organs, harpsichords and
clavinets, free-reed keyboards and a few synthetic keys. Each voice is an
instrument of its own."""
from common import *  # noqa: F401,F403

FOLDER = 'Keyboard'
# The loudest 400 ms of each voice at velocity 100 (LUFS) that the levels aim at.
TARGET_LUFS = -22.0
# Set when the folder is designed: the sound gate then holds it to every check.
REDESIGNED = True

# Organ envelopes: on at once, held, a short release (a key contact).
HOLD = (31, 0, 15, 0, 10)
# The same a few milliseconds softer at the key: for the bright tabs and small
# pipes, whose instant start reads as a click.
KEYED = (25, 0, 15, 0, 10)
# A tonewheel organ's vibrato and a pipe organ's tremulant.
ORGAN_VIB = lfo(speed=45, delay=0, pitch=4, wave=2, pms=2)
TREMULANT = lfo(speed=40, delay=20, pitch=6, amp=30, wave=2, pms=3, ams=1)
# An electric piano's amplifier tremolo (the carriers carry am=1).
TREMOLO = lfo(speed=42, delay=0, amp=45, wave=2, ams=2)

VOICES = [
    # ---------------------------------------------------------- acoustic pianos
    # A grand: two 1:1 pairs a few cents apart (the unison strings), the
    # hammer's brightness a fast-falling index that follows velocity, a 7:1
    # knock at the strike.
    voice('Piano', 'piano', alg=4, fb=0,
          ops=[op(1, 99, (31, 6, 10, 4, 7), vel=2, ks=1, ls=25),
               op(1, 80, (31, 9, 12, 5, 7), vel=5, ks=1),
               op(1, 92, (31, 6, 10, 4, 7), det=5, vel=2, ks=1, ls=25),
               op(7, 56, (31, 16, 0, 10, 7), vel=4)],
          percussive=True, fx=[reverb(p7=0.2)]),
    # A rock piano miked close: the index held higher and longer, a feedback
    # edge on the second string pair.
    voice('Bright Pno', 'piano', alg=4, fb=4,
          ops=[op(1, 99, (31, 5, 11, 4, 7), vel=2, ks=1, ls=30),
               op(1, 86, (31, 10, 7, 5, 7), vel=5, ks=1),
               op(2, 84, (31, 8, 8, 5, 7), vel=2, ks=1, ls=30),
               op(4, 70, (31, 9, 7, 7, 7), vel=4)],
          percussive=True, fx=[eq(p4=0.75, p5=0.3), room(p7=0.14)]),
    # An upright: woody (a 2:1 modulator for the box), shorter, in a room.
    voice('Upright Pn', 'piano', alg=3, fb=2,
          ops=[op(1, 99, (31, 8, 8, 6, 8), vel=2, ks=2, ls=20),
               op(1, 78, (31, 10, 13, 6, 8), vel=4),
               op(1, 70, (31, 12, 7, 8, 8), vel=3),
               op(5, 62, (31, 16, 0, 12, 8))],
          percussive=True, fx=[eq(p2=0.7, p3=0.3, p4=0.4, p5=0.4), room(p2=0.2, p7=0.2)]),
    # A saloon upright out of tune: two pairs detuned to the ends of the
    # range and a tack-like rattle, the beat is the sound.
    voice('Honky Tonk', 'piano', alg=4, fb=3,
          ops=[op(1, 99, (31, 6, 9, 5, 7), det=0, vel=2, ks=1, ls=20),
               op(1, 78, (31, 9, 6, 6, 7), vel=4),
               op(1, 97, (31, 6, 9, 5, 7), det=6, wave=1, vel=2, ks=1, ls=20),
               op(3, 70, (31, 10, 7, 7, 7), vel=3)],
          percussive=True, lfo=lfo(speed=20, pitch=3, wave=2, pms=1), fx=[room(p7=0.16)]),
    # Felt between hammer and string: soft, round, the index barely moves.
    voice('Felt Piano', 'piano', alg=0, fb=0,
          ops=[op(1, 99, (29, 5, 10, 4, 6), vel=2, ks=1, ls=15),
               op(1, 72, (29, 12, 4, 6, 6), vel=3),
               op(2, 54, (29, 9, 5, 7, 6)),
               op(3, 40, (29, 12, 3, 9, 6))],
          percussive=True, fx=[eq(p4=0.25, p5=0.0), reverb(p2=0.35, p7=0.28)]),
    # A toy piano: struck metal rods an octave up, an inharmonic ring
    # (4.24:1) over the fundamental that dies fast.
    voice('Toy Piano', 'piano', alg=4, fb=0,
          ops=[op(1, 99, (31, 8, 7, 7, 8), vel=2, ks=1),
               op(3, 74, (31, 12, 6, 9, 8), vel=3),
               op(4.23, 80, (31, 10, 3, 9, 8), ks=1),
               op(1, 50, (31, 15, 0, 12, 8), vel=3)],
          transpose=36, percussive=True, fx=[room(p7=0.12)]),
    # Tacks in the hammers: a metal buzz (11:1 under feedback) at the strike
    # and a jangly doubled string.
    voice('Tack Piano', 'piano', alg=2, fb=5,
          ops=[op(1, 99, (31, 7, 8, 6, 8), vel=2, ks=1, ls=25),
               op(1, 78, (31, 8, 9, 6, 8), vel=4),
               op(1, 70, (31, 9, 6, 7, 8), det=6),
               op(11, 74, (31, 13, 3, 11, 8), vel=4)],
          percussive=True, fx=[studio_chorus(p1=0.5), room(p7=0.12)]),
    # A fortepiano: thin leather-hammered strings, nasal and quick to fade.
    voice('Fortepiano', 'piano', alg=0, fb=4,
          ops=[op(1, 99, (31, 9, 6, 8, 8), vel=2, ks=2, ls=15),
               op(1, 80, (31, 10, 13, 8, 8), vel=4),
               op(3, 58, (31, 12, 4, 9, 8)),
               op(1, 54, (31, 12, 4, 9, 8))],
          percussive=True, fx=[room(p2=0.25, p7=0.2)]),
    # An electric grand: short strings under pickups, a chorus; a 3:1
    # stage over a sustained 1:1 index and a fed-back knock that dies.
    voice('Elec Grand', 'piano', alg=2, fb=3,
          ops=[op(1, 99, (31, 6, 9, 5, 7), vel=2, ks=1, ls=25),
               op(1, 74, (31, 9, 11, 6, 7), vel=4),
               op(3, 62, (31, 10, 4, 8, 7), vel=3),
               op(1, 78, (31, 12, 2, 9, 7), vel=5)],
          percussive=True, fx=[synth_chorus(), room(p7=0.12)]),
    # ---------------------------------------------------------- electric pianos
    # The tine over the body: a 1:1 pair for the bar, a 14:1 modulator that
    # rings at the strike and dies; a chorus.
    voice('EPiano', 'e-piano', alg=4, fb=0,
          ops=[op(1, 99, (31, 5, 10, 4, 7), vel=2, ks=1, ls=20),
               op(1, 72, (31, 8, 8, 5, 7), vel=5),
               op(1, 84, (31, 9, 5, 7, 7), det=4, vel=2, ks=1, ls=20),
               op(14, 78, (31, 12, 0, 10, 7), vel=5)],
          percussive=True, fx=[synth_chorus(), room(p7=0.12)]),
    # Hit hard, the tine rings like a bell: an octave-up carrier, a 3:1
    # modulator that barks at velocity.
    voice('Tine EP', 'e-piano', alg=4, fb=0,
          ops=[op(1, 99, (31, 5, 10, 4, 7), vel=2, ks=1, ls=25),
               op(3, 72, (31, 9, 11, 7, 7), vel=7),
               op(2, 86, (31, 10, 3, 8, 7), vel=3, ks=1, ls=25),
               op(1, 78, (31, 12, 2, 9, 7), vel=6)],
          percussive=True, fx=[studio_chorus(p1=0.6), room(p7=0.12)]),
    # Mellow and round, for a ballad and under a pad: a low index, a slow
    # fall, a wide chorus.
    voice('Soft EP', 'e-piano', alg=4, fb=0,
          ops=[op(1, 99, (31, 4, 11, 3, 6), vel=1, ks=1, ls=15),
               op(1, 58, (31, 6, 7, 5, 6), vel=4),
               op(1, 86, (31, 7, 6, 6, 6), det=5, ks=1, ls=15),
               op(5, 76, (31, 11, 0, 9, 6), vel=3)],
          percussive=True, fx=[synth_chorus(p1=0.7), reverb(p7=0.2)]),
    # A reed piano: a steel reed whose odd harmonics bark with velocity (a
    # 1:1 index at the knee, a 3:1 pair over it).
    voice('Reed EP', 'e-piano', alg=3, fb=3,
          ops=[op(1, 99, (31, 6, 9, 5, 8), vel=2, ks=1, ls=20),
               op(1, 76, (31, 8, 9, 6, 8), vel=6),
               op(3, 62, (31, 9, 6, 7, 8), vel=2),
               op(2, 52, (31, 11, 4, 8, 8))],
          percussive=True, fx=[room(p7=0.12)]),
    # The reed piano pushed into an amplifier: square-ish half sines, drive.
    voice('Bark EP', 'e-piano', alg=3, fb=5,
          ops=[op(1, 99, (31, 6, 9, 5, 8), wave=1, vel=2, ks=1, ls=20),
               op(1, 76, (31, 8, 6, 6, 8), vel=7),
               op(3, 66, (31, 9, 6, 7, 8), vel=2),
               op(1, 60, (31, 10, 5, 8, 8))],
          percussive=True, fx=[distortion(p0=0.6, p1=0.3, p2=0.45, p3=0.5), room(p7=0.1)]),
    # A suitcase tine piano through its amp's stereo tremolo.
    voice('Suitcase', 'e-piano', alg=4, fb=0,
          ops=[op(1, 99, (31, 5, 10, 4, 7), vel=2, ks=1, ls=20, am=1),
               op(1, 70, (31, 7, 7, 5, 7), vel=5),
               op(1, 80, (31, 10, 4, 8, 7), det=2, vel=2, ks=1, ls=20, am=1),
               op(7, 74, (31, 12, 0, 10, 7), vel=5)],
          lfo=TREMOLO, percussive=True, fx=[room(p7=0.12)]),
    # A digital piano's glassy tine: body on 1 and 2, a 14:1 spike into a
    # third carrier.
    voice('FM EP', 'e-piano', alg=6, fb=0,
          ops=[op(1, 99, (31, 5, 10, 4, 7), vel=2, ks=1, ls=20),
               op(2, 90, (31, 5, 12, 4, 7), vel=1, ks=1, ls=20),
               op(1, 84, (31, 10, 3, 8, 7), vel=2, ks=1),
               op(14, 84, (31, 12, 0, 9, 7), vel=6)],
          percussive=True, fx=[digital_chorus(), reverb(p7=0.16)]),
    # A small reed-and-pad keyboard: short, dry and hollow; modulators on
    # even ratios keep the harmonics odd.
    voice('Pianet', 'e-piano', alg=0, fb=0,
          ops=[op(1, 99, (31, 10, 5, 8, 9), vel=2, ks=2, ls=15),
               op(2, 78, (31, 11, 10, 8, 9), vel=5),
               op(2, 62, (31, 13, 3, 10, 9)),
               op(4, 56, (31, 15, 1, 11, 9))],
          percussive=True, fx=[room(p7=0.1)]),
    # A tine piano through a phaser: a 2:1 body and a 5:1 tine.
    voice('Phase EP', 'e-piano', alg=4, fb=1,
          ops=[op(1, 99, (31, 5, 10, 4, 7), vel=2, ks=1, ls=20),
               op(1, 76, (31, 9, 13, 6, 7), vel=5),
               op(1, 80, (31, 9, 5, 7, 7), det=4, vel=2, ks=1, ls=20),
               op(5, 82, (31, 12, 1, 10, 7), vel=5)],
          percussive=True, fx=[phaser(), room(p7=0.12)]),
    # A tine piano with a bell in it: an inharmonic 3.46:1 ring on the
    # second carrier, falling to the body.
    voice('Bell EP', 'e-piano', alg=4, fb=0,
          ops=[op(1, 99, (31, 5, 10, 4, 7), vel=2, ks=1, ls=25),
               op(1, 62, (31, 7, 7, 5, 7), vel=4),
               op(1, 86, (31, 8, 5, 6, 7), ks=1, ls=25),
               op(3.46, 74, (31, 8, 7, 6, 7), vel=5)],
          percussive=True, fx=[reverb(p7=0.2)]),
    # A worn tape of an electric piano: the tine dulled, a wobble, noise of
    # age (an EQ that takes the top off).
    voice('Lo-Fi EP', 'e-piano', alg=4, fb=1,
          ops=[op(1, 99, (31, 5, 10, 4, 7), wave=2, vel=1, ks=1, ls=20),
               op(2, 62, (31, 8, 6, 6, 7), vel=3),
               op(1, 90, (31, 9, 5, 7, 7), det=1, ks=1, ls=20),
               op(3, 80, (31, 12, 2, 9, 7), vel=3)],
          lfo=lfo(speed=8, pitch=6, wave=2, pms=2), percussive=True,
          fx=[distortion(p0=0.5, p1=0.3, p2=0.4, p3=0.5), eq(p4=0.2, p5=0.0), room(p7=0.12)]),
    # Glassy: a strong octave carrier under a 5:1 strike, the body thin.
    voice('Glass EP', 'e-piano', alg=4, fb=0,
          ops=[op(1, 92, (31, 5, 10, 4, 7), vel=2, ks=1, ls=20),
               op(1, 54, (31, 7, 7, 5, 7), vel=3),
               op(2, 99, (31, 7, 7, 5, 7), vel=2, ks=1, ls=20),
               op(5, 70, (31, 12, 2, 9, 7), vel=5)],
          percussive=True, fx=[studio_chorus(), reverb(p7=0.22)]),
    # ---------------------------------------------------------- organs
    # A tonewheel's first three drawbars out (16', 5 1/3', 8'): an octave
    # down, carriers on 1, 2, 3; vibrato and a room.
    voice('Organ', 'organ', alg=7, fb=0,
          ops=[op(1, 99, HOLD), op(2, 97, HOLD), op(3, 92, HOLD), op(4, 60, HOLD)],
          transpose=12, lfo=ORGAN_VIB, fx=[synth_chorus(), room(p7=0.14)]),
    # Every drawbar out, a growling feedback wheel and an overdriven amp.
    voice('Rock Organ', 'organ', alg=7, fb=4,
          ops=[op(1, 99, HOLD), op(2, 96, HOLD), op(3, 90, HOLD), op(4, 88, HOLD)],
          transpose=12, fx=[distortion(p0=0.7, p1=0.35, p2=0.5, p3=0.5), studio_chorus(p1=0.6)]),
    # Gospel: 16', 8', 4', 2' and 1' sung through a fast rotor.
    voice('Gospel Org', 'organ', alg=7, fb=0,
          ops=[op(1, 97, HOLD), op(2, 99, HOLD), op(4, 92, HOLD), op(8, 84, HOLD)],
          transpose=12, lfo=lfo(speed=60, pitch=5, amp=12, wave=2, pms=2, ams=1), fx=[studio_chorus(p1=0.9)]),
    # The percussion tab: a 3rd harmonic that sounds at the key and fades
    # to a soft hold, over 8' and 4'.
    voice('Perc Organ', 'organ', alg=7, fb=0,
          ops=[op(1, 99, HOLD), op(2, 92, HOLD), op(3, 84, (31, 6, 12, 0, 10)), op(1, 40, HOLD, det=5)],
          fx=[synth_chorus(), room(p7=0.12)]),
    # A combo organ: a hollow, square-ish 8' tab (a 2:1 index over the note,
    # odd harmonics) and a bright 4' tab over it, a fast vibrato.
    voice('Combo Org', 'organ', alg=4, fb=3,
          ops=[op(1, 99, KEYED), op(2, 78, KEYED), op(2, 86, KEYED), op(4, 70, KEYED)],
          lfo=lfo(speed=55, pitch=6, wave=2, pms=3), fx=[room(p7=0.12)]),
    # A transistor organ: half-sine tabs, thin and cheap, through a phaser.
    voice('Cheese Org', 'organ', alg=7, fb=0,
          ops=[op(1, 99, HOLD, wave=2), op(2, 90, HOLD, wave=2), op(4, 80, HOLD, wave=3), op(3, 70, HOLD)],
          fx=[phaser(p1=0.5), room(p7=0.1)]),
    # A church's principal chorus: the pipes speak slowly, 8', 4', 2 2/3'
    # and 2' in a hall.
    voice('Church Org', 'organ', alg=7, fb=0,
          ops=[op(1, 99, (19, 0, 15, 0, 7)), op(2, 94, (19, 0, 15, 0, 7)), op(3, 84, (20, 0, 15, 0, 7)),
               op(4, 86, (20, 0, 15, 0, 7))],
          fx=[reverb(p2=0.5, p7=0.32)]),
    # The full organ: 16' to a mixture, reeds (a 1:1 pair) under it.
    voice('Full Organ', 'organ', alg=6, fb=3,
          ops=[op(1, 99, (21, 0, 15, 0, 7)), op(2, 96, (21, 0, 15, 0, 7)), op(2, 99, (21, 0, 15, 0, 7)),
               op(6, 70, (21, 0, 15, 0, 7))],
          transpose=12, fx=[reverb(p2=0.55, p7=0.3)]),
    # A flute stop: 8' and a soft 4', a breath of chiff.
    voice('Flute Stop', 'organ stop', alg=7, fb=0,
          ops=[op(1, 99, (22, 0, 15, 0, 8)), op(2, 80, (22, 0, 15, 0, 8)), op(4, 48, (31, 14, 0, 0, 8)),
               op(6, 40, (31, 16, 0, 0, 8))],
          fx=[reverb(p2=0.4, p7=0.26)]),
    # A bourdon: a stopped pipe (odd harmonics) an octave down, hollow.
    voice('Bourdon', 'organ stop', alg=7, fb=0,
          ops=[op(1, 99, (22, 0, 15, 0, 8), ls=35), op(3, 72, (22, 0, 15, 0, 8), ls=35), op(5, 52, (22, 0, 15, 0, 8), ls=40),
               op(2, 40, (22, 0, 15, 0, 8))],
          transpose=12, fx=[room(p2=0.45, p7=0.24)]),
    # A theatre organ: the tibia, its deep tremulant, a kinura buzz.
    voice('Theatre', 'organ', alg=6, fb=5,
          ops=[op(1, 99, HOLD, am=1), op(2, 90, HOLD, am=1), op(4, 80, HOLD), op(4, 58, HOLD)],
          lfo=TREMULANT, fx=[reverb(p7=0.22)]),
    # A chamber organ: small bright pipes (2' and 1 3/5') close by.
    voice('Positive', 'organ', alg=7, fb=0,
          ops=[op(1, 96, KEYED), op(4, 92, KEYED), op(5, 72, KEYED),
               op(8, 76, KEYED)],
          fx=[room(p2=0.3, p7=0.08)]),
    # A steam calliope: loud whistles, air in the tone, a wide wobble.
    voice('Calliope', 'organ stop', alg=6, fb=7,
          ops=[op(1, 99, (26, 0, 15, 0, 9)), op(2, 64, (26, 0, 15, 0, 9)), op(3, 74, (26, 0, 15, 0, 9)),
               op(9, 72, (26, 0, 15, 0, 9))],
          lfo=lfo(speed=35, pitch=10, wave=2, pms=2), fx=[room(p7=0.16)]),
    # ---------------------------------------------------------- free reeds
    # A harmonium: pumped reeds, a saw-like 1:1 pair and an octave reed.
    voice('Harmonium', 'free reed', alg=2, fb=3,
          ops=[op(1, 99, (22, 0, 15, 0, 8)), op(1, 82, (22, 0, 15, 0, 8)), op(2, 80, (22, 0, 15, 0, 8)),
               op(1, 70, (22, 0, 15, 0, 8))],
          lfo=lfo(speed=6, amp=14, wave=2, ams=1), fx=[room(p7=0.16)]),
    # A melodica: a mouth-blown reed, bright, the breath (a noise at full
    # feedback) riding on the tone.
    voice('Melodica', 'free reed', alg=2, fb=7,
          ops=[op(1, 99, (25, 0, 15, 0, 9), wave=2), op(1, 78, (25, 0, 15, 0, 9), vel=2),
               op(2, 62, (25, 0, 15, 0, 9)), op(1, 64, (27, 6, 10, 0, 9))],
          lfo=lfo(speed=30, delay=60, pitch=3, wave=2, pms=2), fx=[room(p7=0.14)]),
    # ---------------------------------------------------------- harpsichords
    # A harpsichord: a quill's bright pluck (a 4:1 stack and a fed-back
    # 1:1) falling to the string.
    voice('Harpsi', 'pluck', alg=2, fb=5,
          ops=[op(1, 99, (31, 7, 8, 6, 9), vel=1, ks=2, ls=20),
               op(1, 78, (31, 9, 6, 7, 9), vel=2),
               op(4, 66, (31, 11, 4, 8, 9)),
               op(1, 70, (31, 10, 5, 8, 9))],
          percussive=True, fx=[room(p7=0.18)]),
    # Two 8' choirs, a little apart: fuller, the pluck doubled.
    voice('Harpsi 2x8', 'pluck', alg=4, fb=4,
          ops=[op(1, 99, (31, 7, 8, 6, 9), det=1, ks=2, ls=20),
               op(3, 72, (31, 10, 5, 8, 9), vel=2),
               op(1, 96, (31, 7, 8, 6, 9), det=5, ks=2, ls=20),
               op(1, 80, (31, 9, 5, 8, 9), vel=2)],
          percussive=True, fx=[reverb(p7=0.2)]),
    # The lute stop: felt against the strings, a dull short pluck.
    voice('Lute Stop', 'pluck', alg=0, fb=2,
          ops=[op(1, 99, (31, 11, 4, 9, 9), ks=2, ls=15),
               op(2, 70, (31, 13, 2, 11, 9)),
               op(1, 56, (31, 14, 1, 11, 9)),
               op(3, 50, (31, 16, 0, 12, 9))],
          percussive=True, fx=[room(p7=0.14)]),
    # A virginal: one choir plucked near the middle of the string, a nasal
    # 5th-harmonic carrier that fades before the body.
    voice('Virginal', 'pluck', alg=5, fb=3,
          ops=[op(1, 99, (31, 8, 7, 7, 9), ks=2, ls=20),
               op(5, 80, (31, 10, 5, 8, 9), ks=2, ls=20),
               op(2, 82, (31, 9, 6, 8, 9), ks=2, ls=20),
               op(1, 70, (31, 11, 6, 8, 9), vel=3)],
          percussive=True, fx=[room(p2=0.2, p7=0.16)]),
    # A 4' harpsichord: an octave up, thin and jangly.
    voice('Harpsi 4ft', 'pluck', alg=2, fb=6,
          ops=[op(1, 99, (31, 8, 7, 7, 9), ks=1),
               op(1, 80, (31, 10, 13, 8, 9), vel=2),
               op(5, 60, (31, 12, 3, 9, 9)),
               op(1, 62, (31, 11, 4, 8, 9))],
          transpose=36, percussive=True, fx=[room(p7=0.14)]),
    # A clavichord: a soft tangent, the player's vibrato (bebung).
    voice('Clavichord', 'pluck', alg=3, fb=0,
          ops=[op(1, 99, (31, 8, 7, 7, 9), vel=3, ks=2, ls=35),
               op(2, 76, (31, 12, 4, 9, 9), vel=3),
               op(1, 68, (31, 10, 5, 8, 9)),
               op(6, 40, (31, 15, 1, 11, 9))],
          lfo=lfo(speed=28, delay=40, pitch=7, wave=2, pms=2), percussive=True, fx=[eq(p0=0.25, p1=0.6), room(p7=0.12)]),
    # An electric harpsichord: a pickup's pluck, squashed waves, a chorus.
    voice('Elec Harps', 'pluck', alg=4, fb=3,
          ops=[op(1, 99, (31, 8, 7, 7, 9), ks=2, ls=25),
               op(1, 74, (31, 10, 5, 8, 9), vel=3),
               op(3, 84, (31, 9, 4, 8, 9), ks=2, ls=25),
               op(3, 66, (31, 12, 3, 9, 9), vel=2)],
          percussive=True, fx=[synth_chorus(), room(p7=0.1)]),
    # ---------------------------------------------------------- clavinets
    # A clavinet: a hammered string under a pickup near its end, nasal and
    # bright; the index follows velocity.
    voice('Clavi', 'pluck', alg=0, fb=4,
          ops=[op(1, 99, (31, 8, 9, 6, 11), vel=2, ks=2, ls=20),
               op(1, 82, (31, 9, 8, 7, 11), vel=5),
               op(3, 64, (31, 10, 7, 8, 11)),
               op(1, 50, (31, 12, 4, 9, 11))],
          percussive=True),
    # Funk: the bridge pickup, half-sine carrier, a phaser.
    voice('Funk Clav', 'pluck', alg=1, fb=5,
          ops=[op(1, 99, (31, 8, 9, 6, 11), wave=2, vel=2, ks=2, ls=20),
               op(1, 80, (31, 9, 8, 7, 11), vel=6),
               op(2, 70, (31, 10, 7, 8, 11)),
               op(1, 66, (31, 10, 6, 8, 11))],
          percussive=True, fx=[phaser(p1=0.6, p7=0.5)]),
    # The mute bar down: a short, nasal thud, a half-sine carrier (the even
    # harmonics) under a 1:1 and 3:1 index that die at once, the mids lifted.
    voice('Muted Clav', 'pluck', alg=1, fb=2,
          ops=[op(1, 99, (31, 9, 7, 10, 12), wave=2),
               op(1, 74, (31, 14, 2, 13, 12), vel=4),
               op(3, 62, (31, 16, 0, 13, 12)),
               op(1, 52, (31, 16, 0, 13, 12))],
          percussive=True, fx=[eq(p2=0.45, p3=0.7), room(p7=0.1)]),
    # A clavinet through an envelope wah: the index rises with velocity and
    # sweeps down; a flanger for the pedal's motion.
    voice('Wah Clav', 'pluck', alg=3, fb=4,
          ops=[op(1, 99, (31, 8, 9, 6, 11), vel=2, ks=2, ls=20),
               op(4, 70, (31, 7, 6, 6, 11), vel=7),
               op(2, 78, (31, 9, 7, 7, 11), vel=5),
               op(1, 60, (31, 10, 6, 8, 11))],
          percussive=True, fx=[flanger(p7=0.4)]),
    # ---------------------------------------------------------- synthetic keys
    # Digital keys: W5 and W6 waves, a bright pluck that holds a glassy tone.
    voice('Digi Keys', 'poly synth', alg=4, fb=0,
          ops=[op(1, 99, (31, 6, 10, 4, 7), wave=4, ks=1, ls=20),
               op(1, 66, (31, 8, 7, 5, 7), wave=5, vel=4),
               op(3, 82, (31, 7, 8, 5, 7), wave=6, ks=1, ls=20),
               op(7, 62, (31, 10, 5, 8, 7), vel=3)],
          transpose=36, percussive=True, fx=[digital_chorus(), delay(p7=0.2)]),
    # A synth piano: two detuned saw-like pairs (1:1 under feedback) whose
    # index closes like a filter after the strike.
    voice('Synth Pno', 'pluck', alg=4, fb=6,
          ops=[op(1, 99, (31, 6, 9, 5, 8), det=1, ks=1, ls=20),
               op(1, 90, (31, 11, 10, 5, 8), vel=3),
               op(1, 96, (31, 6, 9, 5, 8), det=6, ks=1, ls=20),
               op(1, 88, (31, 12, 9, 6, 8), vel=3)],
          percussive=True, fx=[synth_chorus(), room(p7=0.14)]),
    # A pump organ's vox humana: reeds with a slow tremulant, nasal.
    voice('Vox Humana', 'organ', alg=4, fb=2,
          ops=[op(1, 99, (24, 0, 15, 0, 8), am=1), op(3, 70, (24, 0, 15, 0, 8)),
               op(2, 88, (24, 0, 15, 0, 8), am=1), op(1, 66, (24, 0, 15, 0, 8))],
          lfo=lfo(speed=30, amp=40, pitch=3, wave=2, pms=1, ams=2), fx=[room(p7=0.2)]),
]

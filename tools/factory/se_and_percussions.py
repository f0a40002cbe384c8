"""SE & Percussions: a drum kit and hand percussion built from fixed
frequencies (a drum keeps its pitch wherever it is played) and the fourth
operator's feedback noise, and effects that move: a laser's falling sweep,
wind, surf, a siren, a riser, thunder, a telephone bell, a bird, a UFO.
Drums play in mono: a drum struck again chokes its last stroke, as a real
one does, and a chord of one drum stays one drum loud."""
from common import *  # noqa: F401,F403
from brass_and_poly import tone

FOLDER = 'SE & Percussions'
# The loudest 400 ms of each voice at velocity 100 (LUFS) that the levels aim at.
TARGET_LUFS = -24.0
# Set when the folder is designed: the sound gate then holds it to every check.
REDESIGNED = True


def hz(f):
    """A fixed frequency near f Hz: (range, coarse, fine). The unit sounds
    (16 x multiple + fine) Hz (a multiple of 0 is 8 Hz + fine), times two to
    the range; the smallest range keeps the finest step."""
    for rng in range(8):
        step = round(f / (1 << rng))
        if step <= 255:
            break
    mult, fine = divmod(step, 16)
    if mult == 0:
        mult, fine = 0, max(0, step - 8)
    return (rng, COARSE.index((mult, 0)), fine)


def noise(level=99, eg=(31, 0, 15, 0, 12), f=1.0):
    """Operator 4 at feedback 7: a noise source (its ratio colours it)."""
    return op(f, level, eg)


OFF = op(1, 0, (31, 0, 15, 0, 15))
ROOM = room(p7=0.14)
DRUM = dict(percussive=True, pitched=False, poly_mono=1)

VOICES = [
    # ---------------------------------------------------------- drums
    # A kick: a 55 Hz body, a 95 Hz punch that dies first (the ear hears
    # the pitch drop), and a noisy beater click on the third carrier.
    voice('Kick', 'drum', alg=6, fb=7,
          ops=[op(fixed=hz(55), level=99, eg=(31, 13, 0, 13, 11)),
               op(fixed=hz(95), level=88, eg=(31, 18, 0, 18, 12)),
               op(fixed=hz(1500), level=72, eg=(31, 25, 0, 25, 13)),
               noise(70)],
          **DRUM),
    # A long electronic boom: a 45 Hz sine whose own index snaps shut.
    voice('Boom Kick', 'drum', alg=0, fb=0,
          ops=[op(fixed=hz(45), level=99, eg=(31, 8, 0, 8, 9)),
               op(fixed=hz(45), level=76, eg=(31, 20, 0, 20, 12)),
               OFF, OFF],
          **DRUM),
    # A snare: two drum-head modes and a noise of wires.
    voice('Snare', 'drum', alg=6, fb=7,
          ops=[op(fixed=hz(190), level=92, eg=(31, 17, 0, 17, 11)),
               op(fixed=hz(330), level=82, eg=(31, 19, 0, 19, 12)),
               op(fixed=hz(3500), level=99, eg=(31, 15, 0, 15, 11)),
               noise(99)],
          fx=[ROOM], **DRUM),
    # A rim shot: a hard wooden crack, a ring of the rim.
    voice('Rim Shot', 'drum', alg=4, fb=7,
          ops=[op(fixed=hz(480), level=99, eg=(31, 21, 0, 21, 12)),
               op(fixed=hz(1630), level=78, eg=(31, 23, 0, 23, 12)),
               op(fixed=hz(2200), level=84, eg=(31, 25, 0, 25, 13)),
               noise(72)],
          fx=[ROOM], **DRUM),
    # A high tom: a 200 Hz head, its overtone gone at once, a stick's noise.
    voice('High Tom', 'drum', alg=4, fb=7,
          ops=[op(fixed=hz(200), level=99, eg=(31, 13, 0, 13, 10)),
               op(fixed=hz(300), level=62, eg=(31, 19, 0, 19, 12)),
               op(fixed=hz(1000), level=70, eg=(31, 24, 0, 24, 13)),
               noise(80)],
          fx=[ROOM], **DRUM),
    # A floor tom: low and long, a fifth above in the head.
    voice('Floor Tom', 'drum', alg=4, fb=7,
          ops=[op(fixed=hz(92), level=99, eg=(31, 11, 0, 11, 9)),
               op(fixed=hz(138), level=66, eg=(31, 17, 0, 17, 12)),
               op(fixed=hz(700), level=64, eg=(31, 23, 0, 23, 13)),
               noise(78)],
          fx=[reverb(p7=0.16)], **DRUM),
    # A closed hi-hat: metal partials and noise, shut at once.
    voice('Closed Hat', 'drum', alg=1, fb=7,
          ops=[op(fixed=hz(7500), level=99, eg=(31, 21, 0, 21, 13)),
               op(fixed=hz(5300), level=92, eg=(31, 0, 15, 0, 13)),
               op(fixed=hz(10700), level=90, eg=(31, 0, 15, 0, 13)),
               noise(99)],
          fx=[tone(low=(-30, 500), high=(6, 8000))], **DRUM),
    # An open hi-hat: lower, more metal than air, a long sizzle.
    voice('Open Hat', 'drum', alg=3, fb=7,
          ops=[op(fixed=hz(4100), level=99, eg=(31, 10, 0, 10, 10)),
               op(fixed=hz(6300), level=86, eg=(31, 0, 15, 0, 10)),
               op(fixed=hz(2700), level=88, eg=(31, 0, 15, 0, 10)),
               noise(92)],
          fx=[tone(low=(-24, 450), mid=(10, 4500)), ROOM], **DRUM),
    # A ride: a bell ping over a long metallic wash.
    voice('Ride', 'drum', alg=4, fb=0,
          ops=[op(fixed=hz(3100), level=99, eg=(31, 7, 0, 7, 8)),
               op(fixed=hz(4550), level=80, eg=(31, 6, 0, 6, 8)),
               op(fixed=hz(620), level=74, eg=(31, 10, 0, 10, 8)),
               op(fixed=hz(1450), level=66, eg=(31, 12, 0, 12, 8))],
          fx=[reverb(p7=0.2)], **DRUM),
    # A crash: a broad burst of noise and metal that takes seconds to go.
    voice('Crash', 'drum', alg=2, fb=7,
          ops=[op(fixed=hz(4200), level=99, eg=(31, 6, 0, 6, 7)),
               op(fixed=hz(2900), level=88, eg=(31, 5, 0, 5, 7)),
               op(fixed=hz(7100), level=84, eg=(31, 4, 0, 4, 7)),
               noise(99, (31, 6, 0, 6, 7))],
          fx=[reverb(p7=0.24)], **DRUM),
    # A hand clap: a burst of noise chopped by a fast square LFO (the
    # players' hands a few milliseconds apart), in a room.
    voice('Clap', 'drum', alg=0, fb=7,
          ops=[op(fixed=hz(1300), level=99, eg=(31, 17, 0, 17, 12), am=1),
               op(fixed=hz(900), level=90, eg=(31, 0, 15, 0, 12)),
               op(fixed=hz(2100), level=70, eg=(31, 0, 15, 0, 12)),
               noise(76)],
          lfo=lfo(speed=92, amp=80, wave=1, sync=1, ams=3), fx=[tone(low=(-14, 300), mid=(8, 1200), high=(-12, 5000)), room(p7=0.26)], **DRUM),
    # A cowbell: two square-ish partials a sixth apart, a hard edge.
    voice('Cowbell', 'drum', alg=4, fb=0,
          ops=[op(fixed=hz(560), level=99, eg=(31, 14, 2, 14, 10), wave=1),
               op(fixed=hz(1120), level=58, eg=(31, 18, 0, 18, 12)),
               op(fixed=hz(845), level=94, eg=(31, 14, 2, 14, 10), wave=1),
               op(fixed=hz(1690), level=54, eg=(31, 18, 0, 18, 12))],
          **DRUM),
    # Claves: two hardwood sticks, one high clean knock.
    voice('Claves', 'drum', alg=0, fb=0,
          ops=[op(fixed=hz(2500), level=99, eg=(31, 19, 0, 19, 12)),
               op(fixed=hz(3700), level=44, eg=(31, 24, 0, 24, 12)),
               OFF, OFF],
          fx=[ROOM], **DRUM),
    # A woodblock: a hollow knock, two inharmonic modes.
    voice('Woodblock', 'drum', alg=4, fb=0,
          ops=[op(fixed=hz(850), level=99, eg=(31, 18, 0, 18, 12)),
               op(fixed=hz(1930), level=66, eg=(31, 22, 0, 22, 12)),
               op(fixed=hz(1450), level=84, eg=(31, 21, 0, 21, 12)),
               op(fixed=hz(3300), level=50, eg=(31, 24, 0, 24, 12))],
          fx=[ROOM], **DRUM),
    # A shaker: grains of noise with a soft swing in and out.
    voice('Shaker', 'drum', alg=0, fb=7,
          ops=[op(fixed=hz(5200), level=99, eg=(24, 17, 0, 17, 12)),
               op(fixed=hz(3100), level=80, eg=(31, 0, 15, 0, 12)),
               op(fixed=hz(8000), level=80, eg=(31, 0, 15, 0, 12)),
               noise(64)],
          fx=[tone(low=(-30, 500), high=(-12, 9000))], **DRUM),
    # A conga: a round open tone with a slap of the palm.
    voice('Conga', 'drum', alg=4, fb=7,
          ops=[op(fixed=hz(330), level=99, eg=(31, 14, 0, 14, 10)),
               op(fixed=hz(660), level=60, eg=(31, 20, 0, 20, 12)),
               op(fixed=hz(1300), level=82, eg=(31, 22, 0, 22, 13)),
               noise(74)],
          fx=[ROOM], **DRUM),
    # A triangle: a thin steel ring that hangs in the room.
    voice('Triang Hit', 'drum', alg=4, fb=0,
          ops=[op(fixed=hz(4600), level=99, eg=(31, 4, 0, 4, 6)),
               op(fixed=hz(12900), level=52, eg=(31, 6, 0, 6, 6)),
               op(fixed=hz(6900), level=82, eg=(31, 5, 0, 5, 6)),
               op(fixed=hz(11200), level=48, eg=(31, 7, 0, 7, 6))],
          fx=[room(p7=0.2)], **DRUM),
    # ---------------------------------------------------------- effects
    # A laser: a bright tone falling an octave and more in each shot.
    voice('Laser', 'effect', alg=0, fb=3,
          ops=[op(4, 99, (31, 15, 0, 15, 12)),
               op(1, 70, (31, 16, 0, 16, 12)),
               op(2, 50, (31, 18, 0, 18, 12)),
               op(1, 40, (31, 0, 15, 0, 10))],
          lfo=lfo(speed=40, pitch=99, wave=2, sync=1, pms=7), fx=[room(p7=0.2)], pitched=False, percussive=True,
          poly_mono=1),
    # Wind: noise through a soft whistle that drifts and gusts.
    voice('Wind', 'effect', alg=2, fb=7,
          ops=[op(1, 99, (10, 0, 15, 0, 5), am=1),
               op(1, 0, (31, 0, 15, 0, 5)),
               op(1, 0, (31, 0, 15, 0, 5)),
               noise(66, (10, 0, 15, 0, 5), f=4)],
          lfo=lfo(speed=12, pitch=40, amp=50, wave=2, pms=5, ams=2), transpose=36,
          fx=[tone(low=(-20, 400)), reverb(p7=0.3)], pitched=False),
    # Surf: waves of noise in three bands rolling in and out.
    voice('Surf', 'effect', alg=5, fb=7,
          ops=[op(fixed=hz(300), level=92, eg=(12, 0, 15, 0, 4), am=1),
               op(fixed=hz(1200), level=96, eg=(12, 0, 15, 0, 4), am=1),
               op(fixed=hz(4000), level=99, eg=(12, 0, 15, 0, 4), am=1),
               noise(74, (12, 0, 15, 0, 4))],
          lfo=lfo(speed=8, amp=90, wave=2, ams=3), fx=[tone(high=(-18, 3000)), reverb(p7=0.3)], pitched=False),
    # A siren: a square-ish wail rising and falling.
    voice('Siren', 'effect', alg=0, fb=0,
          ops=[op(2, 99, (28, 0, 15, 0, 8), wave=1),
               op(1, 56, (28, 0, 15, 0, 8)),
               OFF, OFF],
          lfo=lfo(speed=30, pitch=99, wave=2, sync=1, pms=6), fx=[delay(p7=0.18)], pitched=False, poly_mono=1),
    # A riser: noise and tone climbing through the note.
    voice('Riser', 'effect', alg=4, fb=7,
          ops=[op(1, 99, (14, 0, 15, 0, 6)),
               op(3, 60, (10, 0, 15, 0, 6)),
               op(2, 90, (10, 0, 15, 0, 6)),
               noise(80, (10, 0, 15, 0, 6))],
          lfo=lfo(speed=14, pitch=99, wave=0, sync=1, pms=5), fx=[flanger(p7=0.3), tone(high=(-20, 3000)), reverb(p7=0.2)],
          pitched=False, poly_mono=1),
    # Thunder: a low rumble that breaks and rolls away.
    voice('Thunder', 'effect', alg=2, fb=7,
          ops=[op(fixed=hz(70), level=99, eg=(28, 5, 0, 5, 5), am=1),
               op(fixed=hz(140), level=80, eg=(28, 0, 15, 0, 5)),
               op(fixed=hz(210), level=70, eg=(28, 0, 15, 0, 5)),
               noise(74, (28, 5, 0, 5, 5))],
          lfo=lfo(speed=40, amp=80, wave=3, ams=3), fx=[tone(low=(8, 120), high=(-30, 2000)), reverb(p7=0.34)], percussive=True, pitched=False),
    # A telephone's bell: two metal tones struck twenty times a second.
    voice('Telephone', 'effect', alg=4, fb=0,
          ops=[op(fixed=hz(1700), level=99, eg=(31, 0, 15, 0, 10), am=1),
               op(fixed=hz(4250), level=62, eg=(31, 0, 15, 0, 10)),
               op(fixed=hz(2100), level=92, eg=(31, 0, 15, 0, 10), am=1),
               op(fixed=hz(5700), level=56, eg=(31, 0, 15, 0, 10))],
          lfo=lfo(speed=80, amp=99, wave=1, sync=1, ams=3), fx=[ROOM], pitched=False, poly_mono=1),
    # A bird: quick chirps warbling high up.
    voice('Bird', 'effect', alg=0, fb=0,
          ops=[op(4, 99, (31, 0, 15, 0, 9), am=1),
               op(1, 40, (31, 0, 15, 0, 9)),
               OFF, OFF],
          lfo=lfo(speed=78, pitch=60, amp=40, wave=2, pms=6, ams=2), fx=[reverb(p7=0.26)], pitched=False),
    # A UFO: a wobbling metallic hum that hovers.
    voice('UFO', 'effect', alg=3, fb=5,
          ops=[op(1, 99, (20, 0, 15, 0, 6)),
               op(3.5, 72, (20, 0, 15, 0, 6)),
               op(1.41, 70, (20, 0, 15, 0, 6)),
               op(1, 60, (20, 0, 15, 0, 6))],
          lfo=lfo(speed=50, pitch=30, wave=2, pms=5), fx=[phaser(p7=0.35), tone(high=(-15, 3500)), reverb(p7=0.24)], pitched=False),
]

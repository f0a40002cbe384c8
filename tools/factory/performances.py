"""The factory Performances, per folder.

Each one plays the unit's eight voices (the note budgets add to 8) over the
keyboard of one player: splits by key range, layers across the stereo field
(a pan past the middle goes to output I or II alone), each part on its own
LFO; two play the unit's own note effects, the delayed repeats (Echo Pluck)
and the chord (Vespers). The part volumes balance the parts (each within
4 LU of the others, played alone); the measured trim sets the whole.
"""
from common import *  # noqa: F401,F403

# Set when the Performances are designed: the sound gate then holds them to every check.
REDESIGNED = True

# Both gamelan scales on one keyboard, as a gamelan keeps both sets of
# instruments: pelog (seven unequal steps) on the white keys from C, slendro
# (five near-equal steps of 240 cents) on the black keys from C#. Cents
# above C of the keys C to B.
GAMELAN = octave_tuning([0, 100, 120, 340, 270, 540, 580, 670, 820, 785, 1060, 950])

PERFORMANCES = {
    'Brass & Poly': [
        # An orchestra's brass choir split over the keyboard, the sections
        # overlapping by a few keys so that chords double at the seams;
        # seated as on a stage: horns left, trumpets centre, trombones and
        # tuba right.
        performance('Horn Choir', [part('Brass & Poly/Tuba.klv', 1, high=45, pan=45, volume=90),
                                   part('Brass & Poly/Trombone.klv', 2, low=40, high=60, pan=25, volume=92),
                                   part('Brass & Poly/Horns.klv', 3, low=52, high=72, pan=-40),
                                   part('Brass & Poly/Trumpet.klv', 2, low=65, pan=8, volume=81)],
                    fx=[reverb(p7=0.26)]),
        # Two poly synths detuned apart and spread hard left and right over
        # a bass of a saw and a sub.
        performance('Poly Stack', [part('Brass & Poly/Analog.klv', 3, low=48, detune=5, pan=-70, volume=95),
                                   part('Brass & Poly/Soft Poly.klv', 3, low=48, detune=9, pan=70),
                                   part('Bass/Saw Bass.klv', 1, high=47, volume=72),
                                   part('Bass/Sub.klv', 1, high=47, volume=53)],
                    fx=[synth_chorus(), room()]),
    ],
    '- Kelvorin Sound Team': [
        # Eight drums in zones of the keyboard, one voice each (a new hit
        # cuts the last): kick under the left hand, snare, clap and rim
        # over it, hats, ride and crash under the right.
        performance('FM Kit 8', [part('SE & Percussions/Kick.klv', 1, high=47, volume=86),
                                 part('SE & Percussions/Snare.klv', 1, low=48, high=52, pan=-12, volume=63),
                                 part('SE & Percussions/Clap.klv', 1, low=53, high=55, pan=15, volume=56),
                                 part('SE & Percussions/Rim Shot.klv', 1, low=56, high=59, pan=-45, volume=79),
                                 part('SE & Percussions/Closed Hat.klv', 1, low=60, high=64, pan=45, volume=65),
                                 part('SE & Percussions/Open Hat.klv', 1, low=65, high=67, pan=45, volume=42),
                                 part('SE & Percussions/Ride.klv', 1, low=68, high=76, pan=-35, volume=37),
                                 part('SE & Percussions/Crash.klv', 1, low=77, pan=40, volume=31)],
                    fx=[room(p7=0.12)], tags=['SE & Percussions']),
        # A gamelan in its own tuning (white keys pelog, black keys
        # slendro): the gong under the left hand, the soft gender in the
        # middle, the saron an octave up and the bonang's kettles on top.
        performance('Gamelan', [part('Mallet & Bell/Gong.klv', 1, high=47, micro=1, volume=63),
                                part('Mallet & Bell/Gender.klv', 3, low=48, high=83, pan=-35, micro=1, volume=78),
                                part('Mallet & Bell/Saron.klv', 2, low=60, high=88, pan=30, micro=1, volume=79),
                                part('Mallet & Bell/Bonang.klv', 2, low=72, high=96, pan=12, micro=1)],
                    fx=[reverb(p7=0.3)], octave=GAMELAN, microTuneTable=0, tags=['Mallet & Bell']),
        # A string band: fiddle on top, banjo rolls and a nylon rhythm
        # guitar in the middle, a picked bass under the left hand.
        performance('Barn Dance', [part('- Kelvorin Sound Team/Hoedown.klv', 2, low=67, pan=30, volume=57),
                                   part('- Kelvorin Sound Team/Bluegrass.klv', 3, low=48, high=79, pan=-30, volume=79),
                                   part('- Kelvorin Sound Team/Bossa Gtr.klv', 2, low=48, high=66, pan=-10, volume=88),
                                   part('- Kelvorin Sound Team/Picked Bs.klv', 1, high=47)],
                    fx=[room()], tags=['Plucked String']),
        # A horn section for stabs: saxes-and-brass stabs, a bright trumpet
        # an octave of keys higher, swelling horns below and a funk bass.
        performance('Funk Horns', [part('- Kelvorin Sound Team/Stab Horns.klv', 3, low=55, pan=-25),
                                   part('- Kelvorin Sound Team/Fanfare Tp.klv', 2, low=67, detune=9, pan=25, volume=84),
                                   part('- Kelvorin Sound Team/Horn Swell.klv', 2, low=48, high=66, pan=10, volume=95),
                                   part('- Kelvorin Sound Team/Mwah Bass.klv', 1, high=47)],
                    fx=[room()], tags=['Brass & Poly']),
        # A dotted-eighth echo over plucked strings and tines: a guitar
        # under the left hand, a tine piano doubling the middle, a koto's
        # melody and a chime over it, each from its side. Every pluck comes
        # back three times, a dotted eighth apart at 120 bpm (375 ms), each
        # repeat softer and darker (a repeat falls on the voices' velocity
        # sensitivity, the carriers' and the modulators'); the parts' second
        # notes let a repeat ring beside the next.
        performance('Echo Pluck', [part('Plucked String/Guitar.klv', 2, high=59, pan=-30, volume=76),
                                   part('Keyboard/Tine EP.klv', 2, low=48, high=79, pan=20),
                                   part('Plucked String/Koto.klv', 2, low=60, pan=-45, volume=90),
                                   part('Mallet & Bell/Clock Chim.klv', 2, low=72, pan=40, volume=78)],
                    fx=[room(p7=0.14)], effect=delay_fx(time=35, feedback=5, level=70),
                    tags=['Plucked String']),
        # One player's stage: a bass and a sub under the left hand, a pad
        # under the right with a gritty lead over it, its echoes after it.
        performance('Lead Stage', [part('- Kelvorin Sound Team/Grit Lead.klv', 1, low=60, pan=10),
                                   part('- Kelvorin Sound Team/Glow Pad.klv', 5, low=48, pan=-25, volume=63),
                                   part('- Kelvorin Sound Team/Rubber Bs.klv', 1, high=47),
                                   part('- Kelvorin Sound Team/Sub Floor.klv', 1, high=47, volume=78)],
                    fx=[delay(p7=0.22), room()], tags=['Lead']),
    ],
    'Keyboard': [
        # A jazz trio and a half: upright bass under the left hand, a
        # suitcase piano comping, vibes doubling the top and a jazz guitar
        # doubling the middle.
        performance('Jazz Club', [part('Bass/Jazz Uprt.klv', 1, high=47, pan=-15, volume=65),
                                  part('Keyboard/Suitcase.klv', 3, low=48, high=96, pan=15),
                                  part('Mallet & Bell/Vibes.klv', 2, low=60, high=96, pan=40, volume=92),
                                  part('Plucked String/Jazz Gtr.klv', 2, low=48, high=71, pan=-40, volume=63)],
                    fx=[room()]),
        # A church band: drawbar organ and piano layered across the stage,
        # a fingered bass doubled by the organ's pedals.
        performance('Gospel Rig', [part('Keyboard/Gospel Org.klv', 3, low=48, pan=-35, volume=76),
                                   part('Keyboard/Piano.klv', 3, low=48, high=96, pan=35),
                                   part('Bass/Fingered.klv', 1, high=47, volume=65),
                                   part('Bass/Pedal Bass.klv', 1, high=47, volume=76)],
                    fx=[room()]),
    ],
    'Pad & Strings': [
        # The orchestra's tutti: low strings under the left hand, the
        # ensemble over it, horns doubling the middle and a flute on top.
        performance('Symphonic', [part('Pad & Strings/Low Str.klv', 2, high=52, pan=30, volume=75),
                                  part('Pad & Strings/Lush Str.klv', 3, low=53, high=96, pan=-25, volume=56),
                                  part('Brass & Poly/Horns.klv', 2, low=48, high=72, pan=-45, volume=79),
                                  part('Woodwinds/Flute.klv', 1, low=72, high=108, pan=20)],
                    fx=[reverb(p7=0.28)]),
        # A string section split as it sits: violins left, violas inside,
        # cellos right of centre, basses right.
        performance('Sections', [part('Bowed String/Contrabass.klv', 1, high=40, pan=45),
                                 part('Bowed String/Cello.klv', 2, low=41, high=55, pan=25, volume=73),
                                 part('Bowed String/Viola.klv', 2, low=56, high=67, pan=-10, volume=96),
                                 part('Bowed String/Violin.klv', 3, low=68, pan=-40, volume=90)],
                    fx=[reverb(p7=0.25)]),
        # A choir in a stone church, four voices from one finger: the key
        # sings the soprano, alto, tenor and bass below it in a chorale's
        # harmony of C (the tonic, the dominant, the subdominant and the
        # relative minor on the white keys; on the black keys the
        # dominants of the next chords and a minor tonic), so that a
        # melody played with one finger comes out harmonised. Two chords'
        # notes, for the release of one under the next.
        performance('Vespers', [part('Pad & Strings/Choir Aah.klv', 8)],
                    fx=[reverb(p7=0.32)],
                    effect=chord_fx({'C': [0, -5, -8, -24],      # C major
                                     'C#': [0, -4, -9, -16],     # A major
                                     'D': [0, -3, -7, -19],      # G major
                                     'D#': [0, -3, -8, -15],     # C minor
                                     'E': [0, -4, -9, -16],      # C major
                                     'F': [0, -5, -8, -24],      # F major
                                     'F#': [0, -4, -9, -16],     # D major
                                     'G': [0, -3, -7, -19],      # C major
                                     'G#': [0, -4, -9, -16],     # E major
                                     'A': [0, -5, -9, -24],      # A minor
                                     'A#': [0, -3, -6, -22],     # C seventh
                                     'B': [0, -4, -9, -16]})),   # G major
        # Pads wide apart, one on each output, and a shimmer over the top.
        performance('Dreamscape', [part('Pad & Strings/Warm Pad.klv', 3, pan=-70, volume=70),
                                   part('Pad & Strings/Glass Pad.klv', 3, detune=9, pan=70),
                                   part('Pad & Strings/Shimmer.klv', 2, low=72, volume=92)],
                    fx=[digital_chorus(), reverb()]),
    ],
}

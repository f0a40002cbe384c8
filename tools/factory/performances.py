"""The factory Performances, per folder."""
from common import *  # noqa: F401,F403

# Set when the Performances are designed: the sound gate then holds them to every check.
REDESIGNED = False

PERFORMANCES = {
    'Brass & Poly': [
        performance('BrassStack', [part('Brass & Poly/Brass.klv', 6),
                     part('Brass & Poly/Trumpet.klv', 6, detune=9, volume=88, lfo=2)],
                    fx={'fx1.type': 'Reverb', 'fx1.p0': 1.0, 'fx1.p1': 0.1, 'fx1.p2': 0.12, 'fx1.p3': 0.4, 'fx1.p4': 0.7, 'fx1.p5': 0.6, 'fx1.p6': 0.5, 'fx1.p7': 0.16}, vol=-11.5),
        performance('Poly Split', [part('Brass & Poly/PolySyn.klv', 8, low=60, pan=20),
                     part('Bass/Synbas.klv', 4, high=59, lfo=2, pan=-10)],
                    fx={'fx1.type': 'Synth Chorus', 'fx1.p0': 0.0, 'fx1.p1': 0.5, 'fx1.p2': 0.5, 'fx1.p3': 0.5}, vol=-7.0),
    ],
    '- Kelvorin Sound Team': [
        performance('Team Split', [part('Lead/SawLead.klv', 1, low=60, volume=84),
                     part('Bass/Rubber.klv', 1, high=59, volume=84, lfo=2)],
                    fx={'fx1.type': 'Delay', 'fx1.p0': 1.0, 'fx1.p2': 0.55, 'fx1.p3': 1.0, 'fx1.p4': 0.2, 'fx1.p5': 0.5, 'fx1.p6': 0.5, 'fx1.p7': 0.25}, vol=-12.0, tags=['Lead']),
        performance('Team Keys', [part('Keyboard/Piano.klv', 8),
                     part('Keyboard/Soft EP.klv', 6, volume=75, lfo=2)],
                    fx={'fx1.type': 'Reverb', 'fx1.p0': 1.0, 'fx1.p1': 0.1, 'fx1.p2': 0.12, 'fx1.p3': 0.4, 'fx1.p4': 0.7, 'fx1.p5': 0.6, 'fx1.p6': 0.5, 'fx1.p7': 0.16}, vol=-10.0, tags=['Keyboard']),
        performance('Team Brass', [part('Brass & Poly/Horns.klv', 8, volume=86),
                     part('Brass & Poly/Syn Brass.klv', 6, detune=5, volume=86, lfo=2)],
                    fx={'fx1.type': 'Reverb', 'fx1.p0': 1.0, 'fx1.p1': 0.1, 'fx1.p2': 0.12, 'fx1.p3': 0.4, 'fx1.p4': 0.7, 'fx1.p5': 0.6, 'fx1.p6': 0.5, 'fx1.p7': 0.16}, vol=-12.0, tags=['Brass & Poly']),
        performance('Team Bells', [part('Mallet & Bell/Glock.klv', 6, volume=88),
                     part('Mallet & Bell/Vibes.klv', 6, volume=88, lfo=2)],
                    fx={'fx1.type': 'Reverb', 'fx1.p0': 0.0, 'fx1.p1': 0.1, 'fx1.p2': 0.25, 'fx1.p3': 0.4, 'fx1.p4': 0.7, 'fx1.p5': 0.6, 'fx1.p6': 0.5, 'fx1.p7': 0.22}, vol=-12.0, tags=['Mallet & Bell']),
        performance('Team Pluck', [part('Plucked String/Harp.klv', 8),
                     part('Plucked String/Guitar.klv', 6, volume=85, lfo=2)],
                    fx={'fx1.type': 'Reverb', 'fx1.p0': 0.0, 'fx1.p1': 0.1, 'fx1.p2': 0.25, 'fx1.p3': 0.4, 'fx1.p4': 0.7, 'fx1.p5': 0.6, 'fx1.p6': 0.5, 'fx1.p7': 0.22}, vol=-10.0, tags=['Plucked String']),
        performance('Team Bass', [part('Bass/Pick.klv', 4),
                     part('Bass/Sub.klv', 4, volume=80, lfo=2)],
                    fx={}, vol=-10.5, tags=['Bass']),
    ],
    'Keyboard': [
        performance('EP + Pad', [part('Keyboard/EPiano.klv', 8),
                     part('Pad & Strings/Felt Pad.klv', 6, volume=80, lfo=2)],
                    fx={'fx1.type': 'Synth Chorus', 'fx1.p0': 0.0, 'fx1.p1': 0.5, 'fx1.p2': 0.5, 'fx1.p3': 0.5}, vol=-10.0),
        performance('Bass Organ', [part('Keyboard/Organ.klv', 8, low=55, detune=8),
                     part('Bass/Wood.klv', 4, high=54, lfo=2)],
                    fx={'fx1.type': 'Phaser', 'fx1.p0': 0.55, 'fx1.p1': 0.7, 'fx1.p2': 0.6, 'fx1.p3': 0.33, 'fx1.p4': 0.55, 'fx1.p5': 1.0, 'fx1.p6': 0.5, 'fx1.p7': 0.4, 'fx2.type': 'Reverb', 'fx2.p0': 1.0, 'fx2.p1': 0.1, 'fx2.p2': 0.12, 'fx2.p3': 0.4, 'fx2.p4': 0.7, 'fx2.p5': 0.6, 'fx2.p6': 0.5, 'fx2.p7': 0.16}, vol=-4.5),
    ],
    'Pad & Strings': [
        performance('Wide Pad', [part('Pad & Strings/Warm Pad.klv', 6, output=1, pan=-85),
                     part('Pad & Strings/Glass Pad.klv', 6, detune=9, output=2, lfo=2, pan=85)],
                    fx={'fx1.type': 'Digital Chorus', 'fx1.p0': 0.3, 'fx1.p1': 0.06, 'fx1.p2': 0.9, 'fx1.p3': 0.1, 'fx1.p4': 0.35, 'fx1.p5': 0.67, 'fx1.p6': 0.5, 'fx2.type': 'Reverb', 'fx2.p0': 0.0, 'fx2.p1': 0.1, 'fx2.p2': 0.25, 'fx2.p3': 0.4, 'fx2.p4': 0.7, 'fx2.p5': 0.6, 'fx2.p6': 0.5, 'fx2.p7': 0.22}, vol=-10.0),
        performance('Orchestra', [part('Bowed String/Strings.klv', 8, volume=67),
                     part('Woodwinds/Flute.klv', 4, low=67, volume=59, lfo=2)],
                    fx={'fx1.type': 'Studio Chorus', 'fx1.p0': 0.0, 'fx1.p1': 0.8, 'fx2.type': 'Reverb', 'fx2.p0': 0.0, 'fx2.p1': 0.1, 'fx2.p2': 0.25, 'fx2.p3': 0.4, 'fx2.p4': 0.7, 'fx2.p5': 0.6, 'fx2.p6': 0.5, 'fx2.p7': 0.22}, vol=-12.0),
        performance('Bell Pad', [part('Pad & Strings/Lush Str.klv', 6, volume=84),
                     part('Mallet & Bell/Bell.klv', 4, volume=70, lfo=2)],
                    fx={'fx1.type': 'Reverb', 'fx1.p0': 0.0, 'fx1.p1': 0.1, 'fx1.p2': 0.25, 'fx1.p3': 0.4, 'fx1.p4': 0.7, 'fx1.p5': 0.6, 'fx1.p6': 0.5, 'fx1.p7': 0.22}, vol=-12.0),
        performance('Quartet', [part('Bowed String/Cello.klv', 3, high=52, pan=-40),
                     part('Bowed String/Strings.klv', 3, low=53, high=64, lfo=2, pan=-15),
                     part('Bowed String/Viola.klv', 3, low=65, high=76, lfo=3, pan=15),
                     part('Bowed String/Violin.klv', 3, low=77, lfo=3, pan=40)],
                    fx={'fx1.type': 'Reverb', 'fx1.p0': 0.0, 'fx1.p1': 0.1, 'fx1.p2': 0.25, 'fx1.p3': 0.4, 'fx1.p4': 0.7, 'fx1.p5': 0.6, 'fx1.p6': 0.5, 'fx1.p7': 0.22}, vol=-9.5),
    ],
}

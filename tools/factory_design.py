#!/usr/bin/env python3
"""Writes the factory library's sources (presets/factory/*.json) from the
sound families designed below.

Each family is an archetype (algorithm, ratios, levels, envelopes) with a
list of purposeful variants (brighter, darker, softer attack, shorter,
vibrato, detuned, velocity, other waves, mono glide), each with an effect of
its own in front of the family's (an EQ, a chorus, a phaser, a flanger, a
delay, a compressor or a distortion), so that no two presets sound alike:
the sound check compares every pair. The sources it writes
are the human-editable data the build turns into preset documents; run it
again after changing a family:  python3 tools/factory_design.py

The levels are measured: after a change, build and run the sound check
(ctest -L factory_sound), then  python3 tools/factory_design.py --measured
<build>/tests/tools/factory-measures  trims every voice to its folder's
loudness target (tools/factory_levels.json); build and check again.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'presets', 'factory')
CONTRIBUTOR = '- Kelvorin Sound Team'

# Defaults of the voice rows that the variants read (operator rows are the
# same for every operator but the output level).
OP_DEFAULTS = {'operator_enable': 1, 'waveform': 0, 'fixed_frequency': 0, 'fixed_frequency_range': 0,
               'frequency': 4, 'frequency_fine': 0, 'detune': 3, 'output_level': 0,
               'key_velocity_sensitivity': 0, 'attack_rate': 31, 'decay1_rate': 0, 'decay1_level': 0,
               'decay2_rate': 0, 'release_rate': 15, 'eg_shift': 0, 'rate_scaling': 0, 'level_scaling': 0,
               'eg_bias_sensitivity': 0, 'amplitude_mod_enable': 0}
OP_LIMITS = {'waveform': 7, 'fixed_frequency': 1, 'fixed_frequency_range': 7, 'frequency': 63,
             'frequency_fine': 15, 'detune': 6, 'output_level': 99, 'key_velocity_sensitivity': 7,
             'attack_rate': 31, 'decay1_rate': 31, 'decay1_level': 15, 'decay2_rate': 31,
             'release_rate': 15, 'eg_shift': 3, 'rate_scaling': 3, 'level_scaling': 99,
             'eg_bias_sensitivity': 7, 'amplitude_mod_enable': 1, 'operator_enable': 1}
COMMON_DEFAULTS = {'algorithm': 0, 'feedback': 0, 'lfo_wave': 0, 'lfo_sync': 0, 'lfo_speed': 0,
                   'lfo_delay': 0, 'lfo_pitch_mod_depth': 0, 'pitch_mod_sensitivity': 0,
                   'lfo_amp_mod_depth': 0, 'amp_mod_sensitivity': 0, 'mod_wheel_pitch': 0,
                   'mod_wheel_amplitude': 0, 'foot_pitch': 0, 'foot_amplitude': 0, 'breath_pitch': 0,
                   'breath_amplitude': 0, 'breath_pitch_bias': 50, 'breath_eg_bias': 0, 'poly_mono': 0,
                   'portamento_mode': 0, 'portamento_time': 0, 'portamento_foot_switch': 0, 'sustain': 0,
                   'pitch_bend_range': 2, 'transpose': 24, 'reverb_rate': 0, 'chorus': 0, 'foot_volume': 99}
COMMON_LIMITS = {'algorithm': 7, 'feedback': 7, 'lfo_wave': 3, 'lfo_sync': 1, 'pitch_mod_sensitivity': 7,
                 'amp_mod_sensitivity': 3, 'poly_mono': 1, 'portamento_mode': 1, 'portamento_foot_switch': 1,
                 'sustain': 1, 'pitch_bend_range': 12, 'transpose': 48, 'reverb_rate': 7, 'chorus': 1}

# Carriers of each algorithm (operator numbers).
CARRIERS = {0: [1], 1: [1], 2: [1], 3: [1], 4: [1, 3], 5: [1, 2, 3], 6: [1, 2, 3], 7: [1, 2, 3, 4]}


def op(ratio=4, level=0, ar=31, d1r=0, d1l=0, d2r=0, rr=8, vel=0, wave=0, det=3, fine=0, ks=0, ls=0,
       fixed=None, am=0):
    """One operator: coarse ratio index, output level, envelope, velocity,
    wave, detune, fine, rate and level scaling; fixed=(range, coarse) makes
    it a fixed-frequency operator."""
    o = {'frequency': ratio, 'output_level': level, 'attack_rate': ar, 'decay1_rate': d1r,
         'decay1_level': d1l, 'decay2_rate': d2r, 'release_rate': rr, 'key_velocity_sensitivity': vel,
         'waveform': wave, 'detune': det, 'frequency_fine': fine, 'rate_scaling': ks, 'level_scaling': ls,
         'amplitude_mod_enable': am}
    if fixed:
        o['fixed_frequency'] = 1
        o['fixed_frequency_range'] = fixed[0]
        o['frequency'] = fixed[1]
    return o


def voice(alg, fb, ops, **common):
    v = {'algorithm': alg, 'feedback': fb, 'ops': ops}
    v.update(common)
    return v


def clamp(key, value, limits):
    return max(0 if key != 'release_rate' else 1, min(limits.get(key, 99), value))


def carriers(v):
    return CARRIERS[v['algorithm']]


def modulators(v):
    return [n for n in (1, 2, 3, 4) if n not in carriers(v)]


def adjust(v, n, key, delta):
    o = v['ops'][n - 1]
    o[key] = clamp(key, o.get(key, OP_DEFAULTS[key]) + delta, OP_LIMITS)


def setc(v, key, value):
    v[key] = clamp(key, value, COMMON_LIMITS)


# Variants: each changes at least four values of its archetype.
def v_bright(v):
    for n in modulators(v) or [2, 3, 4]:
        adjust(v, n, 'output_level', 10)
        adjust(v, n, 'key_velocity_sensitivity', 1)
    setc(v, 'feedback', v['feedback'] + 1)
    for n in carriers(v):
        adjust(v, n, 'level_scaling', 4)


def v_dark(v):
    # Darker, yet still an FM sound: the modulators a little down and
    # falling off up the keyboard.
    for n in modulators(v) or [2, 3, 4]:
        adjust(v, n, 'output_level', -6)
        adjust(v, n, 'level_scaling', 8)
    for n in carriers(v):
        adjust(v, n, 'level_scaling', 8)
    setc(v, 'feedback', v['feedback'] - 1)


def v_soft(v):
    for n in (1, 2, 3, 4):
        o = v['ops'][n - 1]
        # Softer, yet heard within the first second.
        o['attack_rate'] = max(min(o['attack_rate'], 12), o['attack_rate'] - 6)
        adjust(v, n, 'release_rate', -1)


def v_short(v):
    # The carriers end the note sooner; the modulators keep their colour
    # while it lasts (shortened alike, the body would turn to a sine).
    for n in carriers(v):
        adjust(v, n, 'decay1_rate', 4)
        adjust(v, n, 'decay2_rate', 5)
    for n in (1, 2, 3, 4):
        adjust(v, n, 'release_rate', 2)
    for n in modulators(v):
        adjust(v, n, 'decay2_rate', 2)


def v_vib(v):
    setc(v, 'lfo_speed', 34)
    setc(v, 'lfo_delay', 45)
    setc(v, 'lfo_pitch_mod_depth', 9)
    setc(v, 'pitch_mod_sensitivity', 3)
    setc(v, 'mod_wheel_pitch', 40)


def v_detune(v):
    # A chorus-like spread around the same pitch, through the operators'
    # detune (a few cents): carriers one way (the second of a pair the
    # other), modulators the opposite way, so the spectrum drifts slowly.
    # (One fine step would be a ratio of 17/16: a semitone sharp.)
    # Two steps: at C2 three put a carrier 10 cents off.
    cs = carriers(v)
    for i, n in enumerate(cs):
        v['ops'][n - 1]['detune'] = 5 if i % 2 == 0 else 1
    for n in modulators(v):
        v['ops'][n - 1]['detune'] = 1 if len(cs) % 2 else 5


def v_vel(v):
    # Velocity opens the spectrum more than the level: carriers that
    # answered it as strongly would make a full-velocity chord peak far
    # above the voice's loudness.
    for n in carriers(v):
        adjust(v, n, 'key_velocity_sensitivity', 1)
    for n in modulators(v):
        adjust(v, n, 'key_velocity_sensitivity', 3)
        adjust(v, n, 'output_level', 8)


def v_wave(v):
    for n, w in zip((1, 2, 3, 4), (0, 4, 1, 2)):
        o = v['ops'][n - 1]
        o['waveform'] = (o.get('waveform', 0) + w) % 8
    # At full feedback a bent wave turns to noise without a pitch.
    setc(v, 'feedback', min(6, v['feedback'] + 2))


def v_mono(v):
    setc(v, 'poly_mono', 1)
    setc(v, 'portamento_mode', 1)
    setc(v, 'portamento_time', 22)
    setc(v, 'pitch_bend_range', 7)


def v_tremolo(v):
    # A triangle: the steps of a square wave click.
    setc(v, 'lfo_speed', 42)
    setc(v, 'lfo_amp_mod_depth', 18)
    setc(v, 'amp_mod_sensitivity', 2)
    setc(v, 'lfo_wave', 2)
    for n in carriers(v):
        v['ops'][n - 1]['amplitude_mod_enable'] = 1


# The coarse ratio table: multiple (0 is a half) and second detune of each
# coarse value.
COARSE = [(0, 0), (0, 1), (0, 2), (0, 3), (1, 0), (1, 1), (1, 2), (1, 3), (2, 0), (2, 1), (3, 0), (2, 2), (2, 3),
          (4, 0), (3, 1), (3, 2), (5, 0), (3, 3), (4, 1), (6, 0), (4, 2), (4, 3), (7, 0), (5, 1), (5, 2), (8, 0),
          (6, 1), (5, 3), (9, 0), (6, 2), (7, 1), (10, 0), (6, 3), (7, 2), (11, 0), (8, 1), (12, 0), (7, 3), (8, 2),
          (9, 1), (13, 0), (8, 3), (14, 0), (9, 2), (10, 1), (15, 0), (11, 1), (9, 3), (10, 2), (12, 1), (11, 2),
          (10, 3), (13, 1), (12, 2), (11, 3), (14, 1), (13, 2), (12, 3), (15, 1), (14, 2), (13, 3), (15, 2), (14, 3),
          (15, 3)]


def octave_up(coarse):
    """The coarse value of twice the ratio (the same one at the top)."""
    mul, dt2 = COARSE[coarse]
    doubled = (max(1, 2 * mul) if mul else 1, dt2)
    return COARSE.index(doubled) if doubled in COARSE else coarse


def v_octave(v):
    # An octave of sparkle: every modulator at twice its ratio (a step up
    # the table would leave the harmonics: out of tune).
    for n in modulators(v) or [2, 3, 4]:
        o = v['ops'][n - 1]
        if not o.get('fixed_frequency'):
            o['frequency'] = octave_up(o['frequency'])
        adjust(v, n, 'output_level', -4)
    setc(v, 'mod_wheel_amplitude', 30)
    setc(v, 'breath_amplitude', 40)


VARIANTS = [('', None), ('Br', [v_bright]), ('Dk', [v_dark]), ('Sf', [v_soft]), ('Vb', [v_vib]),
            ('Dt', [v_detune]), ('Vl', [v_vel]), ('Sh', [v_short]), ('Wv', [v_wave]), ('Tr', [v_tremolo]),
            ('Oc', [v_octave]), ('BV', [v_bright, v_vib]), ('DS', [v_dark, v_soft]), ('DV', [v_detune, v_vel]),
            ('BD', [v_bright, v_detune])]
MONO_VARIANTS = [('Mn', [v_mono]), ('MB', [v_mono, v_bright]), ('MD', [v_mono, v_dark])]

REVERB = {'fx1.type': 'Reverb', 'fx1.p0': 0.0, 'fx1.p1': 0.1, 'fx1.p2': 0.25, 'fx1.p3': 0.4, 'fx1.p4': 0.7,
          'fx1.p5': 0.6, 'fx1.p6': 0.5, 'fx1.p7': 0.22}
ROOM = dict(REVERB, **{'fx1.p0': 1.0, 'fx1.p2': 0.12, 'fx1.p7': 0.16})
CHORUS = {'fx1.type': 'Synth Chorus', 'fx1.p0': 0.0, 'fx1.p1': 0.5, 'fx1.p2': 0.5, 'fx1.p3': 0.5}
CHORUS_HALL = dict(CHORUS, **{'fx2.type': 'Reverb', 'fx2.p0': 0.0, 'fx2.p1': 0.1, 'fx2.p2': 0.3,
                              'fx2.p3': 0.4, 'fx2.p4': 0.7, 'fx2.p5': 0.6, 'fx2.p6': 0.5, 'fx2.p7': 0.2})

# Each variant's own colour: an effect before the family's own (which moves
# one slot on), so that a variant is another sound and not only a suffix.
EQ_BRIGHT = {'fx1.type': 'EQ', 'fx1.p0': 0.45, 'fx1.p1': 0.3, 'fx1.p2': 0.65, 'fx1.p3': 0.4, 'fx1.p4': 0.7,
             'fx1.p5': 0.3}
EQ_DARK = {'fx1.type': 'EQ', 'fx1.p0': 0.62, 'fx1.p1': 0.35, 'fx1.p2': 0.45, 'fx1.p3': 0.4, 'fx1.p4': 0.36,
           'fx1.p5': 0.2}
STUDIO = {'fx1.type': 'Studio Chorus', 'fx1.p0': 0.0, 'fx1.p1': 0.8}
STUDIO_WIDE = {'fx1.type': 'Studio Chorus', 'fx1.p0': 0.33, 'fx1.p1': 1.0}
STUDIO_THIN = {'fx1.type': 'Studio Chorus', 'fx1.p0': 0.67, 'fx1.p1': 0.6}
EQ_HOLLOW = {'fx1.type': 'EQ', 'fx1.p0': 0.58, 'fx1.p1': 0.4, 'fx1.p2': 0.42, 'fx1.p3': 0.45, 'fx1.p4': 0.56,
             'fx1.p5': 0.5}
# Shallow sweeps: a deep one would bend the pitch of what it delays.
DIGITAL = {'fx1.type': 'Digital Chorus', 'fx1.p0': 0.3, 'fx1.p1': 0.06, 'fx1.p2': 0.9, 'fx1.p3': 0.1,
           'fx1.p4': 0.35, 'fx1.p5': 0.67, 'fx1.p6': 0.5}
PHASER_SLOW = {'fx1.type': 'Phaser', 'fx1.p0': 0.3, 'fx1.p1': 0.7, 'fx1.p2': 0.4, 'fx1.p3': 0.67,
               'fx1.p4': 0.4, 'fx1.p5': 1.0, 'fx1.p6': 0.5, 'fx1.p7': 0.4}
PHASER_FAST = dict(PHASER_SLOW, **{'fx1.p0': 0.55, 'fx1.p2': 0.6, 'fx1.p3': 0.33, 'fx1.p4': 0.55})
FLANGER = {'fx1.type': 'Flanger', 'fx1.p0': 0.3, 'fx1.p1': 0.25, 'fx1.p2': 0.5, 'fx1.p3': 0.45, 'fx1.p4': 1.0,
           'fx1.p5': 0.5, 'fx1.p6': 0.0, 'fx1.p7': 0.0}
FLANGER_ZERO = dict(FLANGER, **{'fx1.p0': 0.2, 'fx1.p2': 0.3, 'fx1.p6': 1.0, 'fx1.p7': 1.0})
# Gentle and partly parallel: a hard, fast one leaves the onset standing
# over the held sound, a click in the top octaves.
COMPRESSOR = {'fx1.type': 'Compressor', 'fx1.p0': 0.45, 'fx1.p1': 0.25, 'fx1.p2': 0.25, 'fx1.p3': 0.5,
              'fx1.p4': 0.6, 'fx1.p5': 0.33, 'fx1.p6': 0.3}
TUBE = {'fx1.type': 'Distortion', 'fx1.p0': 0.75, 'fx1.p1': 0.4, 'fx1.p2': 0.4, 'fx1.p3': 0.6}
DRIVE = {'fx1.type': 'Distortion', 'fx1.p0': 0.25, 'fx1.p1': 0.5, 'fx1.p2': 0.35, 'fx1.p3': 0.7}
TAPE = {'fx1.type': 'Distortion', 'fx1.p0': 1.0, 'fx1.p1': 0.45, 'fx1.p2': 0.4, 'fx1.p3': 0.5}
# Echoes come after the attack's measures (a repeat inside them would bend
# the partials' peaks).
ECHO = {'fx1.type': 'Delay', 'fx1.p0': 1.0, 'fx1.p2': 0.86, 'fx1.p3': 1.0, 'fx1.p4': 0.35, 'fx1.p5': 0.5,
        'fx1.p6': 0.5, 'fx1.p7': 0.3}
ECHO_LONG = dict(ECHO, **{'fx1.p2': 0.92, 'fx1.p3': 0.0, 'fx1.p4': 0.4, 'fx1.p5': 0.3, 'fx1.p7': 0.28})
ECHO_SLAP = dict(ECHO, **{'fx1.p2': 0.55, 'fx1.p4': 0.2, 'fx1.p7': 0.25})
# A zap's first echo repeats its whole strike: kept low, it does not stand
# out of the fading zap as a click.
ECHO_SOFT = dict(ECHO, **{'fx1.p7': 0.12})


def chain(*effects):
    """Effects in the order given, each moved to the next free slots."""
    out, slot = {}, 1
    for fx in effects:
        used = sorted({int(k[2]) for k in fx})
        for k, value in fx.items():
            out['fx%d.%s' % (slot + used.index(int(k[2])), k[4:])] = value
        slot += len(used)
    return out


VARIANT_FX = {'Br': [EQ_BRIGHT], 'Dk': [EQ_DARK], 'Sf': [STUDIO], 'Vb': [PHASER_SLOW], 'Dt': [EQ_HOLLOW],
              'Vl': [COMPRESSOR], 'Sh': [STUDIO_THIN], 'Wv': [TUBE], 'Tr': [PHASER_FAST], 'Oc': [FLANGER],
              'BV': [STUDIO_WIDE, EQ_BRIGHT], 'DS': [ECHO_LONG, EQ_DARK], 'DV': [COMPRESSOR, EQ_HOLLOW],
              'BD': [TAPE, EQ_BRIGHT], 'Mn': [DRIVE], 'MB': [ECHO_SLAP], 'MD': [FLANGER_ZERO, EQ_DARK]}


def variant_fx(suffix, family_fx):
    return chain(*(VARIANT_FX.get(suffix, []) + [family_fx]))


# ---------------------------------------------------------------- families
# (name, archetype, effects, patch volume dB, mono variants too[, sound marks])
# The sound marks are for the sound check: 'pitched': False for a sound
# without a pitch to hold, 'percussive': True for a struck or plucked attack
# (broadband by nature: the check for clicks leaves its first 50 ms out).
UNPITCHED = {'pitched': False}
PERCUSSIVE = {'percussive': True}
DRUM = {'pitched': False, 'percussive': True}
FAMILIES = {
    'Bass': [
        ('Rubber', voice(0, 5, [op(4, 99, 31, 8, 11, 4, 9, vel=1), op(4, 84, 31, 9, 9, 5, 9, vel=3),
                                 op(8, 64, 31, 11, 6, 7, 9), op(4, 56, 31, 14, 3, 8, 9)]), {}, -2.0, True, PERCUSSIVE),
        ('Pick', voice(4, 4, [op(4, 99, 31, 10, 10, 5, 10, vel=2), op(4, 86, 31, 11, 8, 7, 10, vel=4),
                              op(8, 90, 31, 11, 9, 6, 10), op(13, 74, 31, 14, 5, 8, 10)]), {}, -3.0, True, PERCUSSIVE),
        ('Sub', voice(0, 0, [op(4, 99, 30, 4, 13, 2, 8), op(4, 48, 31, 6, 8, 3, 8),
                             op(0, 30, 31, 8, 6, 3, 8), op(4, 20, 31, 8, 4, 3, 8)]), {}, -2.5, True),
        ('Slap', voice(2, 6, [op(4, 99, 31, 12, 9, 7, 11, vel=3, ks=1), op(10, 84, 31, 12, 9, 7, 11, vel=5),
                              op(4, 78, 31, 11, 10, 6, 11), op(13, 60, 31, 22, 0, 12, 11)]), {}, -4.0, False, PERCUSSIVE),
        ('Synbas', voice(0, 6, [op(4, 99, 31, 6, 12, 3, 9), op(4, 80, 31, 9, 7, 5, 9, vel=2),
                                op(4, 70, 31, 11, 6, 5, 9), op(8, 62, 31, 13, 5, 6, 9)]), {}, -6.0, True),
        ('Wood', voice(1, 3, [op(4, 99, 31, 9, 9, 6, 10, ks=1), op(4, 82, 31, 9, 10, 6, 10, vel=3),
                              op(10, 56, 31, 14, 4, 8, 10), op(0, 40, 31, 12, 4, 6, 10)]), {}, -5.0, False, PERCUSSIVE),
    ],
    'Bowed String': [
        ('Strings', voice(1, 2, [op(4, 99, 16, 3, 13, 1, 7, wave=0), op(4, 68, 17, 3, 12, 1, 7, wave=1),
                                 op(8, 50, 17, 4, 10, 1, 7), op(4, 58, 16, 3, 12, 1, 7, det=4)],
                                 lfo_speed=30, lfo_delay=55, lfo_pitch_mod_depth=7, pitch_mod_sensitivity=3),
         REVERB, -3.0, False),
        ('Violin', voice(0, 6, [op(4, 99, 18, 2, 14, 1, 7), op(4, 74, 18, 3, 12, 1, 7, vel=2),
                                op(8, 52, 19, 3, 11, 1, 7), op(4, 40, 20, 3, 12, 1, 7)],
                                lfo_speed=33, lfo_delay=40, lfo_pitch_mod_depth=8, pitch_mod_sensitivity=3),
         ROOM, -3.0, False),
        ('Cello', voice(1, 4, [op(4, 99, 17, 2, 14, 1, 7), op(4, 70, 16, 3, 12, 1, 7, wave=1),
                               op(0, 56, 17, 3, 12, 1, 7), op(8, 36, 17, 3, 11, 1, 7)],
                               lfo_speed=28, lfo_delay=50, lfo_pitch_mod_depth=6, pitch_mod_sensitivity=3),
         REVERB, -3.0, False),
        ('Pizz', voice(0, 3, [op(4, 99, 31, 12, 0, 10, 8, ks=1, vel=2), op(4, 82, 31, 12, 5, 10, 8, vel=3),
                              op(8, 54, 31, 16, 2, 12, 8), op(4, 0, 31, 0, 0, 0, 8)]),
         ROOM, -3.0, False, PERCUSSIVE),
    ],
    'Brass & Poly': [
        ('Brass', voice(2, 5, [op(4, 99, 21, 6, 12, 2, 8, vel=2), op(4, 86, 20, 5, 12, 2, 8, vel=5),
                               op(4, 74, 21, 6, 11, 2, 8, vel=4), op(8, 48, 22, 7, 8, 3, 8)]), ROOM, -3.0, False),
        ('Horns', voice(4, 3, [op(4, 99, 19, 5, 12, 2, 8, vel=2), op(4, 84, 19, 5, 12, 2, 8, vel=5),
                               op(4, 94, 19, 5, 12, 2, 8, det=5, vel=2), op(4, 80, 19, 5, 12, 2, 8, vel=5)]),
         ROOM, -3.0, False),
        # The modulators rise a little behind the carriers: the edge opens
        # instead of starting as a click.
        ('PolySyn', voice(4, 6, [op(4, 99, 27, 4, 11, 3, 8, vel=1), op(4, 70, 22, 6, 8, 3, 8, vel=5),
                                 op(4, 94, 27, 4, 11, 3, 8, det=1), op(8, 62, 22, 6, 8, 3, 8, vel=5)]),
         CHORUS, -3.0, False),
    ],
    'Keyboard': [
        ('EPiano', voice(4, 0, [op(4, 99, 31, 6, 6, 4, 8, vel=2, ks=1), op(4, 80, 31, 7, 7, 5, 8, vel=6),
                                op(4, 84, 31, 12, 0, 8, 9, vel=2, ks=2), op(56, 70, 31, 14, 0, 11, 9, vel=5)]),
         CHORUS, -3.0, False, PERCUSSIVE),
        ('Organ', voice(7, 0, [op(4, 96, 31, 0, 15, 0, 11), op(8, 84, 31, 0, 15, 0, 11),
                               op(0, 90, 31, 0, 15, 0, 11), op(10, 70, 31, 0, 15, 0, 11)]), ROOM, 0.0, False),
        ('Harpsi', voice(3, 5, [op(4, 99, 31, 9, 5, 7, 10, ks=2, vel=1), op(13, 80, 31, 9, 7, 7, 10, vel=2),
                                op(4, 74, 31, 9, 7, 7, 10), op(19, 58, 31, 14, 2, 10, 10)]), ROOM, -3.0, False, PERCUSSIVE),
        ('Clavi', voice(0, 4, [op(4, 99, 31, 10, 6, 8, 11, ks=2, vel=2), op(8, 78, 31, 9, 10, 8, 11, vel=4),
                               op(10, 58, 31, 12, 6, 10, 11), op(4, 44, 31, 12, 2, 10, 11)]), {}, -2.0, False, PERCUSSIVE),
        ('Piano', voice(2, 2, [op(4, 99, 31, 7, 7, 5, 8, ks=2, vel=3), op(4, 80, 31, 8, 8, 6, 8, vel=5),
                               op(8, 60, 31, 11, 5, 8, 8, vel=3), op(13, 38, 31, 15, 2, 10, 8)]), ROOM, -3.0, False, PERCUSSIVE),
    ],
    'Lead': [
        ('SawLead', voice(0, 7, [op(4, 99, 30, 2, 14, 1, 9), op(4, 82, 30, 3, 12, 1, 9, vel=2),
                                 op(4, 70, 30, 3, 12, 1, 9), op(4, 60, 30, 3, 12, 1, 9)],
                                 lfo_speed=34, lfo_delay=50, lfo_pitch_mod_depth=6, pitch_mod_sensitivity=3),
         {}, -3.0, True),
        ('Square', voice(4, 2, [op(4, 99, 28, 2, 14, 1, 9), op(8, 66, 23, 3, 12, 1, 9),
                                op(4, 80, 28, 2, 14, 1, 9, det=4), op(8, 60, 23, 3, 12, 1, 9)]), {}, -3.0, True),
        ('Sync', voice(1, 5, [op(4, 99, 31, 3, 13, 1, 9), op(10, 78, 29, 6, 9, 2, 9, vel=3),
                              op(19, 60, 31, 8, 8, 2, 9), op(4, 56, 31, 4, 12, 1, 9)]), {}, -7.0, True),
        ('Whistle', voice(0, 0, [op(4, 99, 26, 1, 15, 0, 9, wave=4), op(8, 38, 26, 2, 13, 1, 9),
                                 op(4, 20, 28, 2, 13, 1, 9), op(4, 12, 28, 2, 13, 1, 9)],
                                 lfo_speed=38, lfo_delay=40, lfo_pitch_mod_depth=10, pitch_mod_sensitivity=3),
         ROOM, -2.0, True),
    ],
    'Mallet & Bell': [
        ('Bell', voice(4, 0, [op(4, 99, 31, 4, 8, 3, 5, vel=2), op(11, 62, 31, 7, 5, 4, 5, vel=4),
                              op(8, 90, 31, 5, 6, 3, 5, det=4), op(20, 48, 31, 8, 4, 5, 5, vel=3)]),
         REVERB, -3.0, False, PERCUSSIVE),
        ('Vibes', voice(4, 0, [op(4, 99, 31, 6, 6, 4, 6, vel=2, am=1), op(16, 72, 31, 8, 6, 6, 6, vel=4),
                               op(4, 92, 31, 6, 6, 4, 6, det=4, am=1), op(13, 64, 31, 10, 4, 7, 6)],
                               lfo_speed=40, lfo_amp_mod_depth=16, amp_mod_sensitivity=2, lfo_wave=2),
         REVERB, -3.0, False, PERCUSSIVE),
        ('Marimba', voice(4, 0, [op(4, 99, 31, 12, 2, 9, 8, vel=3, ks=2), op(13, 56, 31, 18, 0, 12, 8, vel=5),
                                 op(8, 70, 31, 14, 1, 10, 8, ks=2), op(40, 40, 31, 20, 0, 14, 8)]),
         ROOM, 2.0, False, PERCUSSIVE),
        ('Glock', voice(6, 0, [op(4, 99, 31, 7, 5, 5, 6, vel=2), op(13, 82, 31, 8, 4, 6, 6),
                               op(4, 74, 31, 9, 4, 6, 6), op(11, 82, 31, 7, 7, 5, 6, vel=4)]),
         REVERB, -3.0, False, PERCUSSIVE),
    ],
    'Pad & Strings': [
        ('WarmPad', voice(4, 2, [op(4, 99, 15, 2, 13, 1, 6), op(4, 56, 14, 2, 11, 1, 6, wave=1),
                                 op(4, 94, 15, 2, 13, 1, 6, det=5), op(8, 48, 14, 2, 11, 1, 6)],
                                 lfo_speed=25, lfo_delay=60, lfo_pitch_mod_depth=6, pitch_mod_sensitivity=3),
         CHORUS_HALL, -3.0, False),
        ('Glass', voice(5, 3, [op(4, 96, 14, 2, 12, 1, 6), op(8, 88, 15, 2, 12, 1, 6, det=4),
                                  op(4, 92, 13, 2, 12, 1, 6, det=2), op(13, 52, 14, 3, 10, 1, 6)],
                                  lfo_speed=22, lfo_delay=65, lfo_pitch_mod_depth=5, pitch_mod_sensitivity=2),
         CHORUS_HALL, -3.0, False),
        ('StrPad', voice(1, 1, [op(4, 99, 15, 3, 13, 1, 6), op(4, 64, 16, 3, 12, 1, 6, wave=1),
                                  op(8, 44, 16, 3, 11, 1, 6), op(4, 50, 15, 3, 12, 1, 6, det=5)],
                                  lfo_speed=30, lfo_delay=55, lfo_pitch_mod_depth=7, pitch_mod_sensitivity=3),
         REVERB, -3.0, False),
    ],
    'Plucked String': [
        ('Guitar', voice(2, 3, [op(4, 99, 31, 9, 6, 6, 9, vel=2, ks=2), op(4, 78, 31, 10, 7, 8, 9, vel=4),
                                op(10, 58, 31, 13, 4, 10, 9), op(8, 46, 31, 14, 3, 10, 9)]), ROOM, -3.0, False, PERCUSSIVE),
        ('Harp', voice(4, 0, [op(4, 99, 31, 7, 6, 5, 7, vel=2, ks=2), op(8, 74, 31, 9, 7, 7, 7, vel=4),
                              op(4, 92, 31, 8, 6, 5, 7, det=4, ks=2), op(4, 72, 31, 10, 6, 8, 7)]),
         REVERB, -3.0, False, PERCUSSIVE),
        ('Koto', voice(0, 4, [op(4, 99, 31, 10, 5, 8, 9, ks=2, vel=2), op(13, 76, 31, 11, 6, 9, 9, vel=4),
                              op(4, 60, 31, 13, 4, 11, 9), op(8, 40, 31, 18, 0, 13, 9)]), ROOM, -2.0, False, PERCUSSIVE),
    ],
    'SE & Percussions': [
        ('Kick', voice(0, 0, [op(4, 99, 31, 14, 0, 14, 12, fixed=(2, 4)), op(4, 70, 31, 20, 0, 18, 12,
                              fixed=(1, 8)), op(4, 0, 31, 0, 0, 0, 12), op(4, 0, 31, 0, 0, 0, 12)],
                              poly_mono=0), {}, -3.0, False, DRUM),
        ('Snare', voice(4, 7, [op(4, 99, 31, 16, 0, 16, 12, fixed=(3, 8)), op(4, 80, 31, 18, 0, 18, 12,
                               fixed=(3, 12)), op(4, 90, 31, 15, 0, 15, 12), op(4, 99, 31, 15, 0, 15, 12)]),
         {}, -3.0, False, DRUM),
        ('Sweep', voice(0, 7, [op(4, 99, 24, 3, 12, 2, 7), op(13, 70, 24, 2, 11, 2, 7),
                               op(4, 60, 31, 0, 15, 0, 7), op(4, 92, 31, 0, 15, 0, 7)],
                               lfo_speed=18, lfo_pitch_mod_depth=60, pitch_mod_sensitivity=6, lfo_wave=1),
         chain(DIGITAL, REVERB), -3.0, False, UNPITCHED),
        ('Tom', voice(0, 3, [op(4, 99, 31, 11, 0, 10, 10), op(4, 80, 31, 13, 0, 12, 10),
                             op(0, 66, 31, 16, 0, 14, 10), op(4, 0, 31, 0, 0, 0, 10)]), ROOM, -3.0, False, DRUM),
        ('HiHat', voice(0, 7, [op(4, 99, 31, 20, 0, 20, 13, fixed=(6, 10)), op(4, 99, 31, 0, 15, 0, 13, fixed=(7, 15)),
                               op(4, 99, 31, 0, 15, 0, 13, fixed=(7, 9)), op(4, 99, 31, 0, 15, 0, 13, fixed=(6, 13))]),
         {}, -3.0, False, DRUM),
        ('Clap', voice(0, 7, [op(4, 99, 31, 17, 0, 17, 12, fixed=(4, 8)), op(4, 92, 31, 0, 15, 0, 12, fixed=(5, 11)),
                              op(4, 90, 31, 0, 15, 0, 12), op(4, 99, 31, 0, 15, 0, 12)]), ROOM, -3.0, False, DRUM),
        ('Cowbell', voice(4, 0, [op(4, 99, 31, 12, 2, 11, 10), op(13, 60, 31, 16, 0, 14, 10),
                                 op(5, 94, 31, 12, 2, 11, 10), op(10, 50, 31, 16, 0, 14, 10)]), {}, -3.0, False, DRUM),
        ('Zap', voice(0, 4, [op(4, 99, 31, 10, 0, 9, 10), op(4, 66, 31, 12, 0, 10, 10),
                             op(8, 40, 31, 14, 0, 12, 10), op(4, 0, 31, 0, 0, 0, 10)],
                             lfo_speed=60, lfo_pitch_mod_depth=60, pitch_mod_sensitivity=4, lfo_wave=2, lfo_sync=1),
         ECHO_SOFT, -3.0, False, DRUM),
        ('Wind', voice(0, 7, [op(4, 99, 12, 2, 12, 2, 6), op(8, 99, 12, 0, 15, 0, 6),
                              op(13, 99, 31, 0, 15, 0, 6), op(4, 99, 31, 0, 15, 0, 6)],
                              lfo_speed=12, lfo_amp_mod_depth=40, amp_mod_sensitivity=3, lfo_wave=2),
         REVERB, -3.0, False, UNPITCHED),
    ],
    'Woodwinds': [
        ('Flute', voice(0, 2, [op(4, 99, 24, 2, 14, 1, 9), op(4, 44, 24, 3, 12, 1, 9, vel=2),
                               op(8, 28, 25, 3, 12, 1, 9), op(4, 48, 31, 4, 10, 2, 9, fixed=None)],
                               lfo_speed=32, lfo_delay=50, lfo_pitch_mod_depth=5, pitch_mod_sensitivity=3),
         ROOM, -2.0, False),
        ('Clari', voice(0, 3, [op(4, 99, 25, 2, 14, 1, 9), op(10, 62, 25, 3, 12, 1, 9, vel=2),
                                  op(4, 40, 25, 3, 12, 1, 9), op(8, 36, 25, 3, 12, 1, 9)]), ROOM, -2.0, False),
        ('Oboe', voice(2, 4, [op(4, 99, 26, 2, 14, 1, 9), op(4, 66, 26, 3, 12, 1, 9, vel=2),
                              op(13, 44, 26, 3, 11, 1, 9), op(8, 52, 26, 3, 12, 1, 9)]), ROOM, -3.0, False),
    ],
}

COUNTS = {'Bass': 61, 'Bowed String': 10, 'Brass & Poly': 32, 'Keyboard': 50, 'Lead': 49, 'Mallet & Bell': 52,
          'Pad & Strings': 35, 'Plucked String': 27, 'SE & Percussions': 26, 'Woodwinds': 21}
# Short names of the folders' families for contributor voices and tags.
TAG_OF = {k: k for k in COUNTS}


def expand(archetype, fns):
    v = json.loads(json.dumps(archetype))
    for fn in fns or []:
        fn(v)
    return v


def to_values(v):
    """Only the values that differ from the defaults, keyed as in voice files."""
    out = {}
    for n, o in enumerate(v['ops'], 1):
        for key, value in o.items():
            default = 99 if (key == 'output_level' and n == 1) else OP_DEFAULTS[key]
            if value != default:
                out['op%d.%s' % (n, key)] = value
    for key, value in v.items():
        if key == 'ops':
            continue
        if value != COMMON_DEFAULTS[key]:
            out['voice.' + key] = value
    return dict(sorted(out.items()))


def full_values(v):
    vals = []
    for n, o in enumerate(v['ops'], 1):
        for key in OP_DEFAULTS:
            default = 99 if (key == 'output_level' and n == 1) else OP_DEFAULTS[key]
            vals.append(o.get(key, default))
    for key in COMMON_DEFAULTS:
        vals.append(v.get(key, COMMON_DEFAULTS[key]))
    return vals


# Headroom every factory sound keeps before its measured trim, so that a
# chord at full velocity stays below -1 dBFS.
HEADROOM_DB = 9.0
# Each folder's loudness target (the loudest 400 ms of an A4 at velocity
# 100, LUFS): the sound check holds every voice within 3 LU of it and the
# targets within 6 LU of each other. A folder of struck and plucked sounds
# sits lower: its chord at full velocity peaks high for its loudness and
# must stay below -1 dBFS.
LOUDNESS_LUFS = {'Bass': -25.5, 'Bowed String': -24.0, 'Brass & Poly': -24.0, 'Keyboard': -27.0,
                 'Lead': -24.0, 'Mallet & Bell': -27.5, 'Pad & Strings': -24.0, 'Plucked String': -29.5,
                 'SE & Percussions': -30.0, 'Woodwinds': -24.0, CONTRIBUTOR: -26.5}
# Per voice ("folder/name"), the dB that bring it to its folder's target:
# written by --measured from the sound check's measures.
LEVELS_FILE = os.path.join(HERE, 'factory_levels.json')
LEVELS = json.load(open(LEVELS_FILE)) if os.path.exists(LEVELS_FILE) else {}
USED_LEVELS = set()
# The patch volume spans -12 to +12 dB; a sound that needs to be quieter
# than that takes the rest off its carriers' output levels (0.75 dB a step).
PATCH_MIN_DB = -12.0
PATCH_MAX_DB = 12.0
LEVEL_STEP_DB = 0.75
# A Performance part's volume (0..99) as the engine hears it: dB below full.
with open(os.path.join(HERE, '..', 'engine', 'data', 'attenuation_curve.csv')) as f:
    ATTENUATION_CURVE = [int(x) for x in f.read().replace('\n', ',').split(',') if x.strip()]


def part_cut_db(volume):
    return ATTENUATION_CURVE[255 - (volume * 165 >> 6)] * 0.375


def quieter_part(volume, db):
    """The loudest part volume at least db below the given one."""
    for v in range(volume, 0, -1):
        if part_cut_db(v) >= part_cut_db(volume) + db:
            return v
    return 1


def with_headroom(v, vol):
    """The voice and its patch volume with the headroom taken off."""
    return leveled(v, vol - HEADROOM_DB)


def leveled(v, db):
    """The voice at the patch volume db: what lies below the patch volume's
    range comes off the carriers' output levels."""
    if db < PATCH_MIN_DB:
        steps = int(-(-(PATCH_MIN_DB - db) // LEVEL_STEP_DB))
        for n in carriers(v):
            o = v['ops'][n - 1]
            level = o.get('output_level', 99 if n == 1 else 0)
            if level > 0:
                o['output_level'] = max(1, level - steps)
        db = PATCH_MIN_DB
    return v, min(db, PATCH_MAX_DB)


# Variants that do not suit a family: an organ does not answer velocity, a
# marimba has no tremolo motor (that is the vibraphone), and the marimba's
# bar, the koto's string and the slap already ring short (shorter, they
# are a click, too quiet for their peak), and an organ that stops short
# clicks at the key's release; the poly synth's edge and the zap's sweep
# stand out of a compressor or a brighter modulator as clicks (the square
# too; the picked bass's slap echo blurs its pitch), a brighter synth bass
# (and a brighter mono saw lead) leaves its pitch to a modulator's partial at
# C2, the sub bass and the whistle have too little spectrum for velocity to
# change, and a dark hi-hat is no hi-hat.
UNSUITED = {'Organ': {'Vl', 'DV', 'Sh'}, 'Marimba': {'Tr', 'Sh'}, 'Koto': {'Sh'}, 'Slap': {'Sh'},
            'PolySyn': {'Vl', 'DV'}, 'Zap': {'Br', 'BV', 'BD'}, 'Square': {'Vl', 'DV'}, 'Pick': {'MB'}, 'SawLead': {'MB'}, 'Synbas': {'Br'},
            'Sub': {'Vl'}, 'Whistle': {'Vl'}, 'HiHat': {'Dk'}}


# Each family's floor for the A4's spectral centroid (multiples of the
# fundamental; a sine is 1.0) in its first 100 ms and from 0.3 to 0.8 s, as
# a TX81Z player expects of its kind: the sound check holds every variant,
# the darkest included, at or above it.
def floors(early, late):
    return {'centroidEarly': early, 'centroidLate': late}


# Struck and plucked sounds open bright and close: keys, plucks and basses
# a strong onset and a body still above a sine; bells, inharmonic, more so;
# brass swells into its brightness; leads stay bright. The organ's
# drawbars, the sub bass, pads, bowed strings and woodwinds may stay soft;
# the poly synth's and the marimba's modulators cannot open further without
# their brighter variants losing the pitch or clicking; a drum without a
# pitch has no harmonics to count, and the zap's sweep is an effect: none.
KEYS, BASS = floors(1.5, 1.15), floors(1.5, 1.1)
CENTROID_FLOORS = {
    'EPiano': KEYS, 'Piano': floors(1.5, 1.1), 'Harpsi': floors(2.0, 1.2), 'Clavi': floors(1.2, 1.05),
    'Rubber': BASS, 'Pick': BASS, 'Slap': floors(1.5, 1.05), 'Wood': BASS, 'Synbas': floors(1.15, 0.0),
    'Brass': floors(1.3, 1.5), 'Horns': floors(1.3, 1.3),
    'Bell': floors(1.3, 1.1), 'Glock': floors(1.2, 1.05), 'Guitar': floors(1.4, 0.0), 'Koto': floors(1.5, 1.05),
    'Tom': floors(1.2, 0.0), 'Cowbell': floors(1.1, 1.05),
    'SawLead': floors(1.2, 1.2), 'Sync': floors(1.3, 1.3),
    # A marimba's and a vibraphone's bar, a guitar's and a harp's string and
    # a pizzicato ring on near a sine: only their onset is held.
    'Vibes': floors(1.2, 0.0), 'Harp': floors(1.15, 0.0), 'Pizz': floors(1.3, 0.0),
}


def candidates(folder):
    """Every family variant of the folder, families interleaved."""
    fams = FAMILIES[folder]
    lists = []
    for fam in fams:
        name, arch, fx, vol, mono = fam[:5]
        marks = dict(fam[5] if len(fam) > 5 else {}, **CENTROID_FLOORS.get(name, {}))
        variants = VARIANTS + (MONO_VARIANTS if mono else [])
        lists.append([(name, suffix) + with_headroom(expand(arch, fns), vol) + (variant_fx(suffix, fx), marks)
                      for suffix, fns in variants if suffix not in UNSUITED.get(name, ())])
    out = []
    for i in range(max(len(l) for l in lists)):
        for l in lists:
            if i < len(l):
                out.append(l[i])
    return out


def make_name(name, suffix):
    text = (name + ' ' + suffix).strip() if suffix else name
    assert 1 <= len(text) <= 10, text
    return text


def distinct_enough(vals, taken, minimum):
    return all(sum(a != b for a, b in zip(vals, t)) >= minimum for t in taken)


def entry(folder, name, v, fx, vol, marks, tags=None):
    """A source entry, its level trimmed to the folder's loudness target."""
    USED_LEVELS.add(folder + '/' + name)
    v, vol = leveled(json.loads(json.dumps(v)), vol + LEVELS.get(folder + '/' + name, 0.0))
    e = {'name': name, 'voice': to_values(v), 'effects': fx, 'patchVolumeDb': round(vol, 2)}
    if tags:
        e['tags'] = tags
    if marks:
        e['sound'] = marks
    return e


def build_folder(folder, count, used_values, used_names):
    entries, taken = [], []
    for name, suffix, v, vol, fx, marks in candidates(folder):
        if len(entries) == count:
            break
        vals = full_values(v)
        nm = make_name(name, suffix)
        if nm in used_names or not distinct_enough(vals, taken, 4) or tuple(vals) in used_values:
            continue
        taken.append(vals)
        used_values.add(tuple(vals))
        used_names.add(nm)
        entries.append(entry(folder, nm, v, fx, vol, marks))
    if len(entries) != count:
        sys.exit('%s: %d of %d voices designed' % (folder, len(entries), count))
    return entries


# Contributor voices: the team's signature on a family: an extra ratio step
# on the top modulator, LFO triangle and a second variant layered on.
CONTRIB_PLAN = [('Bass', 'Bs', 6), ('Brass & Poly', 'Br', 5), ('Keyboard', 'Kb', 6), ('Lead', 'Ld', 5),
                ('Mallet & Bell', 'Mb', 6), ('Pad & Strings', 'Pd', 5), ('Plucked String', 'Pl', 4),
                ('SE & Percussions', 'Fx', 3), ('Bowed String', 'St', 3)]
UNTAGGED = 3  # plain team sketches, listed without a category


def signature(v):
    top = modulators(v)[-1] if modulators(v) else 4
    adjust(v, top, 'frequency', 1)
    adjust(v, top, 'frequency_fine', 3)
    setc(v, 'lfo_wave', 2)
    setc(v, 'mod_wheel_pitch', 25)
    setc(v, 'foot_amplitude', 30)


def build_contributor(used_values, used_names):
    entries, taken = [], []
    plan = [(f, p, n, [f]) for f, p, n in CONTRIB_PLAN]
    plan.append(('Woodwinds', 'Sk', UNTAGGED, None))
    for folder, prefix, n, tags in plan:
        made = 0
        for i, (name, suffix, v, vol, fx, marks) in enumerate(candidates(folder)[::-1]):
            if made == n:
                break
            signature(v)
            nm = '%s %s %s' % (prefix, name[:4], suffix) if suffix else '%s %s' % (prefix, name[:7])
            nm = nm.strip()[:10].rstrip()
            vals = full_values(v)
            if nm in used_names or not distinct_enough(vals, taken, 4) or tuple(vals) in used_values:
                continue
            taken.append(vals)
            used_values.add(tuple(vals))
            used_names.add(nm)
            entries.append(entry(CONTRIBUTOR, nm, v, fx, vol, marks, tags))
            made += 1
        if made != n:
            sys.exit('contributor %s: %d of %d' % (folder, made, n))
    assert len(entries) == 46, len(entries)
    return entries


# ------------------------------------------------------------ Performances
def part(voice_ref, max_notes, channel=0, low=0, high=127, detune=7, shift=24, volume=99, output=3, lfo=1,
         pan=0, own=True):
    return {'voice': voice_ref, 'maxNotes': max_notes, 'receiveChannel': channel, 'lowNote': low,
            'highNote': high, 'detune': detune, 'noteShift': shift, 'volume': volume, 'output': output,
            'lfoSelect': lfo, 'lfoOwn': own, 'pan': pan, 'microTune': 0}


PERFORMANCES = {
    'Brass & Poly': [
        ('BrassStack', [part('Brass & Poly/Brass.klv', 6, lfo=1), part('Brass & Poly/Horns Br.klv', 6, detune=9,
                                                                          volume=88, lfo=2)], ROOM, -5.0),
        ('Poly Split', [part('Brass & Poly/PolySyn.klv', 8, low=60, pan=20),
                        part('Bass/Synbas.klv', 4, high=59, pan=-10, lfo=2)], CHORUS, -3.0),
    ],
    'Keyboard': [
        ('EP + Pad', [part('Keyboard/EPiano.klv', 8), part('Pad & Strings/WarmPad Sf.klv', 6, volume=80, lfo=2)],
         CHORUS, -5.0),
        # A rotary's fast swirl and a slightly spread organ: not the organ
        # voice with its vibrato variant's phaser.
        ('Bass Organ', [part('Keyboard/Organ.klv', 8, low=55, detune=8), part('Bass/Wood.klv', 4, high=54, lfo=2)],
         chain(PHASER_FAST, ROOM), -3.0),
    ],
    'Pad & Strings': [
        # Output I and II with their pans: output I+II would centre them.
        ('Wide Pad', [part('Pad & Strings/WarmPad.klv', 6, pan=-85, output=1),
                      part('Pad & Strings/Glass.klv', 6, pan=85, output=2, detune=9, lfo=2)],
         chain(DIGITAL, REVERB), -6.0),
        ('Orchestra', [part('Bowed String/Strings.klv', 8), part('Woodwinds/Flute.klv', 4, low=67, lfo=2,
                                                                 volume=85)], chain(STUDIO, REVERB), -4.0),
        ('Bell Pad', [part('Pad & Strings/StrPad.klv', 6), part('Mallet & Bell/Bell.klv', 4, volume=80,
                                                                  lfo=2)], REVERB, -6.0),
        ('Quartet', [part('Bowed String/Cello.klv', 3, channel=0, high=52, pan=-40),
                     part('Bowed String/Strings.klv', 3, channel=0, low=53, high=64, pan=-15, lfo=2),
                     part('Bowed String/Strings Br.klv', 3, channel=0, low=65, high=76, pan=15, lfo=3),
                     part('Bowed String/Violin.klv', 3, channel=0, low=77, pan=40, lfo=3)], REVERB, -3.0),
    ],
    CONTRIBUTOR: [
        ('Team Split', [part('Lead/SawLead.klv', 1, low=60), part('Bass/Rubber.klv', 1, high=59, lfo=2)],
         chain(ECHO_SLAP), -3.0, 'Lead'),
        ('Team Keys', [part('Keyboard/Piano.klv', 8), part('Keyboard/EPiano Dk.klv', 6, volume=75, lfo=2)],
         ROOM, -5.0, 'Keyboard'),
        ('Team Brass', [part('Brass & Poly/Horns.klv', 8), part('Brass & Poly/Brass Dt.klv', 6, lfo=2,
                                                                   detune=5)], ROOM, -6.0, 'Brass & Poly'),
        ('Team Bells', [part('Mallet & Bell/Glock.klv', 6), part('Mallet & Bell/Vibes.klv', 6, lfo=2)],
         REVERB, -6.0, 'Mallet & Bell'),
        ('Team Pluck', [part('Plucked String/Harp.klv', 8), part('Plucked String/Guitar.klv', 6, lfo=2,
                                                                 volume=85)], REVERB, -5.0, 'Plucked String'),
        ('Team Bass', [part('Bass/Pick.klv', 4), part('Bass/Sub.klv', 4, lfo=2, volume=80)], {}, -4.0, 'Bass'),
    ],
}


def perf_entries(folder):
    """The folder's Performances, each trimmed to the folder's loudness
    target: what lies below the patch volume's range comes off the parts'
    volumes."""
    out = []
    for row in PERFORMANCES[folder]:
        name, parts, fx, vol = row[:4]
        key = 'Performances/%s/%s' % (folder, name)
        USED_LEVELS.add(key)
        db = max(PATCH_MIN_DB, vol - HEADROOM_DB) + LEVELS.get(key, 0.0)
        if db < PATCH_MIN_DB:
            parts = [dict(p, volume=quieter_part(p['volume'], PATCH_MIN_DB - db)) for p in parts]
            db = PATCH_MIN_DB
        e = {'name': name, 'parts': parts, 'common': {'assignMode': 0, 'effectSelect': 0},
             'effects': fx, 'patchVolumeDb': round(min(db, PATCH_MAX_DB), 2)}
        if len(row) > 4:
            e['tags'] = [row[4]]
        out.append(e)
    return out


def file_name(folder):
    return folder.replace(' & ', '-and-').replace(' ', '-').lstrip('- ').lower()


def write(path, document):
    with open(path, 'w', encoding='utf-8') as f:
        f.write(json.dumps(document, indent=2, ensure_ascii=False) + '\n')


def measured(folder):
    """Updates the level trims from the sound check's measures (one line
    per voice or Performance: path, loudness, chord peak): each to its folder's
    target, its chord at full velocity kept 2 dB below full scale (a noisy
    drum's peak moves by half a dB from take to take)."""
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding='utf-8') as f:
            path, lufs, peak = f.read().rstrip('\n').split('\t')
        if path.startswith('Voices/'):
            key = path[len('Voices/'):-len('.klv')]
            target = LOUDNESS_LUFS[key.rsplit('/', 1)[0]]
        else:
            key = path[:-len('.klp')]
            target = LOUDNESS_LUFS[key.split('/')[1]]
        trim = min(target - float(lufs), -2.0 - float(peak))
        LEVELS[key] = round(LEVELS.get(key, 0.0) + trim, 2)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--measured':
        measured(sys.argv[2])
    os.makedirs(OUT, exist_ok=True)
    used_values, used_names = set(), set()
    for folder, count in COUNTS.items():
        write(os.path.join(OUT, 'voices-%s.json' % file_name(folder)),
              {'kind': 'voices', 'folder': folder, 'sound': {'loudnessLufs': LOUDNESS_LUFS[folder]},
               'voices': build_folder(folder, count, used_values, used_names)})
    write(os.path.join(OUT, 'voices-%s.json' % file_name(CONTRIBUTOR)),
          {'kind': 'voices', 'folder': CONTRIBUTOR, 'sound': {'loudnessLufs': LOUDNESS_LUFS[CONTRIBUTOR]},
           'voices': build_contributor(used_values, used_names)})
    for folder in PERFORMANCES:
        write(os.path.join(OUT, 'performances-%s.json' % file_name(folder)),
              {'kind': 'performances', 'folder': folder, 'sound': {'loudnessLufs': LOUDNESS_LUFS[folder]},
               'performances': perf_entries(folder)})
    # Only the trims of the voices the library has.
    write(LEVELS_FILE, {k: v for k, v in sorted(LEVELS.items()) if k in USED_LEVELS})


if __name__ == '__main__':
    main()

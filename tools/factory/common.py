"""What every folder's design file shares: operators, voices, effects and
Performance parts as short records, and their turning into the source
entries factory_gen reads (only the values that differ from the defaults).

The parameters' names, ranges and defaults come from the engine's own
tables (engine/data/*.csv), so a record can name any of them.
"""
import csv
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
CONTRIBUTOR = '- Kelvorin Sound Team'


def _table(name):
    with open(os.path.join(ROOT, 'engine', 'data', name)) as f:
        return [row for row in csv.reader(f) if row and not row[0].startswith('#')]


# identifier -> (min, max, defaults of operators 1 to 4)
OP_PARAMS = {r[1]: (int(r[6]), int(r[7]), [int(x) for x in r[8:12]]) for r in _table('operator_params.csv')}
# identifier -> (min, max, default)
VOICE_PARAMS = {r[1]: (int(r[6]), int(r[7]), int(r[8])) for r in _table('voice_params.csv')}

# Carriers of each algorithm (operator numbers); operator 4 has the feedback.
CARRIERS = {0: [1], 1: [1], 2: [1], 3: [1], 4: [1, 3], 5: [1, 2, 3], 6: [1, 2, 3], 7: [1, 2, 3, 4]}

# The coarse values in the unit's order: (multiple, DT2 step); multiple 0 is a half.
COARSE = [(0, 0), (0, 1), (0, 2), (0, 3), (1, 0), (1, 1), (1, 2), (1, 3), (2, 0), (2, 1), (3, 0), (2, 2), (2, 3),
          (4, 0), (3, 1), (3, 2), (5, 0), (3, 3), (4, 1), (6, 0), (4, 2), (4, 3), (7, 0), (5, 1), (5, 2), (8, 0),
          (6, 1), (5, 3), (9, 0), (6, 2), (7, 1), (10, 0), (6, 3), (7, 2), (11, 0), (8, 1), (12, 0), (7, 3), (8, 2),
          (9, 1), (13, 0), (8, 3), (14, 0), (9, 2), (10, 1), (15, 0), (11, 1), (9, 3), (10, 2), (12, 1), (11, 2),
          (10, 3), (13, 1), (12, 2), (11, 3), (14, 1), (13, 2), (12, 3), (15, 1), (14, 2), (13, 3), (15, 2), (14, 3),
          (15, 3)]
DT2 = [1.0, 1.41, 1.57, 1.73]


def ratio_of(coarse, fine=0):
    """The frequency ratio the unit shows for a coarse and fine value."""
    mul, dt2 = COARSE[coarse]
    return ((mul * 16 if mul else 8) + fine) / 16.0 * DT2[dt2]


def coarse_fine(ratio):
    """The coarse and fine values of the ratio the unit shows (the nearest
    one; fine 0 where it can be)."""
    best = None
    for fine in range(16):
        for coarse in range(64):
            error = abs(ratio_of(coarse, fine) - ratio)
            if best is None or error < best[0] - 1e-9:
                best = (error, coarse, fine)
    if best[0] > 0.01:
        raise ValueError('no coarse and fine value gives the ratio %g (the nearest: %.4g)'
                         % (ratio, ratio_of(best[1], best[2])))
    return best[1], best[2]


def op(r=1.0, level=0, eg=(31, 0, 15, 0, 8), vel=0, wave=0, det=3, ks=0, ls=0, am=0, fixed=None, coarse=None,
       fine=None, bias=0, shift=0, on=1):
    """One operator.

    r: the frequency ratio as the unit shows it (0.5, 1, 1.41, 3.14 ...),
       or coarse= and fine= as the unit's numbers;
    fixed: (range 0..7, coarse 0..63[, fine 0..15]) for a fixed frequency;
    level: output level 0..99;
    eg: (attack rate 0..31, decay 1 rate 0..31, decay 1 level 0..15 (15: no
        decay), decay 2 rate 0..31, release rate 1..15);
    vel: velocity sensitivity 0..7; wave: 0..7 (W1..W8); det: detune 0..6
    (3: none); ks: rate scaling 0..3; ls: level scaling 0..99; am: amplitude
    modulation on; bias: breath EG bias sensitivity; shift: EG shift 0..3.
    """
    ar, d1r, d1l, d2r, rr = eg
    o = {'operator_enable': on, 'output_level': level, 'attack_rate': ar, 'decay1_rate': d1r, 'decay1_level': d1l,
         'decay2_rate': d2r, 'release_rate': rr, 'key_velocity_sensitivity': vel, 'waveform': wave, 'detune': det,
         'rate_scaling': ks, 'level_scaling': ls, 'amplitude_mod_enable': am, 'eg_bias_sensitivity': bias,
         'eg_shift': shift}
    if fixed:
        o['fixed_frequency'] = 1
        o['fixed_frequency_range'] = fixed[0]
        o['frequency'] = fixed[1]
        o['frequency_fine'] = fixed[2] if len(fixed) > 2 else 0
    elif coarse is not None:
        o['frequency'], o['frequency_fine'] = coarse, fine or 0
    else:
        o['frequency'], o['frequency_fine'] = coarse_fine(r)
    return o


def lfo(speed=0, delay=0, pitch=0, amp=0, wave=2, sync=0, pms=0, ams=0):
    """The LFO: speed, delay, pitch and amplitude depth 0..99, wave (0 saw, 1
    square, 2 triangle, 3 sample and hold), key sync, and the voice's pitch
    (0..7) and amplitude (0..3) sensitivities."""
    return {'lfo_speed': speed, 'lfo_delay': delay, 'lfo_pitch_mod_depth': pitch, 'lfo_amp_mod_depth': amp,
            'lfo_wave': wave, 'lfo_sync': sync, 'pitch_mod_sensitivity': pms, 'amp_mod_sensitivity': ams}


# ------------------------------------------------------------------ effects
# Each effect a dict of its slot-1 keys; chain() moves them into slots in
# order. Values are the parameters' normalised 0..1 values (steps of 0.001).
def effect(kind, *values):
    out = {'fx1.type': kind}
    for k, v in enumerate(values):
        out['fx1.p%d' % k] = v
    return out


def _with(base, **changes):
    out = dict(base)
    for key, value in changes.items():
        out['fx1.' + key] = value
    return out


def reverb(**p):
    """A hall (p0 0), room (p0 1.0); p7 the mix."""
    return _with(effect('Reverb', 0.0, 0.1, 0.25, 0.4, 0.7, 0.6, 0.5, 0.22), **p)


def room(**p):
    return _with(reverb(p0=1.0, p2=0.12, p7=0.16), **p)


def synth_chorus(**p):
    return _with(effect('Synth Chorus', 0.0, 0.5, 0.5, 0.5), **p)


def studio_chorus(**p):
    return _with(effect('Studio Chorus', 0.0, 0.8), **p)


def digital_chorus(**p):
    # Shallow: a deep sweep bends the pitch of what it delays.
    return _with(effect('Digital Chorus', 0.3, 0.06, 0.9, 0.1, 0.35, 0.67, 0.5), **p)


def phaser(**p):
    return _with(effect('Phaser', 0.3, 0.7, 0.4, 0.67, 0.4, 1.0, 0.5, 0.4), **p)


def flanger(**p):
    return _with(effect('Flanger', 0.3, 0.25, 0.5, 0.45, 1.0, 0.5, 0.0, 0.0), **p)


def eq(**p):
    """Three bands: p0 low frequency, p1 low gain, p2 mid frequency, p3 mid
    gain, p4 high frequency... as the EQ's knobs (0.5 flat gain)."""
    return _with(effect('EQ', 0.5, 0.5, 0.5, 0.5, 0.5, 0.5), **p)


def compressor(**p):
    # Gentle and partly parallel: a hard, fast one leaves an onset standing
    # over the held sound, a click in the top octaves.
    return _with(effect('Compressor', 0.45, 0.25, 0.25, 0.5, 0.6, 0.33, 0.3), **p)


def distortion(**p):
    return _with(effect('Distortion', 0.75, 0.4, 0.4, 0.6), **p)


def delay(**p):
    # Echoes come after the attack (a repeat inside it bends the partials' peaks).
    return _with(effect('Delay', 1.0, 0.0, 0.86, 1.0, 0.35, 0.5, 0.5, 0.3), **p)


def chain(*effects):
    """Effects in the order given, each moved to the next free slots."""
    out, slot = {}, 1
    for fx in effects:
        used = sorted({int(k[2]) for k in fx})
        for k, value in fx.items():
            out['fx%d.%s' % (slot + used.index(int(k[2])), k[4:])] = value
        slot += len(used)
    if slot > 6:
        raise ValueError('more than five effects')
    return out


# ------------------------------------------------------------------ voices
def voice(name, family=None, alg=0, fb=0, ops=(), lfo=None, fx=(), vol=0.0, percussive=False, pitched=True,
          floors=None, tags=None, **common):
    """One sound: its name (1 to 10 characters), its instrument family (see
    the README: the sound gate checks each family's signature), algorithm
    0..7 (the unit's 1..8), feedback 0..7, four operators (op()), an LFO
    (lfo()), effects (a list, chained in order, or one dict), its patch
    volume in dB before the measured trim, and any other voice value by its
    name (poly_mono=1, portamento_time=20, transpose=12 ...).
    percussive: a struck or plucked attack (broadband by nature: the click
    check leaves its first 50 ms out); pitched=False: no pitch to hold;
    floors: (early, late) centroid floors of the older sound check."""
    if len(ops) != 4:
        raise ValueError('%s: four operators' % name)
    v = {'algorithm': alg, 'feedback': fb}
    v.update(lfo or {})
    v.update(common)
    sound = {}
    if family:
        sound['family'] = family
    if not pitched:
        sound['pitched'] = False
    if percussive:
        sound['percussive'] = True
    if floors:
        sound['centroidEarly'], sound['centroidLate'] = floors
    return {'name': name, 'ops': [dict(o) for o in ops], 'common': v,
            'fx': chain(*fx) if isinstance(fx, (list, tuple)) else dict(fx), 'vol': vol, 'sound': sound,
            'tags': tags}


def values_of(record):
    """The voice's values that differ from the defaults, keyed as in voice
    files."""
    out = {}
    for n, o in enumerate(record['ops'], 1):
        for key, value in o.items():
            lo, hi, defaults = OP_PARAMS[key]
            if not lo <= value <= hi:
                raise ValueError('%s: op%d.%s %s is outside %d to %d' % (record['name'], n, key, value, lo, hi))
            if value != defaults[n - 1]:
                out['op%d.%s' % (n, key)] = value
    for key, value in record['common'].items():
        lo, hi, default = VOICE_PARAMS[key]
        if not lo <= value <= hi:
            raise ValueError('%s: voice.%s %s is outside %d to %d' % (record['name'], key, value, lo, hi))
        if value != default:
            out['voice.' + key] = value
    return dict(sorted(out.items()))


# Patch Volume's range and grid; below the range the rest comes off the
# carriers' output levels (0.75 dB a step).
PATCH_MIN_DB, PATCH_MAX_DB, PATCH_STEP_DB = -12.0, 12.0, 0.5
LEVEL_STEP_DB = 0.75


def on_grid(db, step=PATCH_STEP_DB):
    """db rounded to the grid, halves away from zero (as hosts snap it)."""
    steps = abs(db) / step
    whole = math.floor(steps + 0.5 + 1e-9)
    return math.copysign(whole * step, db) + 0.0


def leveled(record, db):
    """The record's operators and patch volume at db: what lies below the
    patch volume's range comes off the carriers' output levels."""
    ops = [dict(o) for o in record['ops']]
    if db < PATCH_MIN_DB:
        steps = int(math.ceil((PATCH_MIN_DB - db) / LEVEL_STEP_DB - 1e-9))
        for n in CARRIERS[record['common'].get('algorithm', 0)]:
            o = ops[n - 1]
            if o['output_level'] > 0:
                o['output_level'] = max(1, o['output_level'] - steps)
        db = PATCH_MIN_DB
    return ops, on_grid(min(db, PATCH_MAX_DB))


def voice_entry(record, trim=0.0):
    """The source entry of a voice record with its measured trim (dB)."""
    ops, db = leveled(record, record['vol'] + trim)
    e = {'name': record['name'], 'voice': values_of(dict(record, ops=ops)), 'effects': record['fx'],
         'patchVolumeDb': db}
    if record['tags']:
        e['tags'] = record['tags']
    if record['sound']:
        e['sound'] = record['sound']
    return e


# ------------------------------------------------------------ Performances
def pan_output(pan):
    """The output assign at which a pan is heard: I (1) from -100 to -50,
    II (2) from 50 to 100, both (3) between; any other output overrules
    the pan."""
    return 1 if pan <= -50 else 2 if pan >= 50 else 3


def part(voice_ref, max_notes, channel=0, low=0, high=127, detune=7, shift=24, volume=99, output=None, lfo=1,
         pan=0, own=True, micro=0):
    """One part: a factory voice ("Folder/Name.klv"), its notes, receive
    channel (0..15, 16 omni), key range, detune 0..14 (7: none), note shift
    (24: none), volume 0..99, output (0 off; by default the one its pan is
    heard at), LFO select, own LFO, pan -100..100 and micro tuning on."""
    return {'voice': voice_ref, 'maxNotes': max_notes, 'receiveChannel': channel, 'lowNote': low,
            'highNote': high, 'detune': detune, 'noteShift': shift, 'volume': volume,
            'output': pan_output(pan) if output is None else output, 'lfoSelect': lfo, 'lfoOwn': own, 'pan': pan,
            'microTune': micro}


def octave_tuning(cents):
    """A user octave tuning from the pitches (cents above C) of the twelve
    keys C to B: the key codes (1/64 semitone) of the octave of note 60."""
    if len(cents) != 12:
        raise ValueError('an octave tuning has twelve keys')
    return [int(round((60 + c / 100.0) * 64)) for c in cents]


# The Performance effects: what the unit does to the notes themselves, before
# any voice sounds (the effect chain, fx=, works on the sound). A Performance
# plays one of them (effect=); the generator refuses values out of range.
KEY_NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']


def delay_fx(time, feedback, level, shift=0):
    """The delayed repeats: every key the parts take is played again, each
    repeat quieter and as long as the key was held, on the part's own voices
    (give the parts notes to spare). time 0..127: the k-th repeat comes
    (time + 1) x k + time units after the key, a unit 10.4 ms (8.7 ms when
    the parts take fewer than 5 notes, or 5 in one part); shift -24..24:
    semitones each repeat moves; feedback 0..7: how slowly the repeats die
    away (7 the most of them); level 0..99: the first repeat's level (below
    7 silent)."""
    return {'effectSelect': 1, 'delay': {'time': time, 'pitchShift': shift, 'feedback': feedback, 'level': level}}


def pan_fx(select, range, direction=0):
    """The auto pan between the parts on output I and those on II: select
    'lfo', 'velocity' or 'note', range 0..99, direction 0 (I to II) or 1."""
    return {'effectSelect': 2,
            'pan': {'direction': direction, 'select': ['lfo', 'velocity', 'note'].index(select), 'range': range}}


def chord_fx(chords):
    """The chord: a key plays the notes of its chord on the first part (the
    other parts stay silent), {key name: [notes]}, the key named 'C' to 'B'
    (every octave of it), up to four notes in semitones -24..24 from the
    played key (0: the key itself), sounding in that order a hair apart. A
    key left out plays nothing."""
    for key in chords:
        if key not in KEY_NAMES:
            raise ValueError('chord key %r is none of %s' % (key, ' '.join(KEY_NAMES)))
    return {'effectSelect': 3, 'chords': {k: list(chords[k]) for k in KEY_NAMES if k in chords}}


def performance(name, parts, fx=(), vol=0.0, tags=None, octave=None, effect=None, **common):
    """A Performance: 1 to 8 parts, effects, patch volume before the trim,
    tags (the contributor folder's), a user octave tuning (octave_tuning(),
    heard with microTuneTable=0 by the parts with micro=1), its Performance
    effect (delay_fx(), pan_fx() or chord_fx()) and its common values
    (assignMode, microTuneTable, microTuneKey)."""
    select, data = 0, None
    if effect:
        data = dict(effect)
        select = data.pop('effectSelect')
    return {'name': name, 'parts': parts, 'fx': chain(*fx) if isinstance(fx, (list, tuple)) else dict(fx),
            'vol': vol, 'tags': tags, 'octave': octave, 'effect': data,
            'common': dict({'assignMode': 0, 'effectSelect': select}, **common)}


with open(os.path.join(ROOT, 'engine', 'data', 'attenuation_curve.csv')) as f:
    ATTENUATION_CURVE = [int(x) for x in f.read().replace('\n', ',').split(',') if x.strip()]


def part_cut_db(volume):
    """A part's volume (0..99) as the engine hears it: dB below full."""
    return ATTENUATION_CURVE[255 - (volume * 165 >> 6)] * 0.375


def quieter_part(volume, db):
    """The loudest part volume at least db below the given one."""
    for v in range(volume, 0, -1):
        if part_cut_db(v) >= part_cut_db(volume) + db:
            return v
    return 1


def performance_entry(record, trim=0.0):
    db = record['vol'] + trim
    parts = record['parts']
    if db < PATCH_MIN_DB:
        parts = [dict(p, volume=quieter_part(p['volume'], PATCH_MIN_DB - db)) for p in parts]
        db = PATCH_MIN_DB
    e = {'name': record['name'], 'parts': parts, 'common': record['common'], 'effects': record['fx'],
         'patchVolumeDb': on_grid(min(db, PATCH_MAX_DB))}
    if record['tags']:
        e['tags'] = record['tags']
    if record['effect']:
        e['effectData'] = record['effect']
    if record['octave']:
        e['octaveTuning'] = record['octave']
    return e

// The page's effect table: each type's knobs, in the order the slot panel shows them, with
// the range, curve and texts that turn a slot value into what the musician reads.
// Order, offsets and conditions must match the plug-in's own knob layout (a test checks).

export type EffectCurve = 'log' | 'cube' | 'square';

export interface EffectKnobDef {
  /** The slot value it edits, p0..p7. */
  k: number;
  /** Two-line labels carry a "\n". */
  label: string;
  unit?: string;
  /** Range of the real value; 0..1 when absent. */
  min?: number;
  max?: number;
  curve?: EffectCurve;
  /** Decimals of the value text; 2 when absent. */
  decimals?: number;
  /** Bipolar knobs put this real value at 0.5. */
  centre?: number;
  choices?: readonly string[];
  /** Shown only while knob `k` (a list knob) has choice `index`. */
  showWhen?: { k: number; index: number };
  /** Normalised value written when the type is chosen. */
  def: number;
  hint: string;
}

export interface EffectTypeDef {
  id: number;
  name: string;
  knobs: readonly EffectKnobDef[];
}

const NOTE_VALUES = ['1/64', '1/32', '1/16T', '1/16', '1/8T', '1/16.', '1/8', '1/4T', '1/8.', '1/4', '1/4.', '1/2'] as const;
const MONO_STEREO = ['Mono', 'Stereo'] as const;
const OFF_ON = ['Off', 'On'] as const;
const FOUR = ['1', '2', '3', '4'] as const;

// Small builders keep the table close to how it reads: list knobs, percent knobs, width.
const list = (k: number, label: string, choices: readonly string[], def: number, hint: string, showWhen?: EffectKnobDef['showWhen']): EffectKnobDef => ({
  k, label, choices, def, hint, ...(showWhen && { showWhen }),
});
const pct = (k: number, label: string, def: number, hint: string, max = 100): EffectKnobDef => ({ k, label, unit: '%', min: 0, max, decimals: 0, def, hint });
const width = (k: number, def: number, hint: string): EffectKnobDef => ({ k, label: 'Width', unit: '%', min: 0, max: 200, decimals: 0, centre: 100, def, hint });
const real = (k: number, label: string, unit: string, min: number, max: number, decimals: number, def: number, hint: string, more: Partial<EffectKnobDef> = {}): EffectKnobDef => ({
  k, label, unit, min, max, decimals, def, hint, ...more,
});
const LOG = { curve: 'log' } as const;
const eqGain = (k: number, band: string, hint: string) => real(k, `${band}\nGain`, 'dB', -36, 12, 1, 0.5, hint, { centre: 0 });

const TYPES: readonly EffectTypeDef[] = [
  { id: 0, name: 'Off', knobs: [] },
  {
    id: 1,
    name: 'Synth Chorus',
    knobs: [
      list(0, 'Model', ['60', '106'], 0, 'fx.synthChorus.model'),
      list(1, 'Mode', ['I', 'II', 'I+II'], 0, 'fx.synthChorus.mode'),
      width(2, 0.5, 'fx.synthChorus.width'),
      pct(3, 'Amount', 1, 'fx.synthChorus.amount'),
    ],
  },
  {
    id: 2,
    name: 'Studio Chorus',
    knobs: [list(0, 'Mode', FOUR, 0.3333, 'fx.studioChorus.mode'), width(1, 0.5, 'fx.studioChorus.width')],
  },
  {
    id: 3,
    name: 'Digital Chorus',
    knobs: [
      real(0, 'Rate', 'Hz', 0.05, 6, 2, 0.7132, 'fx.digitalChorus.rate', LOG),
      pct(1, 'Depth', 0.05, 'fx.digitalChorus.depth'),
      list(5, 'Voices', FOUR, 0.3333, 'fx.digitalChorus.voices'),
      pct(6, 'Detune', 0.3, 'fx.digitalChorus.detune'),
      width(2, 0.5, 'fx.digitalChorus.width'),
      pct(3, 'Feedback', 0.5, 'fx.digitalChorus.feedback'),
      pct(4, 'Mix', 0.5, 'fx.digitalChorus.mix'),
    ],
  },
  {
    id: 4,
    name: 'Delay',
    knobs: [
      list(0, 'Mode', ['Sync', 'Free'], 0, 'fx.delay.mode'),
      list(1, 'Time', NOTE_VALUES, 0.5455, 'fx.delay.timeSync', { k: 0, index: 0 }),
      real(2, 'Time', 'ms', 1, 2000, 0, 0.7707, 'fx.delay.timeFree', { ...LOG, showWhen: { k: 0, index: 1 } }),
      list(3, 'Stereo', ['Mono', 'Ping-Pong'], 0, 'fx.delay.stereo'),
      pct(4, 'Feedback', 0.4, 'fx.delay.feedback', 95),
      real(5, 'Tone', 'Hz', 500, 18000, 0, 0.7738, 'fx.delay.tone', LOG),
      width(6, 0.5, 'fx.delay.width'),
      pct(7, 'Mix', 0.3, 'fx.delay.mix'),
    ],
  },
  {
    id: 5,
    name: 'Phaser',
    knobs: [
      real(0, 'Rate', 'Hz', 0.05, 10, 2, 0.1803, 'fx.phaser.rate', LOG),
      pct(1, 'Depth', 0.85, 'fx.phaser.depth'),
      pct(2, 'Feedback', 0.7216, 'fx.phaser.feedback', 97),
      list(3, 'Stages', ['4', '6', '8', '12'], 0.6667, 'fx.phaser.stages'),
      real(4, 'Center', 'Hz', 200, 4000, 0, 0.5981, 'fx.phaser.center', LOG),
      list(5, 'Stereo', MONO_STEREO, 1, 'fx.phaser.stereo'),
      pct(6, 'Mix', 1, 'fx.phaser.mix'),
      { k: 7, label: 'Sharp', min: 0.5, max: 4, curve: 'log', decimals: 2, def: 0.4, hint: 'fx.phaser.sharp' },
    ],
  },
  {
    id: 6,
    name: 'Flanger',
    knobs: [
      real(0, 'Rate', 'Hz', 0.05, 8, 2, 0.3531, 'fx.flanger.rate', LOG),
      pct(1, 'Depth', 0.6, 'fx.flanger.depth'),
      pct(2, 'Feedback', 0.8247, 'fx.flanger.feedback', 97),
      real(3, 'Manual', 'ms', 0.5, 12, 2, 0.4362, 'fx.flanger.manual', LOG),
      list(4, 'Stereo', MONO_STEREO, 1, 'fx.flanger.stereo'),
      pct(5, 'Mix', 1, 'fx.flanger.mix'),
      list(6, 'Color', ['Normal', 'Inv'], 0, 'fx.flanger.color'),
      list(7, 'TZF', OFF_ON, 0, 'fx.flanger.tzf'),
    ],
  },
  {
    id: 7,
    name: 'EQ',
    knobs: [
      eqGain(0, 'Low', 'fx.eq3band.lowGain'),
      real(1, 'Low\nFreq', 'Hz', 50, 500, 0, 0.602, 'fx.eq3band.lowFreq', LOG),
      eqGain(2, 'Mid', 'fx.eq3band.midGain'),
      real(3, 'Mid\nFreq', 'Hz', 200, 5000, 0, 0.5, 'fx.eq3band.midFreq', LOG),
      eqGain(4, 'High', 'fx.eq3band.highGain'),
      real(5, 'High\nFreq', 'Hz', 2000, 12000, 0, 0.5114, 'fx.eq3band.highFreq', LOG),
    ],
  },
  {
    id: 8,
    name: 'Compressor',
    knobs: [
      list(5, 'Mode', ['Clean', 'Opto', 'FET', 'Vari-Mu'], 0, 'fx.compressor.mode'),
      real(0, 'Thresh', 'dB', -60, 0, 1, 0.8, 'fx.compressor.thresh'),
      real(1, 'Ratio', ':1', 1, 20, 1, 0.397, 'fx.compressor.ratio', { curve: 'square' }),
      real(6, 'Knee', 'dB', 0, 24, 0, 0.25, 'fx.compressor.knee'),
      real(2, 'Attack', 'ms', 0.1, 200, 1, 0.6062, 'fx.compressor.attack', LOG),
      real(3, 'Release', 'ms', 5, 1000, 0, 0.5654, 'fx.compressor.release', LOG),
      pct(4, 'Mix', 1, 'fx.compressor.mix'),
    ],
  },
  {
    id: 9,
    name: 'Distortion',
    knobs: [
      list(0, 'Algo', ['Clip', 'Overdrive', 'Waveshaper', 'Tube', 'Tape'], 0.25, 'fx.distortion.algo'),
      real(1, 'Drive', 'dB', 0, 36, 1, 0.1667, 'fx.distortion.drive'),
      real(2, 'Output', 'dB', -24, 12, 1, 0.5, 'fx.distortion.output', { centre: 0 }),
      pct(3, 'Mix', 1, 'fx.distortion.mix'),
    ],
  },
  {
    id: 10,
    name: 'Reverb',
    knobs: [
      list(0, 'Mode', ['Hall', 'Plate', 'Room'], 0.5, 'fx.reverb.mode'),
      real(1, 'Pre-\nDelay', 'ms', 0, 200, 0, 0.175, 'fx.reverb.preDelay'),
      real(2, 'Decay', 's', 0.3, 10, 1, 0.6266, 'fx.reverb.decay', LOG),
      pct(3, 'Damping', 0.35, 'fx.reverb.damping'),
      pct(4, 'Diffusion', 0.5, 'fx.reverb.diffusion'),
      pct(5, 'Tone', 0.5, 'fx.reverb.tone'),
      width(6, 0.5, 'fx.reverb.width'),
      pct(7, 'Mix', 0.15, 'fx.reverb.mix'),
    ],
  },
  {
    id: 11,
    name: 'Pitch Chorus',
    knobs: [
      real(0, 'Pitch A', 'cent', -50, 50, 1, 0.59, 'fx.pitchChorus.pitchA', { centre: 0 }),
      real(1, 'Pitch B', 'cent', -50, 50, 1, 0.41, 'fx.pitchChorus.pitchB', { centre: 0 }),
      real(2, 'Delay A', 'ms', 0, 500, 1, 0, 'fx.pitchChorus.delayA'),
      real(3, 'Delay B', 'ms', 0, 500, 1, 0.05, 'fx.pitchChorus.delayB'),
      pct(4, 'Mod Depth', 0.1, 'fx.pitchChorus.modDepth'),
      real(5, 'Mod Rate', 'Hz', 0.05, 6, 2, 0.481, 'fx.pitchChorus.modRate', LOG),
      pct(6, 'Feedback', 0, 'fx.pitchChorus.feedback'),
      pct(7, 'Mix', 0.5, 'fx.pitchChorus.mix'),
    ],
  },
  {
    id: 12,
    name: 'Arpeggiator',
    knobs: [
      list(0, 'Mode', ['Up', 'Down', 'Up-Down', 'Random', 'Played', 'Chord'], 0, 'fx.arp.mode'),
      list(1, 'Range', ['1 Oct', '2 Oct', '3 Oct', '4 Oct'], 0, 'fx.arp.range'),
      list(2, 'Rate', NOTE_VALUES, 0.2727, 'fx.arp.rate'),
      pct(3, 'Gate', 0.4737, 'fx.arp.gate'),
      { k: 4, label: 'Swing', unit: '%', min: 50, max: 75, decimals: 0, def: 0, hint: 'fx.arp.swing' },
      list(5, 'Hold', OFF_ON, 0, 'fx.arp.hold'),
    ],
  },
];

/** The types by index 0..12. */
export const EFFECT_TYPES: readonly EffectTypeDef[] = TYPES;
/** The type menu's order. */
export const EFFECT_MENU_ORDER: readonly number[] = [0, 1, 2, 11, 3, 4, 5, 6, 7, 8, 9, 10, 12];
/** The type value is index / 15. */
export const TYPE_VALUE_STEPS = 15;

/** The type index stored in a slot's type value, 0..15. */
export const effectTypeIndex = (v: number) => Math.min(15, Math.max(0, Math.round((Number.isFinite(v) ? v : 0) * TYPE_VALUE_STEPS)));

/** The definition of a type index; the unused indices 13..15 read as "Off". */
export const effectTypeDef = (index: number): EffectTypeDef => TYPES[index] ?? TYPES[0];

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));
const rangeOf = (d: EffectKnobDef) => ({ min: d.min ?? 0, max: d.max ?? 1 });

/** The choice index of a list knob. */
export const choiceIndex = (d: EffectKnobDef, v: number) => clamp(Math.round(clamp(v, 0, 1) * ((d.choices?.length ?? 1) - 1)), 0, (d.choices?.length ?? 1) - 1);

/** The real value of a normalised one: list index, centred, curved or linear. */
export function knobReal(d: EffectKnobDef, value: number): number {
  const v = clamp(Number.isFinite(value) ? value : 0, 0, 1);
  if (d.choices) return choiceIndex(d, v);
  const { min, max } = rangeOf(d);
  if (d.centre !== undefined) {
    const c = d.centre;
    return v < 0.5 ? min + (c - min) * 2 * v : c + (max - c) * (v - 0.5) * 2;
  }
  switch (d.curve) {
    case 'log':
      return min > 0 && max > min ? min * (max / min) ** v : min + (max - min) * v;
    case 'cube':
      return min + (max - min) * v ** 3;
    case 'square':
      return min + (max - min) * v ** 2;
    default:
      return min + (max - min) * v;
  }
}

/** The normalised value of a real one (typed entry), clamped to 0..1. */
export function knobNormalized(d: EffectKnobDef, x: number): number {
  if (d.choices) {
    const n = d.choices.length;
    return n > 1 ? clamp(Math.round(x), 0, n - 1) / (n - 1) : 0;
  }
  const { min, max } = rangeOf(d);
  if (!(max > min)) return 0;
  if (d.centre !== undefined) {
    const c = d.centre;
    return x <= c ? clamp(((x - min) / (c - min)) * 0.5, 0, 0.5) : clamp(0.5 + ((x - c) / (max - c)) * 0.5, 0.5, 1);
  }
  const linear = clamp((x - min) / (max - min), 0, 1);
  switch (d.curve) {
    case 'log':
      return min > 0 && x > 0 ? clamp(Math.log(x / min) / Math.log(max / min), 0, 1) : linear;
    case 'cube':
      return Math.cbrt(linear);
    case 'square':
      return Math.sqrt(linear);
    default:
      return linear;
  }
}

/** What the knob shows: its choice, or the real value with its decimals and unit. */
export function knobText(d: EffectKnobDef, v: number): string {
  if (d.choices) return d.choices[choiceIndex(d, v)];
  const shown = knobReal(d, v).toFixed(d.decimals ?? 2);
  const text = /^-0\.?0*$/.test(shown) ? shown.slice(1) : shown; // no "-0.0"
  return withUnit(text, d.unit);
}

/** A number with its unit: after a blank ("12.0 dB"), or joined when it is a ratio (":1"). */
const withUnit = (text: string, unit?: string) => (!unit ? text : unit.startsWith(':') ? `${text}${unit}` : `${text} ${unit}`);

/** The range caption of a typed entry, e.g. "50..500 Hz". */
export function knobRangeCaption(d: EffectKnobDef): string {
  const { min, max } = rangeOf(d);
  return withUnit(`${min}..${max}`, d.unit);
}

/**
 * The knobs a slot shows for its values, in display order. A condition on a knob that is not
 * a list knob of the type is always met.
 */
export function visibleKnobs(type: EffectTypeDef, valueOf: (k: number) => number): EffectKnobDef[] {
  return type.knobs.filter((d) => {
    if (!d.showWhen) return true;
    const on = type.knobs.find((o) => o.k === d.showWhen!.k);
    if (!on?.choices) return true;
    return choiceIndex(on, valueOf(on.k)) === d.showWhen.index;
  });
}

/** The new order of slots after dropping slot `from` on slot `to`: position → old slot. */
export function reorderedSlots(from: number, to: number, count = 5): number[] {
  const order = Array.from({ length: count }, (_, i) => i);
  order.splice(from, 1);
  order.splice(to, 0, from);
  return order;
}

/** Where the selected slot goes when slot `from` is dropped on `to`: it follows its effect. */
export function followSelection(selected: number, from: number, to: number): number {
  if (selected === from) return to;
  if (from < to && selected > from && selected <= to) return selected - 1;
  if (to < from && selected >= to && selected < from) return selected + 1;
  return selected;
}

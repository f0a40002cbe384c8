// The Performance's common settings as the page shows them: micro-tuning tables, the effect data
// rows, tuning values and the program-change table.
import { performanceMemoryText, signed, voiceNumberText } from './display';

export const MICRO_TUNE_TABLES = [
  'Oct (user)', 'Full (user)', '1 Equal', '2 Pure (major)', '3 Pure (minor)', '4 Mean tone', '5 Pythagorean',
  '6 Werckmeister', '7 Kirnberger', '8 Vallotti & Young', '9 1/4 Shift equal', '10 1/4 tone', '11 1/8 tone',
] as const;
export const OCTAVE_TABLE = 0;
export const FULL_TABLE = 1;

/** The key matters only for Pure (major / minor), Mean tone and Pythagorean. */
export const tableUsesKey = (table: number) => table >= 3 && table <= 6;

const clampInt = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.round(v)));

/** A user table as a list of numbers; null, absent or not a list counts as absent. */
export function userTable(v: unknown): number[] | null {
  return Array.isArray(v) ? v.map((x) => (typeof x === 'number' && Number.isFinite(x) ? x : NaN)) : null;
}

// --- effect data ---

export const EFFECT_NAMES = ['Off', 'Delay', 'Pan', 'Chord'] as const;
export const EFFECT_DATA_LENGTH = 55;
export const CHORD_UNUSED = 49;
export const chordIndex = (key: number, note: number) => 7 + key * 4 + note;

export interface EffectRow {
  index: number;
  label: string;
  min: number;
  max: number;
  def: number;
  text: (v: number) => string;
  /** Shown as a list instead of a step box. */
  options?: readonly string[];
}

export const PAN_SELECT_TEXTS = ['LFO', 'Velocity', 'Note', '3 (?)'] as const;
export const PAN_DIRECTION_TEXTS = ['I → II', 'II → I'] as const;

export const chordText = (v: number) => (v >= CHORD_UNUSED ? '—' : signed(v - 24));

/** The rows of each effect over `effectData`, in the panel's order. */
export const EFFECT_ROWS: Record<'delay' | 'pan', readonly EffectRow[]> = {
  delay: [
    { index: 0, label: 'Time', min: 0, max: 127, def: 0, text: (v) => `${((v + 1) / 100).toFixed(2)} s` },
    { index: 1, label: 'Pitch', min: 0, max: 48, def: 24, text: (v) => signed(v - 24) },
    { index: 2, label: 'Fb', min: 0, max: 7, def: 0, text: String },
    { index: 3, label: 'Level', min: 0, max: 99, def: 99, text: String },
  ],
  pan: [
    { index: 5, label: 'Dir', min: 0, max: 1, def: 0, text: (v) => PAN_DIRECTION_TEXTS[v], options: PAN_DIRECTION_TEXTS },
    { index: 4, label: 'Select', min: 0, max: 3, def: 0, text: (v) => PAN_SELECT_TEXTS[v], options: PAN_SELECT_TEXTS },
    { index: 6, label: 'Range', min: 0, max: 99, def: 0, text: String },
  ],
};

/** Default of any `effectData` index: the delay and pan rows', else an unused chord note. */
export function effectDefault(index: number): number {
  const row = [...EFFECT_ROWS.delay, ...EFFECT_ROWS.pan].find((r) => r.index === index);
  return row ? row.def : CHORD_UNUSED;
}

/** An entry as shown: missing counts as its default, out-of-range is clamped (and never sent unedited). */
export function effectValue(data: readonly number[] | null, index: number, min: number, max: number): number {
  const v = data?.[index];
  return clampInt(typeof v === 'number' && Number.isFinite(v) ? v : effectDefault(index), min, max);
}

// --- micro-tuning values ---

export const TUNING_MISSING = 60 * 64;
export const TUNING_NOTE_MIN = 13;
export const TUNING_NOTE_MAX = 108;

export const tuningValue = (note: number, fine: number) => clampInt(note, TUNING_NOTE_MIN, TUNING_NOTE_MAX) * 64 + clampInt(fine, 0, 63);

/** A stored value as note and fine step; a missing one counts as C3 exactly. */
export function tuningParts(v: number | undefined): { value: number; note: number; fine: number } {
  const value = typeof v === 'number' && Number.isFinite(v) ? clampInt(v, TUNING_NOTE_MIN * 64, TUNING_NOTE_MAX * 64 + 63) : TUNING_MISSING;
  return { value, note: Math.floor(value / 64), fine: value % 64 };
}

/** The reference note of a key: C3 + index in the octave table, the index itself in the full one. */
export const tuningReference = (full: boolean, index: number) => (full ? index : 60 + index);

/** The key's offset from its reference in cents, to 0.1, with the sign rule. */
export function tuningOffsetText(value: number, reference: number): string {
  const cents = Math.round((value / 64 - reference) * 1000) / 10;
  if (cents === 0) return '0.0';
  return cents > 0 ? `+${cents.toFixed(1)}` : cents.toFixed(1);
}

export const fineText = (fine: number) => `+${String(clampInt(fine, 0, 63)).padStart(2, '0')}`;

// --- program-change table ---

export const PROGRAM_MAX = 183;

/** 0..159 a voice memory, 160..183 a Performance memory. */
export const programText = (v: number) => (v >= 160 ? performanceMemoryText(clampInt(v, 160, PROGRAM_MAX) - 160) : voiceNumberText(v));

/** A missing entry counts as its own index. */
export function programEntry(table: readonly number[] | null, index: number): number {
  const v = table?.[index];
  return typeof v === 'number' && Number.isFinite(v) ? clampInt(v, 0, PROGRAM_MAX) : index;
}

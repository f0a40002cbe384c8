// The texts the Performance views, the table editors and the TX81Z dialogs show for stored values.

const NOTE_NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'] as const;

const clampInt = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.round(Number.isFinite(v) ? v : lo)));

/** The name of a key within the octave, C to B. */
export const keyName = (key: number) => NOTE_NAMES[clampInt(key, 0, 11)];

/** MIDI note 0..127: 0 reads C-2, 60 reads C3. */
export function noteName(note: number): string {
  const n = clampInt(note, 0, 127);
  return `${NOTE_NAMES[n % 12]}${Math.floor(n / 12) - 2}`;
}

/** Voice memory 0..159: I01..I32, then the cartridge banks A01..D32. */
export function voiceNumberText(voice: number): string {
  const v = clampInt(voice, 0, 159);
  const bank = v < 32 ? 'I' : 'ABCD'[Math.floor(v / 32) - 1];
  return `${bank}${String((v % 32) + 1).padStart(2, '0')}`;
}

/** Performance memory 0..23: PF01..PF24. */
export const performanceMemoryText = (index: number) => `PF${String(clampInt(index, 0, 23) + 1).padStart(2, '0')}`;

/** Receive channel: 0..15 read 1..16, 16 and above OMNI. */
export const channelText = (ch: number) => (ch >= 16 ? 'OMNI' : String(clampInt(ch, 0, 15) + 1));

/** "+" before positive values, none before 0. */
export const signed = (v: number) => (v > 0 ? `+${v}` : String(v));

export const detuneText = (v: number) => signed(v - 7);
export const noteShiftText = (v: number) => signed(v - 24);

/** Pan -100..100: C at the centre, L or R with the magnitude. */
export function panText(pan: number): string {
  const p = clampInt(pan, -100, 100);
  return p === 0 ? 'C' : p < 0 ? `L${-p}` : `R${p}`;
}

export const OUTPUT_TEXTS = ['Off', 'I', 'II', 'I+II'] as const;
export const outputText = (v: number) => OUTPUT_TEXTS[clampInt(v, 0, 3)];

export const LFO_SELECT_TEXTS = ['Off', 'LFO 1', 'LFO 2', 'Vib'] as const;
export const lfoText = (select: number, own: boolean) => (own ? 'Own' : LFO_SELECT_TEXTS[clampInt(select, 0, 3)]);

export const SWITCH_TEXTS = ['Off', 'On'] as const;

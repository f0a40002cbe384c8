// The bottom row's value rules: master tune as a signed step count, polyphony as four choices.

/** Master Tune shows -64..63. */
export const masterTuneOf = (v: number) => Math.min(63, Math.max(-64, Math.round(-64 + v * 127))) || 0;
export const masterTuneValue = (n: number) => (n + 64) / 127;

/** A typed master tune: a decimal integer in -64..63, a leading "+" allowed; null otherwise. */
export function parseMasterTune(text: string): number | null {
  const t = text.trim().replace(/^\+/, '');
  if (!/^-?\d+$/.test(t)) return null;
  const n = Number(t);
  return n >= -64 && n <= 63 ? n : null;
}

/** Wheel step of the master tune: the larger of 1 and 127 / 50 rounded. */
export const MASTER_TUNE_WHEEL_STEP = Math.max(1, Math.round(127 / 50));

export const POLYPHONY_CHOICES = ['8', '16', '24', '32'] as const;
export const polyphonyValue = (i: number) => i / 3;
export const polyphonyChoice = (v: number) => Math.min(3, Math.max(0, Math.round(v * 3)));

/** VOLUME scale marks: +12 dB at the top to -30 dB at the bottom. */
export const volumeMarkPosition = (dB: number) => (12 - dB) / 42;

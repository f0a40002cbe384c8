// The TX81Z's operator frequencies: the ratio of a coarse and fine value, and the fixed frequency
// of a range, coarse and fine value, with the texts the page shows for them.
import { operatorParamIndex } from '../params/paramTables';

/** Base ratio R(c) × 100 and group g(c) of each coarse value 0..63. */
const RATIO_TABLE: ReadonlyArray<readonly [number, number]> = [
  [50, 0], [71, 0], [78, 0], [87, 0], [100, 1], [141, 1], [157, 1], [173, 1],
  [200, 2], [282, 2], [300, 3], [314, 2], [346, 2], [400, 4], [424, 3], [471, 3],
  [500, 5], [519, 3], [565, 4], [600, 6], [628, 4], [692, 4], [700, 7], [707, 5],
  [785, 5], [800, 8], [848, 6], [865, 5], [900, 9], [942, 6], [989, 7], [1000, 10],
  [1038, 6], [1099, 7], [1100, 11], [1130, 8], [1200, 12], [1211, 7], [1256, 8], [1272, 9],
  [1300, 13], [1384, 8], [1400, 14], [1410, 9], [1413, 10], [1500, 15], [1555, 11], [1557, 9],
  [1570, 10], [1696, 12], [1727, 11], [1730, 10], [1837, 13], [1884, 12], [1903, 11], [1978, 14],
  [2041, 13], [2076, 12], [2120, 15], [2198, 14], [2249, 13], [2355, 15], [2422, 14], [2595, 15],
];

const clampInt = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.round(x)));

/** The highest fine value that changes the ratio of a coarse value (group 0 has eight steps). */
export const maxFineOf = (coarse: number) => (RATIO_TABLE[clampInt(coarse, 0, 63)][1] === 0 ? 7 : 15);

export function ratioOf(coarse: number, fine: number): number {
  const [r100, g] = RATIO_TABLE[clampInt(coarse, 0, 63)];
  const a = g === 0 ? 8 : 16 * g;
  const f = clampInt(fine, 0, g === 0 ? 7 : 15);
  return ((r100 / 100) * (a + f)) / a;
}

/** Hz of a fixed frequency: only coarse / 4 counts, the low two bits do not. */
export function fixedHzOf(range: number, coarse: number, fine: number): number {
  const i = Math.floor(clampInt(coarse, 0, 63) / 4);
  return ((i === 0 ? 8 : 16 * i) + clampInt(fine, 0, 15)) * 2 ** clampInt(range, 0, 7);
}

export const ratioText = (ratio: number) => ratio.toFixed(2);
export const hzText = (hz: number) => (hz < 1000 ? `${Math.round(hz)} Hz` : `${(hz / 1000).toFixed(2)} kHz`);

/** The operator's frequency values in TX81Z units. */
export interface FrequencyValues {
  fixed: boolean;
  range: number;
  coarse: number;
  fine: number;
}

export function frequencyText(f: FrequencyValues): string {
  return f.fixed ? hzText(fixedHzOf(f.range, f.coarse, f.fine)) : ratioText(ratioOf(f.coarse, f.fine));
}

/** The caption form, without blanks: "1.00", "440Hz", "1.02kHz". */
export const frequencyCaption = (f: FrequencyValues) => frequencyText(f).replace(/\s+/g, '');

/** The parameters `frequencyValuesOf` reads for one operator (1..4): fixed, range, coarse and fine. */
export const frequencyParamsOf = (operator: number) => [2, 3, 4, 5].map((field) => operatorParamIndex(operator, field));

/** Reads an operator's frequency values (TX81Z units) from normalised parameter values. */
export function frequencyValuesOf(normalized: (index: number) => number | undefined, operator: number): FrequencyValues {
  const [fixed, range, coarse, fine] = frequencyParamsOf(operator);
  const int = (index: number, max: number) => clampInt((normalized(index) ?? 0) * max, 0, max);
  return { fixed: int(fixed, 1) !== 0, range: int(range, 7), coarse: int(coarse, 63), fine: int(fine, 15) };
}

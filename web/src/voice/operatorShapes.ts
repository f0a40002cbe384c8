// The operator strip's drawings as numbers: the eight wave forms and the envelope's outline.

export const WAVE_POINTS = 129;

const sine = (p: number, squared: boolean) => {
  const s = Math.sin((Math.PI * ((p % 512) + 0.5)) / 512);
  const v = squared ? s * s : s;
  return p % 1024 >= 512 ? -v : v;
};

/** One period of wave form 0..7 (W1..W8) as plotted values in -1..1. */
export function waveShape(wave: number): number[] {
  const squared = wave % 2 === 1;
  const out: number[] = [];
  for (let k = 0; k < WAVE_POINTS; k++) {
    const p = Math.min(1023, Math.round((k * 1024) / 128));
    let d: number;
    if (wave < 2) d = sine(p, squared);
    else if (p >= 512) d = 0; // W3..W8 rest in the second half
    else if (wave < 4) d = sine(p, squared);
    else if (wave < 6) d = sine(2 * p, squared);
    else d = sine((2 * p) % 512, squared);
    // The squared forms are drawn on a curve that shows their narrower peaks.
    out.push(squared ? Math.sign(d) * (1 - Math.sqrt(1 - Math.abs(d))) : d);
  }
  return out;
}

/** A segment's share of the width: slower rates are wider. */
export function segmentWidth(rate: number, min: number, max: number): number {
  const x = Math.min(max, Math.max(min, rate));
  return 0.02 + 0.98 * ((max - x) / (max - min)) ** 2;
}

export interface EnvelopeValues {
  ar: number;
  d1r: number;
  d1l: number;
  d2r: number;
  rr: number;
}

/** The widest possible envelope: every envelope is drawn on this scale. */
export const ENVELOPE_TOTAL = segmentWidth(0, 0, 31) * 2 + segmentWidth(1, 0, 31) / 2 + segmentWidth(1, 1, 15);

/** The outline's five points (x as a share of the width, y as level); point 3 is the key-off. */
export function envelopePoints(e: EnvelopeValues): Array<[number, number]> {
  const ar = segmentWidth(e.ar, 0, 31);
  const d1r = segmentWidth(e.d1r, 0, 31);
  // A D2R of 0 holds the level: it is drawn as wide as the slowest falling one.
  const d2r = segmentWidth(Math.max(1, e.d2r), 0, 31) / 2;
  const rr = segmentWidth(e.rr, 1, 15);
  const level1 = Math.min(15, Math.max(0, e.d1l)) / 15;
  const level2 = e.d2r === 0 ? level1 : level1 / 2;
  const xs = [0, ar, ar + d1r, ar + d1r + d2r, ar + d1r + d2r + rr].map((x) => x / ENVELOPE_TOTAL);
  return [[xs[0], 0], [xs[1], 1], [xs[2], level1], [xs[3], level2], [xs[4], 0]];
}

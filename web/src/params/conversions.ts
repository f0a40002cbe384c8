import type { DisplayMeta } from './displayMeta';

export interface Range {
  min: number;
  max: number;
}

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));
const clamp01 = (x: number) => clamp(Number.isFinite(x) ? x : 0, 0, 1);

/** Rounds halves up, as the display rules expect (round(1.5) = 2, round(-0.5) = 0). */
const round = (x: number) => Math.floor(x + 0.5);

export function realFromNormalized(v: number, range: Range, meta?: DisplayMeta): number {
  const { min, max } = range;
  const t = clamp01(v);
  const n = meta?.quantizeSteps ?? 0;
  if (n > 1) return min + round(t * (n - 1));
  switch (meta?.curve) {
    case 'log':
      return min > 0 && max > min ? min * Math.pow(max / min, t) : min + (max - min) * t;
    case 'cube':
      return min + (max - min) * t * t * t;
    case 'square':
      return min + (max - min) * t * t;
    default:
      return min + (max - min) * t;
  }
}

export function normalizedFromReal(x: number, range: Range, meta?: DisplayMeta): number {
  const { min, max } = range;
  if (!(max - min > 0)) return 0;
  const n = meta?.quantizeSteps ?? 0;
  if (n > 1) return clamp(round(x - min), 0, n - 1) / (n - 1);
  const linear = clamp((x - min) / (max - min), 0, 1);
  switch (meta?.curve) {
    case 'log':
      return min > 0 && x > 0 ? clamp(Math.log(x / min) / Math.log(max / min), 0, 1) : linear;
    case 'cube':
      return Math.cbrt(linear);
    case 'square':
      return Math.sqrt(linear);
    default:
      return Number.isNaN(linear) ? 0 : linear;
  }
}

export function effectTypeFromNormalized(v: number): number {
  return clamp(round(clamp01(v) * 15), 0, 15);
}

export function normalizedFromEffectType(type: number): number {
  return clamp(type, 0, 15) / 15;
}

function fixed(x: number, places: number): string {
  const s = x.toFixed(places);
  // "-0" and "-0.0" are shown without the sign.
  return /^-0(\.0+)?$/.test(s) ? s.slice(1) : s;
}

/** The value text of a knob or slider; a unit goes on a second line. */
export function valueText(meta: DisplayMeta | undefined, v: number, x: number): string {
  const d = meta ?? {};
  if (d.enumLabels && d.enumLabels.length > 0) {
    const n = d.enumLabels.length;
    return d.enumLabels[clamp(round(clamp01(v) * (n - 1)), 0, n - 1)];
  }
  if (d.displayOffset !== undefined && d.displayOffset !== 0) {
    const shown = x + d.displayOffset;
    const text = fixed(shown, d.decimals ?? 0);
    return d.bipolar && Number(text) > 0 ? `+${text}` : text;
  }
  if (d.unit === 'Hz' && x >= 1000) {
    return `${fixed(x / 1000, d.decimals ? d.decimals : 1)}k\nHz`;
  }
  const places = Math.abs(x) >= 10000 ? 0 : (d.decimals ?? 2);
  const text = fixed(x, places);
  return d.unit ? `${text}\n${d.unit}` : text;
}

function rangeNumber(x: number): string {
  return Number.isInteger(x) ? String(x) : String(Math.round(x * 100) / 100);
}

/** The range caption of the typed value entry, for example "-3..+3" or "0..99". */
export function rangeCaption(range: Range, meta?: DisplayMeta): string {
  const offset = meta?.displayOffset ?? 0;
  const lo = range.min + offset;
  const hi = range.max + offset;
  const hiText = lo < 0 && hi > 0 ? `+${rangeNumber(hi)}` : rangeNumber(hi);
  const text = `${rangeNumber(lo)}..${hiText}`;
  return meta?.unit ? `${text} ${meta.unit}` : text;
}

/** How far from a half (in steps) a value still counts as the half: the plug-in's own margin. */
const HALF_STEP_TOLERANCE = 5e-5;

/** Whole steps, halves away from zero (the plug-in's rule), a value within the margin of a half taken as the half. */
export function roundHalfAwayFromZero(steps: number): number {
  const r = Math.round(Math.abs(steps) + HALF_STEP_TOLERANCE);
  return steps < 0 ? -r || 0 : r;
}

/**
 * Puts a normalised value on the parameter's grid (`step` real units, or one of n quantise
 * steps), so the page shows what the plug-in plays. Without a grid the value is only clamped.
 * The real value is rounded as the plug-in rounds it: from zero, halves away from zero (counted
 * from the minimum when that lies between steps).
 */
export function snapNormalized(v: number, range: Range, meta?: DisplayMeta): number {
  const t = clamp01(v);
  const span = range.max - range.min;
  const n = meta?.quantizeSteps ?? 0;
  if (n > 1) return roundHalfAwayFromZero(t * (n - 1)) / (n - 1);
  const step = meta?.step;
  if (!step || !(span > 0) || meta?.curve) return t;
  const steps = span / step;
  const first = range.min / step;
  const k = Number.isInteger(first)
    ? roundHalfAwayFromZero((range.min + t * span) / step) - first
    : roundHalfAwayFromZero(t * steps);
  // k / (span / step): an integer parameter lands exactly on k / (max - min).
  return Math.min(1, Math.max(0, k / steps));
}

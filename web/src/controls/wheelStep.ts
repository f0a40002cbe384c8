import type { DisplayMeta } from '../params/displayMeta';
import type { Range } from '../params/conversions';

export const FALLBACK_WHEEL_STEP = 0.02;
export const FALLBACK_WHEEL_FINE_STEP = 0.004;

/** Ctrl, Meta or Shift make every gesture fine. */
export const isFine = (e: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }) => e.ctrlKey || e.metaKey || e.shiftKey;

/** A wheel notch in normalised units: the metadata's real step over the schema range, else 0.02. */
export function wheelStepOf(fine: boolean, range?: Range, meta?: DisplayMeta): number {
  const span = range ? range.max - range.min : 0;
  const step = fine ? meta?.wheelFineStep : meta?.wheelStep;
  if (step !== undefined && span > 0) return step / span;
  return fine ? FALLBACK_WHEEL_FINE_STEP : FALLBACK_WHEEL_STEP;
}

/** The direction of a wheel event: +1 for a notch up (negative delta), -1 down, 0 for none. */
export const wheelDirection = (deltaY: number) => (deltaY < 0 ? 1 : deltaY > 0 ? -1 : 0);

export const clamp01 = (x: number) => Math.min(1, Math.max(0, x));

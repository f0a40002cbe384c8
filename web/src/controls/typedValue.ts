import { normalizedFromReal } from '../params/conversions';
import type { DisplayMeta } from '../params/displayMeta';
import type { Range } from '../params/conversions';

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const KILO = /^([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*[kK]$/;

/** Reads a typed number: a decimal ("-3", "1e3") or a number with "k" ("2k", "2 K"); else null. */
export function parseTypedNumber(text: string): number | null {
  const t = text.trim();
  if (t === '') return null;
  const kilo = KILO.exec(t);
  const x = kilo ? Number(kilo[1]) * 1000 : DECIMAL.test(t) ? Number(t) : NaN;
  return Number.isFinite(x) ? x : null;
}

/** A typed text for a host parameter as a normalised value, or null when it is no number. */
export function typedToNormalized(text: string, range: Range, meta?: DisplayMeta): number | null {
  const x = parseTypedNumber(text);
  if (x === null) return null;
  const real = x - (meta?.displayOffset ?? 0);
  return Math.min(1, Math.max(0, normalizedFromReal(real, range, meta)));
}

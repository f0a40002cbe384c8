// Typed values of the Performance views' step boxes: the texts the boxes show, and numbers.
import { parseTypedNumber } from '../controls/typedValue';

const NOTE_STEPS: Readonly<Record<string, number>> = { C: 0, D: 2, E: 4, F: 5, G: 7, A: 9, B: 11 };

const bare = (text: string) => text.trim().replace(/\s+/g, '').replace(/\u2212/g, '-').toUpperCase().replace(/^\+/, '');

/**
 * The value of min..max whose text reads as typed ("c#3", "+3", "PF02", "3" for "+3"); else, for
 * a number, the value whose shown number lies nearest (so a number beyond the range takes its
 * end); for boxes that show no numbers (names only), a whole number is the value itself.
 */
export function parseStepText(text: string, min: number, max: number, format: (v: number) => string): number | null {
  const typed = bare(text);
  if (typed === '') return null;
  for (let v = min; v <= max; v++) if (bare(format(v)) === typed) return v;
  const n = parseTypedNumber(text.replace(/\u2212/g, '-'));
  if (n === null) return null;
  let best: number | null = null;
  let bestDistance = Infinity;
  for (let v = min; v <= max; v++) {
    const shown = parseTypedNumber(format(v).replace(/\u2212/g, '-'));
    if (shown === null) continue;
    const d = Math.abs(shown - n);
    if (d < bestDistance) {
      best = v;
      bestDistance = d;
    }
  }
  if (best !== null) return best;
  return Number.isInteger(n) ? Math.min(max, Math.max(min, n)) : null;
}

/** A note typed by name ("C3", "c#-1", "Db3": 60 reads C3) or as its number; null when neither. */
export function parseNoteText(text: string): number | null {
  const m = /^([A-G])([#B]?)(-?\d+)$/.exec(text.trim().replace(/\u266F/g, '#').replace(/\u266D/g, 'b').replace(/\s+/g, '').toUpperCase());
  if (m) {
    const accidental = m[2] === '#' ? 1 : m[2] === 'B' ? -1 : 0;
    return (Number(m[3]) + 2) * 12 + NOTE_STEPS[m[1]] + accidental;
  }
  const n = parseTypedNumber(text);
  return n !== null && Number.isInteger(n) ? n : null;
}

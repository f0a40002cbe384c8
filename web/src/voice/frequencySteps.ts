// The lists a frequency display steps through: every distinct ratio, and every distinct fixed
// frequency of a range, sorted, with the coarse and fine values that give each.
import { fixedHzOf, maxFineOf, ratioOf, type FrequencyValues } from './frequency';

export interface FrequencyEntry {
  value: number;
  coarse: number;
  fine: number;
}

let ratios: FrequencyEntry[] | null = null;

/** Ratios equal to two decimals are one entry; a fine of 0 is preferred, else the first found. */
export function ratioList(): readonly FrequencyEntry[] {
  if (ratios) return ratios;
  const byKey = new Map<string, FrequencyEntry>();
  for (let coarse = 0; coarse < 64; coarse++) {
    for (let fine = 0; fine <= maxFineOf(coarse); fine++) {
      const value = ratioOf(coarse, fine);
      const key = value.toFixed(2);
      const kept = byKey.get(key);
      if (!kept || (fine === 0 && kept.fine !== 0)) byKey.set(key, { value, coarse, fine });
    }
  }
  ratios = [...byKey.values()].sort((a, b) => a.value - b.value);
  return ratios;
}

const fixedLists = new Map<number, FrequencyEntry[]>();

/** Equal frequencies keep the smallest fine (the first coarse among equals). */
export function fixedList(range: number): readonly FrequencyEntry[] {
  const known = fixedLists.get(range);
  if (known) return known;
  const byHz = new Map<number, FrequencyEntry>();
  for (let coarse = 0; coarse < 64; coarse += 4) {
    for (let fine = 0; fine < 16; fine++) {
      const value = fixedHzOf(range, coarse, fine);
      const kept = byHz.get(value);
      if (!kept || fine < kept.fine) byHz.set(value, { value, coarse, fine });
    }
  }
  const list = [...byHz.values()].sort((a, b) => a.value - b.value);
  fixedLists.set(range, list);
  return list;
}

export const listFor = (f: FrequencyValues) => (f.fixed ? fixedList(f.range) : ratioList());
export const currentValueOf = (f: FrequencyValues) => (f.fixed ? fixedHzOf(f.range, f.coarse, f.fine) : ratioOf(f.coarse, f.fine));

/** The entry nearest a value; the first of equally near ones. */
export function nearestIndex(list: readonly FrequencyEntry[], value: number): number {
  let best = 0;
  for (let i = 1; i < list.length; i++) if (Math.abs(list[i].value - value) < Math.abs(list[best].value - value)) best = i;
  return best;
}

/** The entry one step (dir +1 or -1) from the current frequency moves to. */
export function stepIndex(f: FrequencyValues, dir: 1 | -1, fine: boolean): number {
  const list = listFor(f);
  const value = currentValueOf(f);
  const current = nearestIndex(list, value);
  const neighbour = Math.min(list.length - 1, Math.max(0, current + dir));
  if (fine) return neighbour;
  let target: number;
  if (f.fixed) {
    target = value + dir * 16 * (list[1].value - list[0].value);
  } else {
    const r = Math.round(value * 100) / 100;
    if (dir > 0) target = r < 1 ? 1 : Math.floor(r) + 1;
    else target = r <= 1 ? 0.5 : Math.ceil(r) - 1;
  }
  const next = nearestIndex(list, target);
  // A target that does not get past the current entry still moves one entry.
  return (next - current) * dir > 0 ? next : neighbour;
}

/**
 * Coarse and fine for an entry. A fixed frequency depends only on coarse / 4, so an entry of the
 * same quarter keeps the current coarse value and its two low bits.
 */
export function entryValues(f: FrequencyValues, entry: FrequencyEntry): { coarse: number; fine: number } {
  const coarse = f.fixed && Math.floor(f.coarse / 4) === Math.floor(entry.coarse / 4) ? f.coarse : entry.coarse;
  return { coarse, fine: entry.fine };
}

/** A typed frequency: "1k", "440hz", "440 Hz", "1.5"; null when it is no number. */
export function parseFrequencyText(text: string): number | null {
  let t = text.trim().replace(/hz$/i, '').trim();
  let scale = 1;
  if (/[kK]$/.test(t)) {
    scale = 1000;
    t = t.slice(0, -1).trim();
  }
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(t)) return null;
  const x = Number(t) * scale;
  return Number.isFinite(x) ? x : null;
}

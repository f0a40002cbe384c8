// What a Performance becomes on the TX81Z: its eight-voice budget, the I slots its voices take,
// and every value the unit cannot hold as the plug-in does.
import { readPart } from '../performance/parts';

const UNIT_VOICES = 8;
export const I_SLOTS = 32;
export const PF_SLOTS = 24;

/** The parts' max notes shared out over the unit's eight voices, in proportion. */
export function noteBudgetAllocation(notes: readonly number[]): number[] {
  const total = notes.reduce((s, n) => s + n, 0);
  if (total <= UNIT_VOICES && notes.every((n) => n <= UNIT_VOICES)) return [...notes];
  const share = notes.map((n) => (n > 0 ? Math.max(1, Math.floor((n * UNIT_VOICES) / total)) : 0));
  const remainder = notes.map((n) => n * UNIT_VOICES - Math.floor((n * UNIT_VOICES) / total) * total);
  const sum = () => share.reduce((s, n) => s + n, 0);
  while (sum() < UNIT_VOICES) {
    let best = -1;
    notes.forEach((n, i) => {
      if (n > 0 && share[i] < n && share[i] < UNIT_VOICES && (best < 0 || remainder[i] > remainder[best])) best = i;
    });
    if (best < 0) break;
    share[best] += 1;
    remainder[best] = -1;
  }
  while (sum() > UNIT_VOICES) {
    let best = -1;
    share.forEach((s, i) => {
      if (s > 1 && (best < 0 || s > share[best])) best = i;
    });
    if (best < 0) break;
    share[best] -= 1;
  }
  return share.map((s) => Math.min(s, UNIT_VOICES));
}

/** The name the unit shows: printable ASCII, spaces dropped from the end until ten characters fit. */
export function hardwareName(source: string, partNumber: number): string {
  let name = [...source].filter((c) => c.charCodeAt(0) >= 32 && c.charCodeAt(0) <= 126).join('').trim();
  while (name.length > 10) {
    const space = name.lastIndexOf(' ');
    if (space < 0) break;
    name = name.slice(0, space) + name.slice(space + 1);
  }
  name = name.slice(0, 10);
  return name === '' ? `INST ${partNumber}` : name;
}

export interface SendRecord {
  part: number;
  slot: number;
  sharedWith: number | null;
  name: string;
  hardwareName: string;
  edited: boolean;
  lfoOwn: boolean;
  lfoSent: number;
  lfoApproximated: boolean;
  pan: number;
  output: number;
  panRounded: boolean;
  receiveChannel: number;
  receiveChannelSent: number;
  receiveChannelChanged: boolean;
  maxNotes: number;
  maxNotesSent: number;
  maxNotesReduced: boolean;
}

export interface SendPreview {
  parts: SendRecord[];
  slotsUsed: number;
  fits: boolean;
}

const OUTPUT_PAN: Record<number, number> = { 1: -100, 2: 100 };

const valuesOf = (raw: Record<string, unknown>) => (Array.isArray(raw.values) ? raw.values : []);
const sameValues = (a: unknown[], b: unknown[]) => a.length === b.length && a.every((v, i) => v === b[i]);

export function performanceSendPreview(rawParts: readonly Record<string, unknown>[], multiTimbral: boolean, firstSlot: number): SendPreview {
  const parts = rawParts.slice(0, 8).map(readPart);
  const budget = noteBudgetAllocation(parts.map((p) => p.maxNotes));
  const records: SendRecord[] = [];
  let nextSlot = firstSlot;
  let withNotes = 0;
  parts.forEach((p, i) => {
    if (!(p.maxNotes > 0)) return;
    withNotes += 1;
    const values = valuesOf(rawParts[i]);
    const twin = records.find((r) => sameValues(valuesOf(rawParts[r.part]), values));
    const slot = twin ? twin.slot : nextSlot++;
    const lfoSent = p.lfoOwn ? Math.min(withNotes, 3) : p.lfoSelect;
    const trimmed = p.sourceName.trim();
    records.push({
      part: i,
      slot,
      sharedWith: twin ? twin.part : null,
      name: trimmed !== '' ? trimmed : `Inst ${i + 1}`,
      hardwareName: hardwareName(p.sourceName, i + 1),
      edited: p.edited,
      lfoOwn: p.lfoOwn,
      lfoSent,
      lfoApproximated: p.lfoOwn && lfoSent === 3,
      pan: p.pan,
      output: p.output,
      panRounded: p.output !== 0 && p.pan !== (OUTPUT_PAN[p.output] ?? 0),
      receiveChannel: p.receiveChannel,
      receiveChannelSent: multiTimbral ? p.receiveChannel : 16,
      receiveChannelChanged: !multiTimbral && p.receiveChannel !== 16,
      maxNotes: p.maxNotes,
      maxNotesSent: budget[i],
      maxNotesReduced: budget[i] !== p.maxNotes,
    });
  });
  const slotsUsed = nextSlot - firstSlot;
  return { parts: records, slotsUsed, fits: firstSlot + slotsUsed <= I_SLOTS };
}

const two = (n: number) => String(n + 1).padStart(2, '0');
export const iSlotText = (slot: number) => `I${two(slot)}`;
export const pfSlotText = (slot: number) => `PF${two(slot)}`;

/** "I05", or "I05–I07" for more than one slot. */
export const slotRangeText = (first: number, count: number) =>
  count > 1 ? `${iSlotText(first)}–${iSlotText(first + count - 1)}` : iSlotText(first);

/** A first slot that leaves too few slots for the Performance's distinct voices cannot be chosen. */
export const startSlotDisabled = (slot: number, slotsUsed: number) => slot + Math.max(1, slotsUsed) > I_SLOTS;

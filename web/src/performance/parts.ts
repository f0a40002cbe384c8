// A part as the Performance views read it: the snapshot's fields with the defaults for those it
// lacks, its voice label and the voice budget of the parts together.
import { voiceNumberText } from './display';

export interface PartView {
  maxNotes: number;
  receiveChannel: number;
  lowNote: number;
  highNote: number;
  detune: number;
  noteShift: number;
  volume: number;
  /** -100..100. */
  pan: number;
  output: number;
  mute: boolean;
  lfoSelect: number;
  lfoOwn: boolean;
  microTune: boolean;
  sourceName: string;
  sourcePath: string;
  voiceNumber: number;
  edited: boolean;
}

const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const flag = (v: unknown, fallback: boolean) => (typeof v === 'boolean' ? v : typeof v === 'number' ? v !== 0 : fallback);
const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** A part snapshot with the defaults; `pan` and `mute` follow `output` when the snapshot has none. */
export function readPart(raw: Record<string, unknown>): PartView {
  const output = num(raw.output, 3);
  return {
    maxNotes: num(raw.maxNotes, 0),
    receiveChannel: num(raw.receiveChannel, 16),
    lowNote: num(raw.lowNote, 0),
    highNote: num(raw.highNote, 127),
    detune: num(raw.detune, 7),
    noteShift: num(raw.noteShift, 24),
    volume: num(raw.volume, 99),
    pan: num(raw.pan, output === 1 ? -100 : output === 2 ? 100 : 0),
    output,
    mute: flag(raw.mute, output === 0),
    lfoSelect: num(raw.lfoSelect, 3),
    lfoOwn: flag(raw.lfoOwn, false),
    microTune: flag(raw.microTune, false),
    sourceName: text(raw.sourceName),
    sourcePath: text(raw.sourcePath),
    voiceNumber: num(raw.voiceNumber, 0),
    edited: raw.edited === true,
  };
}

/** The part's voice: the file's name, or the memory slot with the name, or the slot alone. */
export function partVoiceLabel(p: Pick<PartView, 'sourceName' | 'sourcePath' | 'voiceNumber'>): string {
  if (p.sourceName === '') return voiceNumberText(p.voiceNumber);
  return p.sourcePath !== '' ? p.sourceName : `${voiceNumberText(p.voiceNumber)} ${p.sourceName}`;
}

export const voiceTotal = (parts: readonly Pick<PartView, 'maxNotes'>[]) => parts.reduce((sum, p) => sum + p.maxNotes, 0);

export const isOverCapacity = (total: number, polyphony: number, flagged: boolean) => flagged || total > polyphony;

/**
 * The most voices a part may ask for: what the other parts leave of the polyphony, never less
 * than it has now (an over-capacity part may only be lowered).
 */
export function maxNotesLimit(current: number, total: number, polyphony: number): number {
  return Math.max(current, Math.min(polyphony, polyphony - (total - current)));
}

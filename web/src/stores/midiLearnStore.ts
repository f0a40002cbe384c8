// MIDI learn on the page: what learning shows, and the requests each action sends. The host
// owns the map; its learn state (sent at start-up and after every change) sets this store.
import { create } from 'zustand';
import { hostBridge } from '../bridge/hostBridge';

export interface MidiLearnSnapshot {
  active: boolean;
  selectedParamIdx: number | null;
  /** Learn target → CC 0..127. */
  assignments: Record<number, number>;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/**
 * A learn state from the host, or null when it is not one. A state with a wrong field is
 * ignored whole; within a good one, keys that are no integer and CCs outside 0..127 drop alone.
 */
export function readMidiLearnState(v: unknown): MidiLearnSnapshot | null {
  if (!isObject(v) || typeof v.active !== 'boolean') return null;
  const sel = v.selectedParamIdx;
  if (sel !== null && !isNumber(sel)) return null;
  if (!isObject(v.assignments) || !Object.values(v.assignments).every(isNumber)) return null;
  const assignments: Record<number, number> = {};
  for (const [key, cc] of Object.entries(v.assignments) as Array<[string, number]>) {
    if (/^\d+$/.test(key) && Number.isInteger(cc) && cc >= 0 && cc <= 127) assignments[Number(key)] = cc;
  }
  return { active: v.active, selectedParamIdx: sel, assignments };
}

export interface MidiLearnActionResult {
  op: 'save' | 'load' | 'setDefault';
  status: 'ok' | 'error' | 'cancel';
  message?: string;
  filePath?: string;
}

/** The result of a map file action, or null when it is not one. The page shows nothing for it. */
export function readMidiLearnActionResult(v: unknown): MidiLearnActionResult | null {
  if (!isObject(v)) return null;
  if (!['save', 'load', 'setDefault'].includes(v.op as string) || !['ok', 'error', 'cancel'].includes(v.status as string)) return null;
  if ((v.message !== undefined && typeof v.message !== 'string') || (v.filePath !== undefined && typeof v.filePath !== 'string')) return null;
  return v as unknown as MidiLearnActionResult;
}

export const LEARN_CC_MAX = 127;

export interface MidiLearnState extends MidiLearnSnapshot {
  open(): void;
  close(): void;
  selectTarget(target: number): void;
  assignTarget(target: number, cc: number): void;
  clearTarget(target: number): void;
  clearAll(): void;
  save(): void;
  load(): void;
  setAsDefault(): void;
  applyHostState(s: MidiLearnSnapshot): void;
}

const send = (request: Record<string, unknown>) => hostBridge.sendMidiLearnRequest(request);

export const useMidiLearnStore = create<MidiLearnState>()((set, get) => ({
  active: false,
  selectedParamIdx: null,
  assignments: {},
  open() {
    set({ active: true });
    send({ op: 'setActive', active: true });
  },
  close() {
    set({ active: false, selectedParamIdx: null });
    send({ op: 'setActive', active: false });
  },
  selectTarget(target) {
    const next = get().selectedParamIdx === target ? null : target;
    set({ selectedParamIdx: next });
    send({ op: 'selectTarget', paramIdx: next });
  },
  assignTarget(target, cc) {
    const clamped = Math.min(LEARN_CC_MAX, Math.max(0, Math.round(cc)));
    set({ assignments: { ...get().assignments, [target]: clamped }, selectedParamIdx: null });
    send({ op: 'assign', paramIdx: target, cc: clamped });
  },
  clearTarget(target) {
    send({ op: 'clearTarget', paramIdx: target });
  },
  clearAll: () => send({ op: 'clearAll' }),
  save: () => send({ op: 'save' }),
  load: () => send({ op: 'load' }),
  setAsDefault: () => send({ op: 'setDefault' }),
  applyHostState(s) {
    set({ active: s.active, selectedParamIdx: s.selectedParamIdx, assignments: s.assignments });
  },
}));

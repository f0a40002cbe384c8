// Stores fed by the host: control values (meters and wheels) and MIDI ports.
import { create } from 'zustand';
import { hostBridge } from '../bridge/hostBridge';
import { CtrlTag } from '../bridge/tags';

/** The plug-in's control values by control tag: meters in dB, wheel positions 0..1, host tempo. */
export interface MeterState {
  levels: Readonly<Record<number, number>>;
  updateMeter(tag: number, value: number): void;
}

const KNOWN_TAGS = new Set<number>(Object.values(CtrlTag));

export const useMeterStore = create<MeterState>()((set, get) => ({
  levels: {},
  updateMeter(tag, value) {
    if (!KNOWN_TAGS.has(tag) || typeof value !== 'number' || !Number.isFinite(value)) return;
    if (get().levels[tag] === value) return;
    set({ levels: { ...get().levels, [tag]: value } });
  },
}));

export interface MidiPortList {
  inputs: string[];
  outputs: string[];
  selectedIn: string;
  selectedOut: string;
  openFailed?: { direction: 'in' | 'out'; name: string };
}

const strings = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

export function readMidiPortList(v: unknown): MidiPortList {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) throw new Error('port list is not an object');
  const o = v as Record<string, unknown>;
  const list: MidiPortList = {
    inputs: strings(o.inputs),
    outputs: strings(o.outputs),
    selectedIn: typeof o.selectedIn === 'string' ? o.selectedIn : '',
    selectedOut: typeof o.selectedOut === 'string' ? o.selectedOut : '',
  };
  const f = o.openFailed as Record<string, unknown> | undefined;
  if (f && typeof f === 'object' && (f.direction === 'in' || f.direction === 'out') && typeof f.name === 'string') {
    list.openFailed = { direction: f.direction, name: f.name };
  }
  return list;
}

export interface MidiPortState extends MidiPortList {
  setFromHost(list: MidiPortList): void;
  /** Store the choice at once and ask the plug-in to open it; "" closes the port. */
  selectIn(name: string): void;
  selectOut(name: string): void;
  refresh(): void;
}

export const useMidiPortStore = create<MidiPortState>()((set) => ({
  inputs: [],
  outputs: [],
  selectedIn: '',
  selectedOut: '',
  setFromHost(list) {
    set({ ...list, openFailed: list.openFailed });
  },
  selectIn(name) {
    set({ selectedIn: name });
    hostBridge.selectMidiPort('in', name);
  },
  selectOut(name) {
    set({ selectedOut: name });
    hostBridge.selectMidiPort('out', name);
  },
  refresh() {
    hostBridge.refreshMidiPorts();
  },
}));

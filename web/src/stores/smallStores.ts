// Stores fed by the host whose views come later: meters and MIDI ports.
import { create } from 'zustand';
import { CtrlTag } from '../bridge/tags';

export interface MeterState {
  outL: number;
  outR: number;
  pitchBend: number;
  modWheel: number;
  perfVolume: number;
  hostTempo: number;
  updateMeter(tag: number, value: number): void;
}

const METER_FIELDS: Record<number, keyof Omit<MeterState, 'updateMeter'>> = {
  [CtrlTag.OutMeterL]: 'outL',
  [CtrlTag.OutMeterR]: 'outR',
  [CtrlTag.PitchBend]: 'pitchBend',
  [CtrlTag.ModWheel]: 'modWheel',
  [CtrlTag.PerfVolume]: 'perfVolume',
  [CtrlTag.HostTempo]: 'hostTempo',
};

export const useMeterStore = create<MeterState>()((set) => ({
  outL: -60,
  outR: -60,
  pitchBend: 0.5,
  modWheel: 0,
  perfVolume: 1,
  hostTempo: 0.12,
  updateMeter(tag, value) {
    const field = METER_FIELDS[tag];
    if (field && typeof value === 'number' && Number.isFinite(value)) set({ [field]: value });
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

export const useMidiPortStore = create<MidiPortList & { setFromHost(list: MidiPortList): void }>()((set) => ({
  inputs: [],
  outputs: [],
  selectedIn: '',
  selectedOut: '',
  setFromHost(list) {
    set({ ...list, openFailed: list.openFailed });
  },
}));

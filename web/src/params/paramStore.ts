import { useCallback, useLayoutEffect, useRef, useSyncExternalStore } from 'react';
import { create } from 'zustand';
import { hostBridge } from '../bridge/hostBridge';
import { flushHostCalls } from '../bridge/hostQueue';
import { nativeFrame } from '../controls/frameDraw';
import { normalizedFromReal, realFromNormalized, snapNormalized } from './conversions';
import { displayMetaOf, gridMetaOf } from './displayMeta';

/** One parameter description from the host's schema message. */
export interface ParamSchemaEntry {
  id: number;
  name: string;
  min: number;
  max: number;
  default: number;
  [extra: string]: unknown;
}

export interface ParamState {
  metas: Record<number, ParamSchemaEntry>;
  values: Record<number, number>;
  realValues: Record<number, number>;
  isInitialized: boolean;
  registerParams(list: ParamSchemaEntry[]): void;
  setFromHost(index: number, v: number): void;
  setManyFromHost(map: Record<number, number>): void;
  setRealValueFromHost(index: number, real: number): void;
  setManyRealValuesFromHost(map: Record<number, number>): void;
  setFromUI(index: number, v: number): void;
  beginGesture(index: number): void;
  endGesture(index: number): void;
}

export function realOf(meta: ParamSchemaEntry, index: number, v: number): number {
  return realFromNormalized(v, meta, displayMetaOf(index));
}

export function normalizedOf(meta: ParamSchemaEntry, index: number, real: number): number {
  return normalizedFromReal(real, meta, displayMetaOf(index));
}

/** Checks one schema entry; the host's list is outside input. */
export function isSchemaEntry(e: unknown): e is ParamSchemaEntry {
  if (typeof e !== 'object' || e === null) return false;
  const r = e as Record<string, unknown>;
  return (
    Number.isInteger(r.id) && (r.id as number) >= 0 &&
    [r.min, r.max, r.default].every((x) => typeof x === 'number' && Number.isFinite(x))
  );
}

export const useParamStore = create<ParamState>()((set, get) => {
  const applyValues = (entries: [number, number][]) => {
    const { metas, values, realValues } = get();
    let nextValues: Record<number, number> | null = null;
    let nextReal: Record<number, number> | null = null;
    for (const [index, v] of entries) {
      const meta = metas[index];
      const real = meta ? realOf(meta, index, v) : undefined;
      // Hosts repeat values they sent before: one the store already holds changes nothing, and
      // asks for no frame or render.
      if (values[index] === v && (real === undefined || realValues[index] === real)) continue;
      if (!nextValues) nextValues = { ...values };
      nextValues[index] = v;
      if (real === undefined) continue;
      if (!nextReal) nextReal = { ...realValues };
      nextReal[index] = real;
    }
    if (nextValues) set(nextReal ? { values: nextValues, realValues: nextReal } : { values: nextValues });
  };

  return {
    metas: {},
    values: {},
    realValues: {},
    isInitialized: false,

    registerParams(list) {
      const metas: Record<number, ParamSchemaEntry> = {};
      const values: Record<number, number> = {};
      const realValues: Record<number, number> = {};
      for (const entry of list) {
        if (!isSchemaEntry(entry)) continue;
        const meta = { ...entry, name: typeof entry.name === 'string' ? entry.name : '' };
        metas[meta.id] = meta;
        values[meta.id] = normalizedOf(meta, meta.id, meta.default);
        realValues[meta.id] = meta.default;
      }
      set({ metas, values, realValues, isInitialized: true });
    },

    setFromHost(index, v) {
      fromHost(() => applyValues([[index, v]]));
    },

    setManyFromHost(map) {
      fromHost(() => applyValues(Object.entries(map).map(([k, v]) => [Number(k), v])));
    },

    setRealValueFromHost(index, real) {
      fromHost(() => set({ realValues: { ...get().realValues, [index]: real } }));
    },

    setManyRealValuesFromHost(map) {
      fromHost(() => set({ realValues: { ...get().realValues, ...map } }));
    },

    setFromUI(index, v) {
      // What the host sent before this edit lands first, so it cannot undo the edit later.
      flushHostCalls();
      // The plug-in snaps to the grid too; sending the snapped value keeps page and sound equal.
      const meta = get().metas[index];
      const value = meta ? snapNormalized(v, meta, gridMetaOf(index)) : Math.min(1, Math.max(0, Number.isFinite(v) ? v : 0));
      applyValues([[index, value]]);
      hostBridge.setParamValue(index, value);
    },

    beginGesture(index) {
      hostBridge.beginParamChange(index);
    },

    endGesture(index) {
      hostBridge.endParamChange(index);
    },
  };
});

/** Writes one value as a whole user edit: begin, set, end. */
export function writeWithGesture(index: number, v: number): void {
  const s = useParamStore.getState();
  s.beginGesture(index);
  s.setFromUI(index, v);
  s.endGesture(index);
}

// Controls hear only their own parameters. A host tick carries a score of values, and a control
// subscribed to the whole store ran its selector for every one of them: a few hundred selectors
// per tick for a handful of changed controls. One listener on the store compares the listened
// parameters and calls only theirs.
//
// Values the host pushes are told to the controls once per frame: the plug-in pushes at 50 Hz,
// and on a busy machine several ticks fall into one frame, each a render no one would see. The
// store itself holds every value at once, so a user edit, which is told at once, and anything
// reading the store see the host's latest.
const paramListeners = new Map<number, Set<() => void>>();
let told: ParamState | null = null;
let framePending = false;
let hostPush = false;

function tellChanged(): void {
  framePending = false;
  const s = useParamStore.getState();
  const prev = told;
  told = s;
  if (!prev || (s.values === prev.values && s.realValues === prev.realValues && s.metas === prev.metas)) return;
  for (const [index, listeners] of paramListeners) {
    if (s.values[index] === prev.values[index] && s.realValues[index] === prev.realValues[index] && s.metas[index] === prev.metas[index]) continue;
    for (const listener of [...listeners]) listener();
  }
}

/** Where the store asks for the next frame (a test puts its own). */
export const paramFrames = { request: nativeFrame };

useParamStore.subscribe((_s, prev) => {
  if (told === null) told = prev;
  const frame = hostPush ? paramFrames.request() : null;
  if (!frame) {
    tellChanged();
    return;
  }
  if (framePending) return;
  framePending = true;
  frame(tellChanged);
});

/** Runs a store update from the host's pushes, whose controls hear of it at the next frame. */
function fromHost(update: () => void): void {
  hostPush = true;
  try {
    update();
  } finally {
    hostPush = false;
  }
}

function listenToParams(indices: readonly number[], listener: () => void): () => void {
  for (const index of indices) {
    let set = paramListeners.get(index);
    if (!set) paramListeners.set(index, (set = new Set()));
    set.add(listener);
  }
  return () => {
    for (const index of indices) {
      const set = paramListeners.get(index);
      set?.delete(listener);
      if (set?.size === 0) paramListeners.delete(index);
    }
  };
}

/**
 * What `pick` reads of the store, for a control that shows the given parameters: it renders
 * again only when one of them changed and `pick` gives something new (by `equal`).
 */
export function useParamSlice<T>(indices: number | readonly number[], pick: (s: ParamState) => T, equal: (a: T, b: T) => boolean = Object.is): T {
  const list = typeof indices === 'number' ? [indices] : indices;
  // The same parameters keep the same subscription, though the caller builds a new list each render.
  const key = list.join(',');
  const subscribe = useCallback((listener: () => void) => listenToParams(list, listener), [key]);
  const last = useRef<{ value: T } | null>(null);
  const read = () => {
    const next = pick(useParamStore.getState());
    if (last.current && equal(last.current.value, next)) return last.current.value;
    last.current = { value: next };
    return next;
  };
  return useSyncExternalStore(subscribe, read, read);
}

/**
 * Calls `onChange` when one of the given parameters changes, when the controls hear of it (a host
 * push at the next frame, an edit at once), and renders nothing: for a control that writes a new
 * value straight into its elements.
 */
export function useParamListener(indices: number | readonly number[], onChange: () => void): void {
  const list = typeof indices === 'number' ? [indices] : indices;
  const key = list.join(',');
  const latest = useRef(onChange);
  latest.current = onChange;
  useLayoutEffect(() => listenToParams(list, () => latest.current()), [key]);
}

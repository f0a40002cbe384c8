import { create } from 'zustand';

export interface LibraryEntry {
  name: string;
  path: string;
  isBuiltin?: boolean;
  isFactory?: boolean;
  isExternal?: boolean;
  isReadOnly?: boolean;
  tags?: string[];
}

export const INIT_ENTRY: LibraryEntry = { name: 'Init', path: 'builtin:init', isBuiltin: true };

export interface HostState {
  hasReceivedHostState: boolean;
  presetRoot: string;
  voices: LibraryEntry[];
  performances: LibraryEntry[];
  accessError: boolean;
  performanceGeneration: string;
  performanceActive: boolean;
  performanceParts: Record<string, unknown>[];
  performanceCommon: Record<string, unknown> | null;
  performanceEditableParameters: unknown[];
  performanceName: string;
  performanceDormantName: string;
  performanceDormant: boolean;
  performancePath: string;
  performanceDirty: boolean;
  performanceMultiTimbral: boolean;
  performanceSolo: number;
  polyphony: number;
  performanceOverCapacity: boolean;
  hardwareVmemReceived: boolean;
  hardwarePmemReceived: boolean;
  hardwareBasicChannel: number;
  hardwareOutPort: string;
  hardwareInPort: string;
  hardwareMode: string;
  hardwareMasterTune: number | null;
}

export interface HostStateActions {
  setFromHost(message: unknown): void;
  setEntryTags(kind: 'voice' | 'performance', path: string, tags: string[] | null): void;
}

const initial: HostState = {
  hasReceivedHostState: false,
  presetRoot: '',
  voices: [INIT_ENTRY],
  performances: [],
  accessError: false,
  performanceGeneration: '0',
  performanceActive: false,
  performanceParts: [],
  performanceCommon: null,
  performanceEditableParameters: [],
  performanceName: '',
  performanceDormantName: '',
  performanceDormant: false,
  performancePath: '',
  performanceDirty: false,
  performanceMultiTimbral: true,
  performanceSolo: -1,
  polyphony: 16,
  performanceOverCapacity: false,
  hardwareVmemReceived: false,
  hardwarePmemReceived: false,
  hardwareBasicChannel: 16,
  hardwareOutPort: '',
  hardwareInPort: '',
  hardwareMode: 'unknown',
  hardwareMasterTune: null,
};

const str = (v: unknown, fallback = '') => (typeof v === 'string' ? v : fallback);
const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const isEntry = (e: unknown): e is LibraryEntry =>
  typeof e === 'object' && e !== null && typeof (e as LibraryEntry).path === 'string' && typeof (e as LibraryEntry).name === 'string';
const entries = (v: unknown) => (Array.isArray(v) ? v.filter(isEntry) : []);

/** Equal as parsed JSON: the same primitives, arrays and plain objects, key by key. */
function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameJson(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  for (const k of ka) {
    if (!Object.prototype.hasOwnProperty.call(b, k) || !sameJson((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k])) return false;
  }
  return true;
}

/** The store fields that one PresetLibrary message sets. */
export function hostStateFromMessage(message: unknown): Partial<HostState> {
  if (typeof message !== 'object' || message === null || Array.isArray(message)) {
    throw new Error('PresetLibrary payload is not an object');
  }
  const m = message as Record<string, unknown>;
  const out: Partial<HostState> = {};
  if ('voices' in m) {
    out.presetRoot = str(m.presetRoot);
    out.voices = [...entries(m.voices).filter((e) => e.path !== INIT_ENTRY.path), INIT_ENTRY];
    out.performances = entries(m.performances);
    out.accessError = m.accessError === true;
  }
  const active = m.performanceActive === true;
  out.performanceGeneration = str(m.performanceGeneration, '0');
  out.performanceActive = active;
  out.performanceParts = active && Array.isArray(m.performanceParts) ? (m.performanceParts as Record<string, unknown>[]) : [];
  out.performanceCommon =
    active && typeof m.performanceCommon === 'object' && m.performanceCommon !== null
      ? (m.performanceCommon as Record<string, unknown>)
      : null;
  out.performanceEditableParameters =
    active && Array.isArray(m.performanceEditableParameters) ? m.performanceEditableParameters : [];
  out.performanceSolo = active ? num(m.performanceSolo, -1) : -1;
  out.performanceName = str(m.performanceName).trim();
  out.performanceDormantName = str(m.performanceDormantName).trim();
  out.performanceDormant = !active && m.performanceDormant === true;
  out.performancePath = str(m.performancePath);
  out.performanceDirty = m.performanceDirty === true;
  out.performanceMultiTimbral = typeof m.performanceMultiTimbral === 'boolean' ? m.performanceMultiTimbral : true;
  out.polyphony = num(m.polyphony, 8);
  out.performanceOverCapacity = active && m.performanceOverCapacity === true;
  out.hardwareVmemReceived = m.hardwareVmemReceived === true;
  out.hardwarePmemReceived = m.hardwarePmemReceived === true;
  out.hardwareBasicChannel = num(m.hardwareBasicChannel, 16);
  out.hardwareOutPort = str(m.hardwareOutPort);
  out.hardwareInPort = str(m.hardwareInPort);
  out.hardwareMode = str(m.hardwareMode, 'unknown');
  out.hardwareMasterTune = typeof m.hardwareMasterTune === 'number' ? m.hardwareMasterTune : null;
  out.hasReceivedHostState = true;
  return out;
}

const fileName = (p: string) => p.slice(Math.max(p.lastIndexOf('/'), p.lastIndexOf('\\')) + 1);

/** Favourites follow a moved or renamed file when exactly one listed file has the same file name. */
export function remapFavorites(favorites: readonly string[], library: readonly LibraryEntry[]): string[] {
  const paths = new Set(library.map((e) => e.path));
  const out: string[] = [];
  for (const fav of favorites) {
    let next = fav;
    if (!paths.has(fav)) {
      const same = library.filter((e) => fileName(e.path) === fileName(fav));
      if (same.length === 1) next = same[0].path;
    }
    if (!out.includes(next)) out.push(next);
  }
  return out;
}

export const useHostStateStore = create<HostState & HostStateActions>()((set, get) => ({
  ...initial,
  setFromHost(message) {
    // The plug-in repeats the whole state at every change and at idle; a field equal to the
    // stored one keeps its old object, so views that select it do not render again.
    const next = hostStateFromMessage(message);
    const state = get();
    const changed: Partial<HostState> = {};
    let any = false;
    for (const key of Object.keys(next) as (keyof HostState)[]) {
      if (sameJson(state[key], next[key])) continue;
      (changed as Record<string, unknown>)[key] = next[key];
      any = true;
    }
    if (any) set(changed);
  },
  setEntryTags(kind, path, tags) {
    const key = kind === 'voice' ? 'voices' : 'performances';
    const list = get()[key];
    if (!list.some((e) => e.path === path)) return;
    set({
      [key]: list.map((e) => {
        if (e.path !== path) return e;
        const { tags: _old, ...rest } = e;
        void _old;
        return tags === null ? rest : { ...rest, tags };
      }),
    });
  },
}));

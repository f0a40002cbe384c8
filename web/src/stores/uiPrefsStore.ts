import { create } from 'zustand';
import { hasHostBridge } from '../bridge/channel';
import { hostBridge } from '../bridge/hostBridge';

export type Lang = 'en' | 'ja';
export type KnobMode = 'jump' | 'pickup' | 'scaling';
export type PresetKind = 'voice' | 'performance';

export const LOCAL_PREFS_KEY = 'kelvorin.ui-prefs.dev';
export const RECENTS_LIMIT = 30;

export interface UiPrefs {
  lang: Lang;
  knobMode: KnobMode;
  performanceHardwareOpen: boolean;
  presetMenuPinned: boolean;
  favoriteVoices: string[];
  favoritePerformances: string[];
  recentVoices: string[];
  recentPerformances: string[];
}

export interface UiPrefsState extends UiPrefs {
  setLang(lang: Lang): void;
  setKnobMode(mode: KnobMode): void;
  setPerformanceHardwareOpen(open: boolean): void;
  setPresetMenuPinned(pinned: boolean): void;
  toggleFavorite(kind: PresetKind, path: string): void;
  setFavorites(kind: PresetKind, paths: unknown): void;
  pushRecentPreset(kind: PresetKind, path: string): void;
  hydrateFromHost(text: string): void;
}

/** "ja" when any of the browser's languages begins with "ja", else "en". */
export function detectLang(nav: { languages?: readonly string[]; language?: string } | undefined): Lang {
  const list = [...(nav?.languages ?? []), nav?.language ?? ''];
  return list.some((l) => typeof l === 'string' && l.toLowerCase().startsWith('ja')) ? 'ja' : 'en';
}

export const cleanKnobMode = (m: unknown): KnobMode => (m === 'jump' || m === 'pickup' ? m : 'scaling');

/** Non-empty strings, each once (first wins), cut at the limit. */
export function cleanPathList(list: unknown, limit = Infinity): string[] {
  if (!Array.isArray(list)) return [];
  const out: string[] = [];
  for (const p of list) {
    if (typeof p === 'string' && p !== '' && !out.includes(p)) out.push(p);
    if (out.length >= limit) break;
  }
  return out;
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

function defaults(): UiPrefs {
  return {
    lang: detectLang(typeof navigator === 'undefined' ? undefined : navigator),
    knobMode: 'scaling',
    performanceHardwareOpen: false,
    presetMenuPinned: false,
    favoriteVoices: [],
    favoritePerformances: [],
    recentVoices: [],
    recentPerformances: [],
  };
}

/** Known keys of a parsed preference object, cleaned; unknown or malformed keys are left out. */
export function readPrefs(obj: unknown): Partial<UiPrefs> {
  if (typeof obj !== 'object' || obj === null || Array.isArray(obj)) throw new Error('preferences are not an object');
  const o = obj as Record<string, unknown>;
  const out: Partial<UiPrefs> = {};
  if (o.lang === 'en' || o.lang === 'ja') out.lang = o.lang;
  if ('knobMode' in o) out.knobMode = cleanKnobMode(o.knobMode);
  if (typeof o.performanceHardwareOpen === 'boolean') out.performanceHardwareOpen = o.performanceHardwareOpen;
  if (typeof o.presetMenuPinned === 'boolean') out.presetMenuPinned = o.presetMenuPinned;
  if ('favoriteVoices' in o) out.favoriteVoices = cleanPathList(o.favoriteVoices);
  if ('favoritePerformances' in o) out.favoritePerformances = cleanPathList(o.favoritePerformances);
  if ('recentVoices' in o) out.recentVoices = cleanPathList(o.recentVoices, RECENTS_LIMIT);
  if ('recentPerformances' in o) out.recentPerformances = cleanPathList(o.recentPerformances, RECENTS_LIMIT);
  return out;
}

function initialPrefs(): UiPrefs {
  const base = defaults();
  if (hasHostBridge() || typeof localStorage === 'undefined') return base;
  try {
    const stored = readPrefs(JSON.parse(localStorage.getItem(LOCAL_PREFS_KEY) ?? 'null'));
    return stored.lang ? { ...base, ...stored } : base;
  } catch {
    return base;
  }
}

function prefsOf(s: UiPrefs): UiPrefs {
  return {
    lang: s.lang,
    knobMode: s.knobMode,
    performanceHardwareOpen: s.performanceHardwareOpen,
    presetMenuPinned: s.presetMenuPinned,
    favoriteVoices: s.favoriteVoices,
    favoritePerformances: s.favoritePerformances,
    recentVoices: s.recentVoices,
    recentPerformances: s.recentPerformances,
  };
}

function save(prefs: UiPrefs): void {
  const text = JSON.stringify(prefs);
  if (hasHostBridge()) {
    hostBridge.sendUIPrefs(text);
    return;
  }
  try {
    localStorage.setItem(LOCAL_PREFS_KEY, text);
  } catch {
    // A full or blocked storage only loses the preference.
  }
}

const favKey = (k: PresetKind) => (k === 'voice' ? 'favoriteVoices' : 'favoritePerformances');
const recentKey = (k: PresetKind) => (k === 'voice' ? 'recentVoices' : 'recentPerformances');

export const useUiPrefsStore = create<UiPrefsState>()((set, get) => {
  const update = (patch: Partial<UiPrefs>) => {
    set(patch);
    save(prefsOf(get()));
  };
  return {
    ...initialPrefs(),
    setLang(lang) {
      if (get().lang !== lang) update({ lang });
    },
    setKnobMode(mode) {
      if (get().knobMode !== mode) update({ knobMode: mode });
    },
    setPerformanceHardwareOpen(open) {
      if (get().performanceHardwareOpen !== open) update({ performanceHardwareOpen: open });
    },
    setPresetMenuPinned(pinned) {
      if (get().presetMenuPinned !== pinned) update({ presetMenuPinned: pinned });
    },
    toggleFavorite(kind, path) {
      if (!path) return;
      const list = get()[favKey(kind)];
      update({ [favKey(kind)]: list.includes(path) ? list.filter((p) => p !== path) : [...list, path] });
    },
    setFavorites(kind, paths) {
      const next = cleanPathList(paths);
      if (!sameList(next, get()[favKey(kind)])) update({ [favKey(kind)]: next });
    },
    pushRecentPreset(kind, path) {
      const list = get()[recentKey(kind)];
      if (!path || list[0] === path) return;
      update({ [recentKey(kind)]: [path, ...list.filter((p) => p !== path)].slice(0, RECENTS_LIMIT) });
    },
    hydrateFromHost(text) {
      let incoming: Partial<UiPrefs>;
      try {
        incoming = readPrefs(JSON.parse(text));
      } catch (err) {
        console.error('[uiPrefsStore] failed to parse host prefs JSON', err);
        return;
      }
      const current = get();
      const changed: Partial<UiPrefs> = {};
      for (const [k, v] of Object.entries(incoming) as [keyof UiPrefs, UiPrefs[keyof UiPrefs]][]) {
        const old = current[k];
        const same = Array.isArray(v) ? sameList(v, old as string[]) : v === old;
        if (!same) (changed as Record<string, unknown>)[k] = v;
      }
      if (Object.keys(changed).length > 0) set(changed);
    },
  };
});

// The document says which language it is in, so that a screen reader speaks the names in that
// language's voice and Japanese lines break by Japanese rules.
if (typeof document !== 'undefined') {
  document.documentElement.lang = useUiPrefsStore.getState().lang;
  useUiPrefsStore.subscribe((state, previous) => {
    if (state.lang !== previous.lang) document.documentElement.lang = state.lang;
  });
}

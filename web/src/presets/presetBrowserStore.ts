// The preset browser's state: filters per kind, highlight, tag edit mode, the restore point of
// the audition, and the navigation scope that learned preset-step controllers walk.
// Owned by the page's one script thread; messages go out through the host bridge.
import { create } from 'zustand';
import { hostBridge } from '../bridge/hostBridge';
import { useHostStateStore, type LibraryEntry } from '../stores/hostStateStore';
import { isPatchDirty, usePatchStore, type PatchRef } from '../stores/patchStore';
import { currentKind, currentPresetPath, findEntry, isTaggable } from '../stores/presetDerived';
import { recordRecentNow } from '../stores/recentPresetTracker';
import { useUiPrefsStore, type PresetKind } from '../stores/uiPrefsStore';
import {
  countItems,
  defaultFilter,
  deriveItems,
  filterItems,
  filterSummary,
  isFilterActive,
  sameFilterButQuery,
  sameScope,
  sourceLabelOf,
  sourcesOf,
  type BrowserCounts,
  type PresetBrowserItem,
  type PresetFilter,
} from './browserItems';
import { DebouncedSender } from './debouncedSender';
import { effectiveTags, normalizeTags } from './presetTags';
import type { NavScope } from './presetTree';

export interface RestorePoint {
  kind: PresetKind;
  bank: { patch: PatchRef; loadedPatchParams: Record<string, number> } | null;
  name: string;
  path: string | null;
  dirty: boolean;
}

export interface BrowserFields {
  open: boolean;
  filters: Record<PresetKind, PresetFilter>;
  selectedPath: string | null;
  stickyPath: string | null;
  tagEdit: boolean;
  restorePoint: RestorePoint | null;
  auditioned: boolean;
  navScopes: Record<PresetKind, NavScope | null>;
}

export interface BrowserActions {
  openBrowser(): void;
  closeBrowser(): void;
  confirmAndClose(): void;
  toggleBrowser(): void;
  setFilter(changes: Partial<PresetFilter>, kind?: PresetKind): void;
  resetFilter(kind?: PresetKind): void;
  syncNavScope(kind?: PresetKind): void;
  select(path: string | null): void;
  loadPreset(path: string, kind?: PresetKind): void;
  restore(): void;
  setTagEdit(on: boolean): void;
  toggleTag(path: string, category: string, kind?: PresetKind): void;
  setTags(path: string, tags: readonly string[], kind?: PresetKind): void;
  clearNavScope(kind: PresetKind): void;
}

const initialFields = (): BrowserFields => ({
  open: false,
  filters: { voice: defaultFilter(), performance: defaultFilter() },
  selectedPath: null,
  stickyPath: null,
  tagEdit: false,
  restorePoint: null,
  auditioned: false,
  navScopes: { voice: null, performance: null },
});

const sendAction = (action: Record<string, unknown>) => hostBridge.requestPresetAction(action);

const sendScope = (kind: PresetKind, scope: NavScope | null) => sendAction({ operation: 'setNavScope', kind, paths: scope ? scope.paths : null });

export const scopeSenders: Record<PresetKind, DebouncedSender<NavScope | null>> = {
  voice: new DebouncedSender((s) => sendScope('voice', s)),
  performance: new DebouncedSender((s) => sendScope('performance', s)),
};

// Derived items, memoised on the library list and the language.
const itemCache: Record<PresetKind, { entries: readonly LibraryEntry[] | null; lang: string; items: PresetBrowserItem[] }> = {
  voice: { entries: null, lang: '', items: [] },
  performance: { entries: null, lang: '', items: [] },
};

export function browserItems(kind: PresetKind): PresetBrowserItem[] {
  const host = useHostStateStore.getState();
  const entries = kind === 'voice' ? host.voices : host.performances;
  const lang = useUiPrefsStore.getState().lang;
  const c = itemCache[kind];
  if (c.entries !== entries || c.lang !== lang) Object.assign(c, { entries, lang, items: deriveItems(entries, lang) });
  return c.items;
}

const lists = (kind: PresetKind) => {
  const p = useUiPrefsStore.getState();
  return kind === 'voice'
    ? { favorites: p.favoriteVoices, recents: p.recentVoices }
    : { favorites: p.favoritePerformances, recents: p.recentPerformances };
};

// The result and the counts, memoised on (items, filter, favourites, recents, sticky path).
const resultCache = new Map<PresetKind, { key: unknown[]; results: PresetBrowserItem[]; counts: BrowserCounts | null }>();

function cached(kind: PresetKind, filter: PresetFilter, sticky: string | null) {
  const items = browserItems(kind);
  const ctx = lists(kind);
  const key = [items, filter, ctx.favorites, ctx.recents, sticky];
  const c = resultCache.get(kind);
  if (c && c.key.every((k, i) => k === key[i])) return c;
  const fresh = { key, results: filterItems(items, filter, ctx, sticky), counts: null as BrowserCounts | null };
  resultCache.set(kind, fresh);
  return fresh;
}

/** The items that match the kind's filter (with the sticky item in tag edit mode). */
export function browserResults(kind: PresetKind = currentKind()): PresetBrowserItem[] {
  const s = usePresetBrowserStore.getState();
  return cached(kind, s.filters[kind], s.tagEdit ? s.stickyPath : null).results;
}

export function browserCounts(kind: PresetKind = currentKind()): BrowserCounts {
  const s = usePresetBrowserStore.getState();
  const c = cached(kind, s.filters[kind], s.tagEdit ? s.stickyPath : null);
  if (!c.counts) c.counts = countItems(browserItems(kind), s.filters[kind], lists(kind));
  return c.counts;
}

/** The scope a filter gives: null when it filters nothing, else its summary and the result paths in display order. */
export function scopeOf(kind: PresetKind, filter: PresetFilter): NavScope | null {
  if (!isFilterActive(filter)) return null;
  const items = browserItems(kind);
  const label = filterSummary(filter, (key) => sourceLabelOf(items, key)) ?? '';
  // Through the result cache: the store's next filter is this object, so the view reuses the run.
  return { label, paths: cached(kind, filter, null).results.map((it) => it.path) };
}

/** The restore point of the current sound. */
function currentRestorePoint(): RestorePoint {
  const host = useHostStateStore.getState();
  if (host.performanceActive) {
    return { kind: 'performance', bank: null, name: host.performanceName || 'Performance', path: host.performancePath || null, dirty: host.performanceDirty };
  }
  const { patch, loadedPatchParams } = usePatchStore.getState();
  return { kind: 'voice', bank: { patch, loadedPatchParams }, name: patch.name, path: patch.path, dirty: isPatchDirty() };
}

// An unchanged filter keeps its object: the results and counts are cached on it.
const withoutUntagged = (f: PresetFilter) => (f.untagged ? { ...f, untagged: false } : f);
const clearUntagged = (filters: Record<PresetKind, PresetFilter>) =>
  filters.voice.untagged || filters.performance.untagged ? { voice: withoutUntagged(filters.voice), performance: withoutUntagged(filters.performance) } : filters;

export const usePresetBrowserStore = create<BrowserFields & BrowserActions>()((set, get) => {
  const stickyFor = (path: string | null) => (get().stickyPath === path ? path : null);
  return {
    ...initialFields(),

    openBrowser() {
      if (get().open) return;
      sendAction({ operation: 'captureSnapshot' });
      sendAction({ operation: 'refreshLibrary', includeTags: true });
      const point = currentRestorePoint();
      set({
        open: true,
        filters: clearUntagged(get().filters),
        restorePoint: point,
        selectedPath: point.path,
        stickyPath: null,
        tagEdit: false,
        auditioned: false,
      });
    },

    closeBrowser() {
      if (!get().open) return;
      scopeSenders.voice.flush();
      scopeSenders.performance.flush();
      sendAction({ operation: 'discardSnapshot' });
      set({ open: false, filters: clearUntagged(get().filters), restorePoint: null, auditioned: false, tagEdit: false, stickyPath: null });
    },

    confirmAndClose() {
      if (!get().open) return;
      recordRecentNow(currentKind());
      get().closeBrowser();
    },

    toggleBrowser() {
      if (get().open) get().closeBrowser();
      else get().openBrowser();
    },

    setFilter(changes, kind = currentKind()) {
      const old = get().filters[kind];
      const next: PresetFilter = { ...old, ...changes };
      if (changes.untagged) next.tags = [];
      if (changes.tags) next.tags = normalizeTags(changes.tags);
      if (next.tags.length > 0) next.untagged = false;
      const filters = { ...get().filters, [kind]: next };
      const onlyQuery = sameFilterButQuery(old, next);
      const scope = scopeOf(kind, next);
      const sender = scopeSenders[kind];
      // The scope goes first, so the plug-in's stored browser state never runs ahead of it.
      if (sameScope(scope, get().navScopes[kind])) {
        if (onlyQuery) sender.extend();
        else sender.flush();
        set({ filters });
        return;
      }
      if (onlyQuery) sender.queue(scope);
      else sender.now(scope);
      set({ filters, navScopes: { ...get().navScopes, [kind]: scope } });
    },

    resetFilter(kind = currentKind()) {
      set({ filters: { ...get().filters, [kind]: defaultFilter() } });
      get().syncNavScope(kind);
    },

    syncNavScope(kind = currentKind()) {
      const scope = scopeOf(kind, get().filters[kind]);
      if (sameScope(scope, get().navScopes[kind])) {
        scopeSenders[kind].flush();
        return;
      }
      set({ navScopes: { ...get().navScopes, [kind]: scope } });
      scopeSenders[kind].now(scope);
    },

    select(path) {
      set({ selectedPath: path, stickyPath: stickyFor(path) });
    },

    loadPreset(path, kind = currentKind()) {
      usePatchStore.getState().setLoadingPreset(true);
      get().syncNavScope(kind);
      sendAction({ operation: kind === 'performance' ? 'loadPerformance' : 'loadVoice', path });
      set({ selectedPath: path, stickyPath: stickyFor(path), auditioned: true });
    },

    restore() {
      const point = get().restorePoint;
      if (!point) return;
      usePatchStore.getState().setLoadingPreset(true);
      sendAction({ operation: 'restoreSnapshot' });
      set(point.kind === currentKind() ? { auditioned: false, selectedPath: point.path, stickyPath: null } : { auditioned: false });
    },

    setTagEdit(on) {
      if (on) {
        set({ tagEdit: true });
        return;
      }
      const kind = currentKind();
      set({ tagEdit: false, stickyPath: null, filters: { ...get().filters, [kind]: { ...get().filters[kind], untagged: false } } });
      get().syncNavScope(kind);
    },

    toggleTag(path, category, kind = currentKind()) {
      const entry = findEntry(kind, path);
      if (!isTaggable(entry)) return;
      const tags = effectiveTags(entry).tags;
      get().setTags(path, tags.includes(category) ? tags.filter((t) => t !== category) : [...tags, category], kind);
    },

    setTags(path, tags, kind = currentKind()) {
      if (!isTaggable(findEntry(kind, path))) return;
      const list = normalizeTags(tags);
      useHostStateStore.getState().setEntryTags(kind, path, list);
      sendAction({ operation: 'setTags', kind, path, tags: list });
      set({ selectedPath: path, stickyPath: path });
    },

    clearNavScope(kind) {
      if (get().navScopes[kind] === null) return;
      set({ navScopes: { ...get().navScopes, [kind]: null } });
      scopeSenders[kind].now(null);
    },
  };
});

/** The highlighted path: the selection, or the current preset. */
export const highlightedPath = (s: BrowserFields, kind: PresetKind = currentKind()) => s.selectedPath ?? currentPresetPath(kind);

// A new library is derived in idle time, so that opening the browser finds its items and counts ready.
let warmPending = false;
function warmResults() {
  warmPending = false;
  browserCounts();
  sourcesOf(browserItems(currentKind()));
}
useHostStateStore.subscribe((s, prev) => {
  if ((s.voices === prev.voices && s.performances === prev.performances) || warmPending) return;
  warmPending = true;
  if (typeof requestIdleCallback === 'function') requestIdleCallback(warmResults, { timeout: 2000 });
  else setTimeout(warmResults, 0);
});

// The browser's side of the host: the replies it takes, the stored state it restores, the
// state it keeps the plug-in informed of, and the highlight on a mode switch.
import { replyHandlers, replyValues, type Reply } from '../bridge/replies';
import { hostBridge } from '../bridge/hostBridge';
import { useParamStore } from '../params/paramStore';
import { useHostStateStore } from '../stores/hostStateStore';
import { readPatchRef, usePatchStore } from '../stores/patchStore';
import { currentKind, currentPresetPath } from '../stores/presetDerived';
import type { PresetKind } from '../stores/uiPrefsStore';
import { defaultFilter, type FilterSource, type PresetFilter } from './browserItems';
import { DebouncedSender } from './debouncedSender';
import { scopeSenders, usePresetBrowserStore, type BrowserFields, type RestorePoint } from './presetBrowserStore';
import { normalizeTags } from './presetTags';
import type { NavScope } from './presetTree';

export const QUERY_LIMIT = 200;
const KINDS: PresetKind[] = ['voice', 'performance'];

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export function cleanFilter(v: unknown): PresetFilter {
  if (!isObject(v)) return defaultFilter();
  const tags = normalizeTags(v.tags);
  const s = v.source;
  let source: FilterSource = { kind: 'all' };
  if (isObject(s)) {
    if (s.kind === 'favorites' || s.kind === 'recent') source = { kind: s.kind };
    else if (s.kind === 'source' && typeof s.key === 'string' && s.key !== '') {
      source = { kind: 'source', key: s.key, folder: typeof s.folder === 'string' ? s.folder : null };
    }
  }
  return {
    source,
    query: typeof v.query === 'string' ? v.query.slice(0, QUERY_LIMIT) : '',
    tags,
    untagged: v.untagged === true && tags.length === 0,
  };
}

export function cleanScope(v: unknown): NavScope | null {
  if (!isObject(v) || typeof v.label !== 'string' || !Array.isArray(v.paths)) return null;
  const paths = v.paths.filter((p): p is string => typeof p === 'string');
  return paths.length > 0 ? { label: v.label, paths } : null;
}

function cleanRestorePoint(v: unknown): RestorePoint | null {
  if (!isObject(v) || (v.kind !== 'voice' && v.kind !== 'performance') || typeof v.name !== 'string') return null;
  if (v.path !== null && v.path !== undefined && typeof v.path !== 'string') return null;
  let bank: RestorePoint['bank'] = null;
  if (v.kind === 'voice') {
    if (!isObject(v.bank)) return null;
    try {
      const params: Record<string, number> = {};
      if (isObject(v.bank.loadedPatchParams)) {
        for (const [k, x] of Object.entries(v.bank.loadedPatchParams)) if (typeof x === 'number' && Number.isFinite(x)) params[k] = x;
      }
      bank = { patch: readPatchRef(v.bank.patch), loadedPatchParams: params };
    } catch {
      return null;
    }
  }
  return { kind: v.kind, bank, name: v.name, path: typeof v.path === 'string' ? v.path : null, dirty: v.dirty === true };
}

/** The fields of a stored browser state, each checked on its own; nothing in it can break the browser. */
export function cleanBrowserState(v: unknown): Omit<BrowserFields, 'selectedPath' | 'stickyPath'> {
  const o = isObject(v) ? v : {};
  const open = o.open === true;
  const filters = isObject(o.filters) ? o.filters : {};
  const scopes = isObject(o.navScopes) ? o.navScopes : {};
  return {
    open,
    filters: { voice: cleanFilter(filters.voice), performance: cleanFilter(filters.performance) },
    navScopes: { voice: cleanScope(scopes.voice), performance: cleanScope(scopes.performance) },
    tagEdit: open && o.tagEdit === true,
    auditioned: open && o.auditioned === true,
    restorePoint: open ? cleanRestorePoint(o.restorePoint) : null,
  };
}

let applyingStoredState = false;

export function applyStoredState(state: unknown): void {
  const clean = cleanBrowserState(state);
  applyingStoredState = true;
  try {
    usePresetBrowserStore.setState({ ...clean, selectedPath: currentPresetPath(), stickyPath: null });
  } finally {
    applyingStoredState = false;
  }
  for (const kind of KINDS) scopeSenders[kind].now(clean.navScopes[kind]);
}

/** The browser's replies: the stored state, tag writes and a successful restore. */
export function browserReplyHandler(reply: Reply): boolean {
  switch (reply.operation) {
    case 'browserState':
      applyStoredState(reply.state);
      return true;
    case 'setTags':
      if (reply.status === 'ok') {
        if (typeof reply.path === 'string' && Array.isArray(reply.tags)) {
          const kind = reply.presetKind === 'performance' ? 'performance' : 'voice';
          useHostStateStore.getState().setEntryTags(kind, reply.path, normalizeTags(reply.tags));
        }
        return true;
      }
      if (reply.status === 'error') {
        // The files' own tags win: the list shows what they really carry, the error shows in the dialog.
        hostBridge.requestPresetAction({ operation: 'refreshLibrary', includeTags: true });
        return false;
      }
      return true;
    case 'restoreSnapshot': {
      if (reply.status !== 'ok') return false;
      const values = replyValues(reply.values);
      if (Object.keys(values).length > 0) useParamStore.getState().setManyFromHost(values);
      const point = usePresetBrowserStore.getState().restorePoint;
      if (reply.presetKind !== 'performance' && point?.bank) {
        usePatchStore.setState({ patch: point.bank.patch, loadedPatchParams: point.bank.loadedPatchParams });
      }
      usePatchStore.getState().setLoadingPreset(false);
      return true;
    }
    default:
      return false;
  }
}

type Synced = Pick<BrowserFields, 'open' | 'tagEdit' | 'restorePoint' | 'auditioned' | 'filters' | 'navScopes'>;
const syncedOf = (s: BrowserFields): Synced => ({
  open: s.open,
  filters: s.filters,
  navScopes: s.navScopes,
  tagEdit: s.tagEdit,
  restorePoint: s.restorePoint,
  auditioned: s.auditioned,
});

const onlyQueriesChanged = (a: Record<PresetKind, PresetFilter>, b: Record<PresetKind, PresetFilter>) =>
  KINDS.every((k) => a[k] === b[k] || JSON.stringify({ ...a[k], query: '' }) === JSON.stringify({ ...b[k], query: '' }));

/** Keeps the plug-in's copy of the browser state current: typing waits 300 ms, everything else goes at once. */
export function startBrowserStateSync(): () => void {
  const sender = new DebouncedSender<Synced>((state) => hostBridge.requestPresetAction({ operation: 'setBrowserState', state }));
  const unsubscribe = usePresetBrowserStore.subscribe((s, prev) => {
    if (applyingStoredState) return;
    if (
      s.open === prev.open &&
      s.tagEdit === prev.tagEdit &&
      s.restorePoint === prev.restorePoint &&
      s.auditioned === prev.auditioned &&
      s.filters === prev.filters &&
      s.navScopes === prev.navScopes
    ) {
      return;
    }
    const typing = s.open === prev.open && s.tagEdit === prev.tagEdit && s.restorePoint === prev.restorePoint && s.auditioned === prev.auditioned && onlyQueriesChanged(s.filters, prev.filters);
    if (typing) sender.queue(syncedOf(s));
    else sender.now(syncedOf(s));
  });
  return () => {
    sender.cancel();
    unsubscribe();
  };
}

/** A mode switch while the browser is open highlights the new kind's current preset. */
export function startModeSwitchWatch(): () => void {
  return useHostStateStore.subscribe((s, prev) => {
    if (s.performanceActive === prev.performanceActive || !usePresetBrowserStore.getState().open) return;
    usePresetBrowserStore.setState({ selectedPath: currentPresetPath(currentKind()), stickyPath: null });
  });
}

/** Installs the browser's reply handler and watchers; with a host bridge also the state sync. */
export function startPresetBrowser(withHost: boolean): void {
  replyHandlers.browser = browserReplyHandler;
  startModeSwitchWatch();
  if (withHost) startBrowserStateSync();
}

// A loaded preset enters the recents once the user has stayed with it: after 15 s, or at its
// first edit. Auditioning a preset briefly leaves the recents alone.
import { useParamStore } from '../params/paramStore';
import { useHostStateStore } from './hostStateStore';
import { isPatchDirty, usePatchStore, type PatchRef } from './patchStore';
import { currentPresetPath, findEntry } from './presetDerived';
import { useUiPrefsStore, type PresetKind } from './uiPrefsStore';

export const RECENT_AFTER_MS = 15000;

interface Pending {
  path: string;
  timer: ReturnType<typeof setTimeout>;
  unwatch: () => void;
}

const pending: Record<PresetKind, Pending | null> = { voice: null, performance: null };

const qualifies = (ref: PatchRef | null | undefined): ref is PatchRef & { path: string } =>
  !!ref && typeof ref.path === 'string' && ref.path !== '' && !ref.isBuiltin && !ref.isExternal;

export function cancelRecentTracking(kind: PresetKind): void {
  const p = pending[kind];
  if (!p) return;
  clearTimeout(p.timer);
  p.unwatch();
  pending[kind] = null;
}

function finish(kind: PresetKind, path: string): void {
  cancelRecentTracking(kind);
  if (currentPresetPath(kind) === path) useUiPrefsStore.getState().pushRecentPreset(kind, path);
}

/** The first edit of the loaded preset: a voice value change while it is dirty, or the Performance turning dirty. */
function watchFirstEdit(kind: PresetKind, onEdit: () => void): () => void {
  if (kind === 'voice') {
    return useParamStore.subscribe((s, prev) => {
      if (s.values === prev.values) return;
      if (!useHostStateStore.getState().performanceActive && isPatchDirty()) onEdit();
    });
  }
  return useHostStateStore.subscribe((s, prev) => {
    if (s.performanceDirty && !prev.performanceDirty) onEdit();
  });
}

/** Starts tracking a loaded file; any pending tracking of the kind ends without an entry. */
export function startRecentTracking(kind: PresetKind, ref: PatchRef | null | undefined): void {
  cancelRecentTracking(kind);
  if (!qualifies(ref)) return;
  const path = ref.path;
  const timer = setTimeout(() => finish(kind, path), RECENT_AFTER_MS);
  const unwatch = watchFirstEdit(kind, () => finish(kind, path));
  pending[kind] = { path, timer, unwatch };
}

/** Puts a file, or the current preset of the kind, into the recents at once. */
export function recordRecentNow(kind: PresetKind, ref?: PatchRef | null): void {
  cancelRecentTracking(kind);
  if (ref !== undefined && ref !== null) {
    if (qualifies(ref)) useUiPrefsStore.getState().pushRecentPreset(kind, ref.path);
    return;
  }
  if (kind === 'voice') {
    const patch = usePatchStore.getState().patch;
    if (qualifies(patch)) useUiPrefsStore.getState().pushRecentPreset(kind, patch.path);
    return;
  }
  const path = currentPresetPath('performance');
  const entry = findEntry('performance', path);
  if (path && entry && !entry.isBuiltin) useUiPrefsStore.getState().pushRecentPreset(kind, path);
}

// Values the preset views derive from the host state and the patch.
import { useHostStateStore, type LibraryEntry } from './hostStateStore';
import { usePatchStore } from './patchStore';
import type { PresetKind } from './uiPrefsStore';

export const currentKind = (): PresetKind => (useHostStateStore.getState().performanceActive ? 'performance' : 'voice');

/** The file of the current preset of a kind, or null. */
export function currentPresetPath(kind: PresetKind = currentKind()): string | null {
  if (kind === 'voice') return usePatchStore.getState().patch.path;
  return useHostStateStore.getState().performancePath || null;
}

export const entriesOf = (kind: PresetKind): LibraryEntry[] => {
  const s = useHostStateStore.getState();
  return kind === 'voice' ? s.voices : s.performances;
};

export const findEntry = (kind: PresetKind, path: string | null): LibraryEntry | undefined =>
  path === null ? undefined : entriesOf(kind).find((e) => e.path === path);

/** Tags can be written to an entry that exists and is neither built-in nor read-only. */
export function isTaggable(entry: LibraryEntry | undefined): entry is LibraryEntry {
  return !!entry && !entry.isBuiltin && !entry.isReadOnly;
}

import { create } from 'zustand';
import { hostBridge } from '../bridge/hostBridge';
import { useParamStore } from '../params/paramStore';
import { PATCH_PARAMETER_SET } from '../params/paramTables';

export interface PatchRef {
  name: string;
  path: string | null;
  isBuiltin?: boolean;
  isExternal?: boolean;
  isReadOnly?: boolean;
}

export interface PatchState {
  patch: PatchRef;
  loadedPatchParams: Record<string, number>;
  isLoadingPreset: boolean;
  setLoadingPreset(flag: boolean): void;
  markPatchLoaded(fileRef: PatchRef): void;
  markPatchSaved(fileRef: PatchRef): void;
  restoreFromBankState(text: string): void;
  snapshotBaselineIfEmpty(): void;
}

function currentBaseline(): Record<string, number> {
  const values = useParamStore.getState().values;
  const out: Record<string, number> = {};
  for (const i of PATCH_PARAMETER_SET) if (values[i] !== undefined) out[String(i)] = values[i];
  return out;
}

/** The file reference of a reply or a restored bank state; anything else is refused. */
export function readPatchRef(v: unknown): PatchRef {
  if (typeof v !== 'object' || v === null) throw new Error('patch is not an object');
  const o = v as Record<string, unknown>;
  if (typeof o.name !== 'string') throw new Error('patch has no name');
  const ref: PatchRef = { name: o.name, path: typeof o.path === 'string' ? o.path : null };
  for (const k of ['isBuiltin', 'isExternal', 'isReadOnly'] as const) if (typeof o[k] === 'boolean') ref[k] = o[k] as boolean;
  return ref;
}

let restoring = false;

export const usePatchStore = create<PatchState>()((set, get) => ({
  patch: { name: 'Init', path: null },
  loadedPatchParams: {},
  isLoadingPreset: false,
  setLoadingPreset(flag) {
    if (get().isLoadingPreset !== flag) set({ isLoadingPreset: flag });
  },
  markPatchLoaded(fileRef) {
    set({ patch: readPatchRef(fileRef), loadedPatchParams: currentBaseline() });
  },
  markPatchSaved(fileRef) {
    set({ patch: readPatchRef(fileRef), loadedPatchParams: currentBaseline() });
  },
  restoreFromBankState(text) {
    const parsed = JSON.parse(text) as Record<string, unknown>;
    const patch = readPatchRef(parsed?.patch);
    const params: Record<string, number> = {};
    const raw = parsed.loadedPatchParams;
    if (typeof raw === 'object' && raw !== null) {
      for (const [k, v] of Object.entries(raw)) if (typeof v === 'number' && Number.isFinite(v)) params[k] = v;
    }
    restoring = true;
    try {
      set({ patch, loadedPatchParams: params });
    } finally {
      restoring = false;
    }
  },
  snapshotBaselineIfEmpty() {
    if (Object.keys(get().loadedPatchParams).length === 0) set({ loadedPatchParams: currentBaseline() });
  },
}));

/** The Single voice differs from its loaded or saved state. */
export function isPatchDirty(): boolean {
  const { isLoadingPreset, loadedPatchParams } = usePatchStore.getState();
  if (isLoadingPreset || Object.keys(loadedPatchParams).length === 0) return false;
  const values = useParamStore.getState().values;
  return PATCH_PARAMETER_SET.some((i) => Math.abs((values[i] ?? 0) - (loadedPatchParams[String(i)] ?? 0)) > 1e-6);
}

/**
 * Whether the voice differs from its loaded preset, for views. They follow the answer, not the
 * values: a host pushing values at 50 Hz renders them again only when the mark changes.
 */
export function usePatchDirty(): boolean {
  usePatchStore((s) => s.loadedPatchParams);
  usePatchStore((s) => s.isLoadingPreset);
  return useParamStore(() => isPatchDirty());
}

/** Mirrors the patch and its baseline to the host as BankState, except while a restore applies them. */
export function startBankStateMirror(): () => void {
  return usePatchStore.subscribe((s, prev) => {
    if (restoring) return;
    if (s.patch === prev.patch && s.loadedPatchParams === prev.loadedPatchParams) return;
    hostBridge.sendBankState(JSON.stringify({ patch: s.patch, loadedPatchParams: s.loadedPatchParams }));
  });
}

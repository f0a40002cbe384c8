// What the page does with the host's reply to a preset operation.
import { showDialog } from '../dialog/dialogStore';
import { useParamStore } from '../params/paramStore';
import { readPatchRef, usePatchStore, type PatchRef } from '../stores/patchStore';
import { recordRecentNow, startRecentTracking } from '../stores/recentPresetTracker';
import { t } from '../texts/translate';

export type Reply = Record<string, unknown>;

/** Returns true when it took the reply. */
export type ReplyHandler = (reply: Reply) => boolean;

/** Handlers that views of the preset browser and the TX81Z dialogs install when they exist. */
export const replyHandlers: { browser: ReplyHandler | null; sysex: ReplyHandler | null } = {
  browser: null,
  sysex: null,
};

// Asked before the status steps: these end waits and the bank builder's busy state whatever their status.
const SYSEX_FIRST = new Set(['importFromHardwareComplete', 'exportVoiceBankFile', 'sendPerformanceToHardware', 'requestHardwareDump']);

/** Only keys and values that are finite numbers. */
export function replyValues(values: unknown): Record<number, number> {
  const out: Record<number, number> = {};
  if (typeof values !== 'object' || values === null) return out;
  for (const [k, v] of Object.entries(values)) {
    const index = Number(k);
    if (k.trim() !== '' && Number.isFinite(index) && typeof v === 'number' && Number.isFinite(v)) out[index] = v;
  }
  return out;
}

/** A reply's file reference, or null when it has none or a damaged one. */
function fileRefOf(v: unknown): PatchRef | null {
  try {
    return v === undefined || v === null ? null : readPatchRef(v);
  } catch {
    return null;
  }
}

export function handlePresetActionResult(reply: Reply): void {
  const patch = usePatchStore.getState();
  const clearLoading = () => usePatchStore.getState().setLoadingPreset(false);

  if (replyHandlers.browser?.(reply)) return;
  if (SYSEX_FIRST.has(String(reply.operation)) && replyHandlers.sysex?.(reply)) {
    // A dump read from the unit may carry the values it set.
    if (reply.status === 'ok') {
      const early = replyValues(reply.values);
      if (Object.keys(early).length > 0) useParamStore.getState().setManyFromHost(early);
    }
    clearLoading();
    return;
  }
  if (reply.status === 'cancelled' || reply.status === 'rejected') {
    clearLoading();
    return;
  }
  if (reply.status === 'error') {
    clearLoading();
    const message = () => (typeof reply.message === 'string' && reply.message !== '' ? reply.message : t('presetErrorFallback'));
    void showDialog(() => ({ title: t('presetErrorTitle'), content: message(), primaryButton: { text: t('dialogOk') } }));
    return;
  }
  const values = replyValues(reply.values);
  if (Object.keys(values).length > 0) useParamStore.getState().setManyFromHost(values);
  if (replyHandlers.sysex?.(reply)) {
    clearLoading();
    return;
  }
  const fileRef = fileRefOf(reply.fileRef);
  if (fileRef) {
    switch (reply.operation) {
      case 'saveVoice':
        patch.markPatchSaved(fileRef);
        recordRecentNow('voice', fileRef);
        break;
      case 'loadVoice':
        patch.markPatchLoaded(fileRef);
        startRecentTracking('voice', fileRef);
        break;
      case 'editPartVoiceInSingle':
        patch.markPatchLoaded(fileRef);
        break;
      case 'loadPerformance':
        startRecentTracking('performance', fileRef);
        break;
      case 'savePerformance':
        recordRecentNow('performance', fileRef);
        break;
    }
  }
  clearLoading();
}

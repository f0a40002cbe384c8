// What the preset bar's controls ask of the plug-in, and the rules that enable them.
import { hostBridge } from '../../bridge/hostBridge';
import { usePresetBrowserStore } from '../../presets/presetBrowserStore';
import type { HostState } from '../../stores/hostStateStore';
import { usePatchStore } from '../../stores/patchStore';
import { currentKind } from '../../stores/presetDerived';
import type { PresetKind } from '../../stores/uiPrefsStore';
import { textFor } from '../../texts/translate';
import type { Lang } from '../../stores/uiPrefsStore';

const send = (action: Record<string, unknown>) => hostBridge.requestPresetAction(action);
const loadOperation = (kind: PresetKind) => (kind === 'voice' ? 'loadVoice' : 'loadPerformance');

/** The browser highlights the path when it shows that kind. */
function browserSelect(kind: PresetKind, path: string): void {
  if (currentKind() === kind) usePresetBrowserStore.getState().select(path);
}

/** A choice from the menu ends stepping through the browser's results. */
export function chooseFromMenu(kind: PresetKind, path: string): void {
  usePatchStore.getState().setLoadingPreset(true);
  usePresetBrowserStore.getState().clearNavScope(kind);
  browserSelect(kind, path);
  send({ operation: loadOperation(kind), path });
}

/** Previous / next keep the browser's scope. */
export function stepTo(kind: PresetKind, path: string): void {
  usePatchStore.getState().setLoadingPreset(true);
  browserSelect(kind, path);
  send({ operation: loadOperation(kind), path });
}

export const refreshLibrary = () => send({ operation: 'refreshLibrary' });

export function selectSingle(performanceActive: boolean): void {
  if (performanceActive) send({ operation: 'selectSingle' });
}

export function selectPerformance(performanceActive: boolean): void {
  if (performanceActive) return;
  usePatchStore.getState().setLoadingPreset(true);
  send({ operation: 'selectPerformance' });
}

export const saveVoice = (name: string) => send({ operation: 'saveVoice', defaultName: name });
export const savePerformance = (name: string) => send({ operation: 'savePerformance', defaultName: name });

type PerfFields = Pick<HostState, 'performanceActive' | 'performanceDormant' | 'performanceName' | 'performanceDormantName' | 'performancePath'>;

/** The Performance the bar shows: the active or parked one, or none. */
export function performanceFileRef(s: PerfFields): { name: string; path: string | null } | null {
  if (!s.performanceActive && !s.performanceDormant) return null;
  const name = s.performanceActive ? s.performanceName : s.performanceDormantName;
  return { name: name || 'Performance', path: s.performancePath || null };
}

/** Saving a Performance needs one, and parts that fit the polyphony; the tooltip gives the reason. */
export function performanceSaveState(s: PerfFields & Pick<HostState, 'performanceOverCapacity' | 'polyphony'>, lang: Lang): { disabled: boolean; tooltip: string } {
  if (performanceFileRef(s) === null) return { disabled: true, tooltip: textFor(lang, 'presetSaveAs') };
  if (s.performanceOverCapacity) return { disabled: true, tooltip: textFor(lang, 'presetSavePerformanceOverCapacity', { polyphony: s.polyphony }) };
  return { disabled: false, tooltip: textFor(lang, 'presetSaveAs') };
}

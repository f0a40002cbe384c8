// The Performance editor's requests to the plug-in. Each carries the generation of the snapshot
// current when it is sent, so a value that waited in the throttle is judged against the newest one.
import { hostBridge } from '../bridge/hostBridge';
import { useHostStateStore } from '../stores/hostStateStore';
import { createThrottle } from './throttledSend';

export const perfThrottle = createThrottle();

const generation = () => useHostStateStore.getState().performanceGeneration;
const active = () => useHostStateStore.getState().performanceActive;
const send = (action: Record<string, unknown>) => hostBridge.requestPresetAction(action);

/** Edits go out only while a Performance is active; a pending one that outlives it is dropped. */
export function sendPartEdit(part: number, field: string, value: number, final: boolean): void {
  if (!active()) return;
  perfThrottle.send(`part${part}:${field}`, final, () => {
    if (active()) send({ operation: 'editPerformancePart', generation: generation(), part, field, value });
  });
}

/** A common setting; `index` for the entries of the tables and the effect data. */
export function sendCommonEdit(field: string, value: number, final: boolean, index?: number): void {
  if (!active()) return;
  perfThrottle.send(index === undefined ? `common:${field}` : `common:${field}:${index}`, final, () => {
    if (!active()) return;
    send(
      index === undefined
        ? { operation: 'editPerformanceCommon', generation: generation(), field, value }
        : { operation: 'editPerformanceCommon', generation: generation(), field, index, value },
    );
  });
}

export const loadPartVoice = (part: number, path: string) => active() && send({ operation: 'loadPartVoice', generation: generation(), part, path });

export function capturePartVoice(part: number, sourcePath: string | null): void {
  if (!active()) return;
  send({ operation: 'capturePartVoice', generation: generation(), part, ...(sourcePath ? { sourcePath } : {}) });
}

export const editPartVoiceInSingle = (part: number) => send({ operation: 'editPartVoiceInSingle', part });
export const savePartVoice = (part: number, defaultName: string) => send({ operation: 'savePartVoice', part, defaultName });
export const setPerformanceSolo = (part: number) => active() && send({ operation: 'setPerformanceSolo', part });

/** Table files, built-in tables and transfers to and from the unit. */
export const sendTableAction = (action: Record<string, unknown>) => send(action);

// The window functions through which the plug-in talks to the page, and the dispatch of its tagged messages.
import { showDialog } from '../dialog/dialogStore';
import { useParamStore, type ParamSchemaEntry } from '../params/paramStore';
import { useHostStateStore, remapFavorites } from '../stores/hostStateStore';
import { usePatchStore } from '../stores/patchStore';
import { readMidiPortList, useMeterStore, useMidiPortStore } from '../stores/smallStores';
import { readMidiLearnActionResult, readMidiLearnState, useMidiLearnStore } from '../stores/midiLearnStore';
import { useUiPrefsStore } from '../stores/uiPrefsStore';
import { t } from '../texts/translate';
import { base64ToBytes, base64ToUtf8, decodeParamRealValues } from './codec';
import { completeClipboardRead } from './hostBridge';
import { enqueueHostCall } from './hostQueue';
import { handlePresetActionResult } from './replies';
import { MsgTag } from './tags';

export const BASELINE_DELAY_MS = 50;

// The host sends the stored bank state (201) before the library (204), one script at a time,
// and evaluating the values between the schema and them can take longer than 50 ms. A
// baseline taken before the restore would be mirrored back as the host's bank state and
// replace the user's voice in the project, so the check waits for both the 50 ms after the
// schema and the first library after it; any restore before then suppresses it.
const baseline = { schemaDelayPassed: false, libraryAfterSchema: false, awaiting: false, restored: false };

function checkBaseline(): void {
  if (!baseline.awaiting || !baseline.schemaDelayPassed || !baseline.libraryAfterSchema) return;
  baseline.awaiting = false;
  if (!baseline.restored) usePatchStore.getState().snapshotBaselineIfEmpty();
}

function onBankStateRestore(payload: string): void {
  usePatchStore.getState().restoreFromBankState(base64ToUtf8(payload));
  baseline.restored = true;
}

function isMacAgent(): boolean {
  return typeof navigator !== 'undefined' && /Mac/.test(navigator.userAgent);
}

function parseObject(text: string): Record<string, unknown> {
  const v = JSON.parse(text);
  if (typeof v !== 'object' || v === null || Array.isArray(v)) throw new Error('payload is not a JSON object');
  return v as Record<string, unknown>;
}

function onSchema(payload: string): void {
  const msg = parseObject(base64ToUtf8(payload));
  if (msg.id !== 'params' || !Array.isArray(msg.params)) return;
  useParamStore.getState().registerParams(msg.params as ParamSchemaEntry[]);
  if (baseline.awaiting) return;
  Object.assign(baseline, { awaiting: true, schemaDelayPassed: false, libraryAfterSchema: false });
  setTimeout(() => {
    baseline.schemaDelayPassed = true;
    checkBaseline();
  }, BASELINE_DELAY_MS);
}

// The plug-in repeats its library state at every idle tick (50 Hz), nearly always unchanged. A
// message equal to the last one, while the store still holds what that one left, would change
// nothing: it is not decoded and compared field by field again.
let lastLibrary: { payload: string; state: unknown } | null = null;

function onPresetLibrary(payload: string): void {
  if (lastLibrary?.payload === payload && lastLibrary.state === useHostStateStore.getState()) {
    libraryArrived();
    return;
  }
  lastLibrary = null;
  const msg = parseObject(base64ToUtf8(payload));
  const hadAccessError = useHostStateStore.getState().accessError;
  useHostStateStore.getState().setFromHost(msg);
  lastLibrary = { payload, state: useHostStateStore.getState() };
  const host = libraryArrived();
  if (host.accessError && !hadAccessError) {
    const detail = typeof msg.accessErrorDetail === 'string' && msg.accessErrorDetail !== '' ? `\n\n(${msg.accessErrorDetail})` : '';
    const body = () => `${t('presetLibraryAccessErrorBody', { root: host.presetRoot })}${isMacAgent() ? `\n\n${t('presetLibraryAccessErrorMacSteps')}` : ''}${detail}`;
    void showDialog(() => ({ title: t('presetLibraryAccessErrorTitle'), content: body(), primaryButton: { text: t('dialogOk') } }));
  }
}

// The lists the favourites were last followed against: a repeated library with the same
// favourites would give the same answer, and following them walks every file of the library.
let followed: readonly unknown[] = [];

/** What every library message does once the store holds it: the baseline check and the favourites. */
function libraryArrived() {
  baseline.libraryAfterSchema = baseline.awaiting;
  checkBaseline();
  const host = useHostStateStore.getState();
  const inputs = () => {
    const prefs = useUiPrefsStore.getState();
    return [host.voices, host.performances, prefs.favoriteVoices, prefs.favoritePerformances];
  };
  if (inputs().every((list, i) => list === followed[i])) return host;
  const prefs = useUiPrefsStore.getState();
  if (prefs.favoriteVoices.length > 0) prefs.setFavorites('voice', remapFavorites(prefs.favoriteVoices, host.voices));
  if (prefs.favoritePerformances.length > 0) {
    prefs.setFavorites('performance', remapFavorites(prefs.favoritePerformances, host.performances));
  }
  followed = inputs();
  return host;
}

function onParamRealValue(payload: string): void {
  const records = decodeParamRealValues(base64ToBytes(payload));
  const store = useParamStore.getState();
  if (records.length === 1) store.setRealValueFromHost(records[0].index, records[0].value);
  else if (records.length > 1) store.setManyRealValuesFromHost(Object.fromEntries(records.map((r) => [r.index, r.value])));
}

function onMidiPortList(payload: string): void {
  const list = readMidiPortList(parseObject(base64ToUtf8(payload)));
  useMidiPortStore.getState().setFromHost(list);
  if (list.openFailed && list.openFailed.name !== '') {
    void showDialog(() => ({ title: t('midiPortBusyTitle'), content: t('midiPortOpenFailed'), primaryButton: { text: t('dialogOk') } }));
  }
}

function onMidiLearnState(payload: string): void {
  const state = readMidiLearnState(parseObject(base64ToUtf8(payload)));
  if (state) useMidiLearnStore.getState().applyHostState(state);
}

function onMidiLearnActionResult(payload: string): void {
  if (!readMidiLearnActionResult(parseObject(base64ToUtf8(payload)))) throw new Error('not a learn result');
}

type Branch = [name: string, handle: (payload: string) => void];

const BRANCHES = new Map<number, Branch>([
  [MsgTag.ParamSchema, ['SAMFD param JSON', onSchema]],
  [MsgTag.BankStateRestore, ['BankStateRestore', onBankStateRestore]],
  [MsgTag.PresetLibrary, ['PresetLibrary', onPresetLibrary]],
  [MsgTag.PresetActionResult, ['PresetActionResult', (p) => handlePresetActionResult(parseObject(base64ToUtf8(p)))]],
  [MsgTag.ClipboardReadResult, ['ClipboardReadResult', (p) => completeClipboardRead(base64ToUtf8(p))]],
  [MsgTag.MidiPortList, ['MidiPortList', onMidiPortList]],
  [MsgTag.UIPrefs, ['UIPrefs', (p) => useUiPrefsStore.getState().hydrateFromHost(base64ToUtf8(p))]],
  [MsgTag.MidiLearnState, ['MidiLearnState', onMidiLearnState]],
  [MsgTag.MidiLearnActionResult, ['MidiLearnActionResult', onMidiLearnActionResult]],
  [MsgTag.ParamRealValue, ['ParamRealValue', onParamRealValue]],
]);

/** One tagged message from the host. A malformed payload is logged and changes nothing. */
export function dispatchHostMessage(tag: unknown, _length: unknown, payload: unknown): void {
  const branch = BRANCHES.get(Number(tag));
  if (!branch) return;
  const [name, handle] = branch;
  try {
    handle(typeof payload === 'string' ? payload : String(payload ?? ''));
  } catch (err) {
    console.error(`[main] failed to parse ${name}`, err);
    if (Number(tag) === MsgTag.ClipboardReadResult) completeClipboardRead('');
  }
}

interface ReceiveWindow {
  SPVFD?: (index: number, value: number) => void;
  SCVFD?: (tag: number, value: number) => void;
  SAMFD?: (tag: number, length: number, payload: string) => void;
  SCMFD?: (...args: unknown[]) => void;
  SMMFD?: (...args: unknown[]) => void;
}

export function installReceiveFunctions(w: Window = window): void {
  const rw = w as unknown as ReceiveWindow;
  // Values in a row between two messages are applied together, keeping the last of each index;
  // a message closes the batch, so what the host sent after it lands after it.
  let openBatch: Record<number, number> | null = null;
  rw.SPVFD = (index, value) => {
    if (!Number.isInteger(index) || typeof value !== 'number' || !Number.isFinite(value)) return;
    if (!openBatch) {
      const batch: Record<number, number> = {};
      openBatch = batch;
      enqueueHostCall(() => {
        if (openBatch === batch) openBatch = null;
        useParamStore.getState().setManyFromHost(batch);
      });
    }
    openBatch[index] = value;
  };
  // Meter and wheel values go straight to their store: nothing else orders against them.
  rw.SCVFD = (tag, value) => useMeterStore.getState().updateMeter(tag, value);
  rw.SAMFD = (tag, length, payload) => {
    openBatch = null;
    enqueueHostCall(() => dispatchHostMessage(tag, length, payload));
  };
  rw.SCMFD = () => {};
  rw.SMMFD = () => {};
}

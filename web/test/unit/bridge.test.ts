import { readFileSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hostBridge } from '../../src/bridge/hostBridge';
import { flushHostCalls } from '../../src/bridge/hostQueue';
import { dispatchHostMessage, installReceiveFunctions } from '../../src/bridge/receive';
import { useDialogStore } from '../../src/dialog/dialogStore';
import { useParamStore } from '../../src/params/paramStore';
import { useHostStateStore } from '../../src/stores/hostStateStore';
import { usePatchStore, startBankStateMirror } from '../../src/stores/patchStore';
import { useMeterStore, useMidiPortStore } from '../../src/stores/smallStores';
import { useMidiLearnStore } from '../../src/stores/midiLearnStore';
import { useUiPrefsStore } from '../../src/stores/uiPrefsStore';
import { b64, installMockHost, removeMockHost, taggedTexts, unb64, type Posted } from './mockHost';

interface PageCase {
  name: string;
  call: [string, ...unknown[]];
  message: Posted;
}
interface HostCase {
  name: string;
  tag?: number;
  data?: string;
  records?: [number, number][];
  /** The script the plug-in evaluates in the page. */
  call: string;
}

const load = <T,>(name: string): T => JSON.parse(readFileSync(new URL(`../fixtures/bridge/${name}`, import.meta.url), 'utf8'));
const PAGE_CASES = load<PageCase[]>('page-to-host.json');
const HOST_CASES = load<HostCase[]>('host-to-page.json');
const hostCase = (name: string) => HOST_CASES.find((c) => c.name === name)!;
const deliver = (c: HostCase) => dispatchHostMessage(c.tag, c.data!.length + 1, c.data);

const initialStores = {
  params: useParamStore.getState(),
  host: useHostStateStore.getState(),
  patch: usePatchStore.getState(),
  prefs: useUiPrefsStore.getState(),
};

let posted: Posted[];
beforeEach(() => {
  posted = installMockHost();
  useParamStore.setState(initialStores.params, true);
  useHostStateStore.setState(initialStores.host, true);
  usePatchStore.setState(initialStores.patch, true);
  useUiPrefsStore.setState(initialStores.prefs, true);
  useDialogStore.setState({ open: false, options: null, resolve: null });
});
afterEach(() => {
  removeMockHost();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('messages the page sends', () => {
  it.each(PAGE_CASES.map((c) => [c.name, c] as const))('%s', (_, c) => {
    const [op, ...args] = c.call;
    const result = (hostBridge as unknown as Record<string, (...a: unknown[]) => unknown>)[op](...args);
    if (result instanceof Promise) result.catch(() => {});
    expect(posted).toEqual([c.message]);
  });

  it('sends nothing without a host', () => {
    removeMockHost();
    hostBridge.requestInit();
    hostBridge.setParamValue(1, 0.5);
    expect(posted).toEqual([]);
  });
});

describe('clipboard read through the host', () => {
  it('a second read completes the first with the empty text; the host answers the second', async () => {
    const first = hostBridge.readClipboardViaHost();
    const second = hostBridge.readClipboardViaHost();
    dispatchHostMessage(217, 0, b64('{"format":"kelvorin-eg"}'));
    await expect(first).resolves.toBe('');
    await expect(second).resolves.toBe('{"format":"kelvorin-eg"}');
    expect(taggedTexts(posted, 216)).toEqual(['', '']);
  });

  it('fails after the time-out and drops a late answer', async () => {
    vi.useFakeTimers();
    const read = hostBridge.readClipboardViaHost();
    const failed = expect(read).rejects.toThrow('clipboard read timeout');
    vi.advanceTimersByTime(1500);
    await failed;
    expect(() => dispatchHostMessage(217, 0, b64('late'))).not.toThrow();
  });

  it('an answer that is not UTF-8 completes the read with the empty text', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const read = hostBridge.readClipboardViaHost();
    dispatchHostMessage(217, 0, Buffer.from([0xc3]).toString('base64'));
    await expect(read).resolves.toBe('');
    expect(err).toHaveBeenCalledWith('[main] failed to parse ClipboardReadResult', expect.anything());
  });
});

describe('messages the host sends', () => {
  it('registers the schema, then values arrive converted for display', () => {
    vi.useFakeTimers();
    deliver(hostCase('paramSchema'));
    const s = useParamStore.getState();
    expect(s.isInitialized).toBe(true);
    expect(Object.keys(s.metas).map(Number)).toEqual([6, 100, 104, 159]);
    expect(s.values[100]).toBeCloseTo(0.5);
    expect(s.realValues[104]).toBe(0);
    // 50 ms after the library the current values become the loaded baseline, which is mirrored once.
    const stop = startBankStateMirror();
    vi.advanceTimersByTime(500);
    expect(taggedTexts(posted, 200)).toEqual([]);  // no baseline before the library
    deliver(hostCase('presetLibrary'));
    vi.advanceTimersByTime(50);
    stop();
    expect(taggedTexts(posted, 200)).toHaveLength(1);
    expect(JSON.parse(taggedTexts(posted, 200)[0]).loadedPatchParams).toEqual({ '6': 0.5, '100': 0.5 });
  });

  it('a BankStateRestore before the baseline check keeps the restored baseline and sends nothing back', () => {
    vi.useFakeTimers();
    const stop = startBankStateMirror();
    deliver(hostCase('paramSchema'));
    // The host's initial state goes one script at a time: the restore may come much later than 50 ms.
    vi.advanceTimersByTime(200);
    deliver(hostCase('bankStateRestore'));
    deliver(hostCase('presetLibrary'));
    vi.advanceTimersByTime(50);
    stop();
    expect(usePatchStore.getState().patch.name).toBe('Lately Bass');
    expect(taggedTexts(posted, 200)).toEqual([]);
  });

  it('SPVFD, SCVFD and ParamRealValue: the host real value wins until the next normalised value', () => {
    const w = (globalThis as unknown as { window: Window & { SPVFD(i: number, v: number): void } }).window;
    installReceiveFunctions(w);
    useParamStore.getState().registerParams([{ id: 105, name: 'Master Tune', min: -64, max: 63, default: 0 }]);
    deliver(hostCase('paramRealValueOne'));
    expect(useParamStore.getState().realValues[105]).toBe(-3.5);
    w.SPVFD(105, 1);
    flushHostCalls();
    expect(useParamStore.getState().realValues[105]).toBe(63);
    (w as unknown as { SCVFD(t: number, v: number): void }).SCVFD(1, -12.5);
    (w as unknown as { SCVFD(t: number, v: number): void }).SCVFD(9, 3); // unknown control tag
    expect(useMeterStore.getState().levels).toEqual({ 1: -12.5 });
    expect(() => (w as unknown as { SCMFD(...a: unknown[]): void }).SCMFD(1, 2, 3, 4)).not.toThrow();
    w.SPVFD(300, 0.25); // no schema entry: only the normalised value changes
    flushHostCalls();
    expect(useParamStore.getState().values[300]).toBe(0.25);
    expect(useParamStore.getState().realValues[300]).toBeUndefined();
  });

  it('handles a burst of host scripts in arrival order, one store update per run of values, in a later task', async () => {
    type Rw = Window & { SPVFD(i: number, v: number): void; SAMFD(t: number, l: number, p: string): void };
    const w = (globalThis as unknown as { window: Rw }).window;
    installReceiveFunctions(w);
    useParamStore.getState().registerParams([{ id: 105, name: 'Master Tune', min: -64, max: 63, default: 0 }]);
    const before = useParamStore.getState().values[105];
    const updates = vi.fn();
    const unsub = useParamStore.subscribe(updates);
    const real = hostCase('paramRealValueOne');
    w.SPVFD(105, 0.25);
    w.SPVFD(3, 0.5);
    w.SPVFD(105, 1); // the last value of an index wins
    w.SAMFD(real.tag!, real.data!.length + 1, real.data!); // after the values: its real value -3.5 stands
    w.SPVFD(7, 0.75);
    expect(useParamStore.getState().values[105]).toBe(before); // nothing yet: the queue runs in a later task
    await vi.waitFor(() => expect(updates).toHaveBeenCalledTimes(3));
    unsub();
    const s = useParamStore.getState();
    expect([s.values[105], s.realValues[105], s.values[3], s.values[7]]).toEqual([1, -3.5, 0.5, 0.75]);
  });

  it('a user edit lands after the host values sent before it', () => {
    const w = (globalThis as unknown as { window: Window & { SPVFD(i: number, v: number): void } }).window;
    installReceiveFunctions(w);
    useParamStore.getState().registerParams([{ id: 7, name: 'Output', min: 0, max: 99, default: 0 }]);
    w.SPVFD(7, 0.25);
    useParamStore.getState().setFromUI(7, 0.75);
    flushHostCalls();
    expect(useParamStore.getState().values[7]).toBeCloseTo(0.75, 2);
  });

  it('applies the 320-record block as one update', () => {
    const data = readFileSync(new URL('../fixtures/bridge/param-real-values-320.bin', import.meta.url)).toString('base64');
    const spy = vi.fn();
    const unsub = useParamStore.subscribe(spy);
    dispatchHostMessage(207, data.length + 1, data);
    unsub();
    expect(spy).toHaveBeenCalledTimes(1);
    expect(useParamStore.getState().realValues[319]).toBe(319 * 0.25 - 12);
  });

  it('library, ports, learn state and preferences reach their stores', () => {
    deliver(hostCase('presetLibrary'));
    deliver(hostCase('midiPortList'));
    deliver(hostCase('midiLearnStateNone'));
    deliver(hostCase('uiPrefs'));
    const host = useHostStateStore.getState();
    expect(host.hasReceivedHostState).toBe(true);
    expect(host.voices.map((v) => v.path)).toEqual(['Bass/Lately Bass.klv', 'builtin:init']);
    expect(useMidiPortStore.getState().selectedIn).toBe('TX81Z In');
    expect(useMidiLearnStore.getState()).toMatchObject({ selectedParamIdx: null, assignments: { '12': 74, '10001': 20, '20031': 64 } });
    expect(useUiPrefsStore.getState()).toMatchObject({ lang: 'en', knobMode: 'pickup', favoriteVoices: ['Bass/Lately Bass.klv'] });
    expect(taggedTexts(posted, 205)).toEqual([]); // hydrating never saves back
  });

  it('favourites follow a moved file at a library message, also when the library repeats and only the favourites changed', () => {
    const library = b64(JSON.stringify({ voices: [{ name: 'A', path: 'New/A.klv' }, { name: 'B', path: 'New/B.klv' }], performances: [] }));
    useUiPrefsStore.getState().setFavorites('voice', ['Old/A.klv']);
    dispatchHostMessage(204, 0, library);
    expect(useUiPrefsStore.getState().favoriteVoices).toEqual(['New/A.klv']);
    useUiPrefsStore.getState().setFavorites('voice', ['New/A.klv', 'Old/B.klv']);
    dispatchHostMessage(204, 0, library);
    expect(useUiPrefsStore.getState().favoriteVoices).toEqual(['New/A.klv', 'New/B.klv']);
  });

  it('a load reply applies its values and marks the patch loaded', () => {
    deliver(hostCase('paramSchema'));
    usePatchStore.getState().setLoadingPreset(true);
    deliver(hostCase('presetActionResultLoad'));
    expect(useParamStore.getState().values[100]).toBe(0.75);
    expect(useParamStore.getState().realValues[100]).toBe(36);
    expect(usePatchStore.getState()).toMatchObject({ isLoadingPreset: false, patch: { name: 'Lately Bass' } });
    expect(usePatchStore.getState().loadedPatchParams['100']).toBe(0.75);
  });

  it('an error reply shows its message as given; rejected and cancelled are silent', () => {
    dispatchHostMessage(203, 0, b64('{"operation":"loadVoice","status":"rejected"}'));
    dispatchHostMessage(203, 0, b64('{"operation":"loadVoice","status":"cancelled"}'));
    expect(useDialogStore.getState().open).toBe(false);
    dispatchHostMessage(203, 0, b64('{"operation":"loadVoice","status":"error","message":"<b>bad</b> file"}'));
    expect(useDialogStore.getState().options).toMatchObject({ title: 'Preset error', content: '<b>bad</b> file' });
    dispatchHostMessage(203, 0, b64('{"operation":"saveVoice","status":"error"}'));
    expect(useDialogStore.getState().options?.content).toBe('Preset operation failed.');
  });

  it('reply values keep only finite numbers', () => {
    useParamStore.getState().registerParams([{ id: 1, name: 'a', min: 0, max: 7, default: 0 }]);
    dispatchHostMessage(203, 0, b64('{"operation":"x","status":"ok","values":{"1":0.5,"x":0.2,"2":"0.3","3":null}}'));
    expect(useParamStore.getState().values).toEqual({ 1: 0.5 });
  });

  it('shows the library access error once, with the root filled in', () => {
    const msg = (extra: object) => b64(JSON.stringify({ voices: [], presetRoot: '/r', accessError: true, ...extra }));
    dispatchHostMessage(204, 0, msg({ accessErrorDetail: 'EACCES' }));
    expect(useDialogStore.getState().options).toMatchObject({
      title: 'Preset library unavailable',
      content: 'Kelvorin could not read its preset folder:\n/r\n\n(EACCES)',
    });
    useDialogStore.getState().handleClose(null);
    dispatchHostMessage(204, 0, msg({}));
    expect(useDialogStore.getState().open).toBe(false);
  });

  it('a library message equal to the last is not read again, unless the store changed since', () => {
    const msg = b64(JSON.stringify({ voices: [{ name: 'A', path: 'a.klv', tags: ['x'] }], presetRoot: '/r' }));
    dispatchHostMessage(204, 0, msg);
    const held = useHostStateStore.getState();
    const parse = vi.spyOn(JSON, 'parse');
    dispatchHostMessage(204, 0, msg);
    expect(parse).not.toHaveBeenCalled();
    expect(useHostStateStore.getState()).toBe(held);
    // A tag edit shows at once; the host's repeated state then puts its own tags back.
    useHostStateStore.getState().setEntryTags('voice', 'a.klv', ['y']);
    dispatchHostMessage(204, 0, msg);
    expect(useHostStateStore.getState().voices[0].tags).toEqual(['x']);
  });

  it('a failed port opening shows the busy dialog', () => {
    dispatchHostMessage(208, 0, b64('{"inputs":[],"outputs":[],"selectedIn":"","selectedOut":"","openFailed":{"direction":"out","name":"X"}}'));
    expect(useDialogStore.getState().options?.title).toBe('MIDI Port');
  });

  it.each([
    ['schema', -1, b64('{"id":"params","params":'), 'SAMFD param JSON'],
    ['library', 204, b64('[1,2]'), 'PresetLibrary'],
    ['reply', 203, 'not base64!', 'PresetActionResult'],
    ['bank state', 201, b64('{"patch":42}'), 'BankStateRestore'],
    ['port list', 208, b64('nope'), 'MidiPortList'],
    ['real values', 207, '%%%%', 'ParamRealValue'],
  ])('a malformed %s is logged and changes nothing', (_, tag, data, name) => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const before = [useParamStore.getState(), useHostStateStore.getState(), usePatchStore.getState(), useMidiPortStore.getState()];
    expect(() => dispatchHostMessage(tag, 0, data)).not.toThrow();
    expect(err).toHaveBeenCalledWith(`[main] failed to parse ${name}`, expect.anything());
    expect([useParamStore.getState(), useHostStateStore.getState(), usePatchStore.getState(), useMidiPortStore.getState()]).toEqual(before);
  });

  it('ignores a schema of another id, unknown tags and a payload that is not text', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    dispatchHostMessage(-1, 0, b64('{"id":"other","params":[]}'));
    dispatchHostMessage(999, 0, b64('{}'));
    dispatchHostMessage(204, 0, undefined);
    expect(useParamStore.getState().isInitialized).toBe(false);
    expect(useHostStateStore.getState().hasReceivedHostState).toBe(false);
  });

  it('decodes the fixtures it was given', () => {
    expect(JSON.parse(unb64(hostCase('paramSchema').data)).params).toHaveLength(4);
  });

  it('each tagged fixture carries the exact call: the count is 4 x ceil(size / 3) + 1, or 0 when empty', () => {
    for (const c of HOST_CASES.filter((h) => h.tag !== undefined)) {
      const size = Buffer.from(c.data!, 'base64').length;
      const count = size === 0 ? 0 : 4 * Math.ceil(size / 3) + 1;
      expect(c.call, c.name).toBe(`SAMFD(${c.tag}, ${count}, '${c.data}')`);
    }
    expect(hostCase('clipboardText').call).toBe("SAMFD(217, 9, 'Y29weQ==')"); // four bytes
    expect(hostCase('clipboardEmpty').call).toBe("SAMFD(217, 0, '')");
  });
});

describe('reply with a damaged file reference', () => {
  it('applies the values, clears the loading flag and leaves the patch', () => {
    installMockHost();
    useParamStore.getState().registerParams([{ id: 1, name: 'a', min: 0, max: 7, default: 0 }]);
    usePatchStore.getState().setLoadingPreset(true);
    dispatchHostMessage(203, 0, b64('{"operation":"loadVoice","status":"ok","fileRef":{"path":7},"values":{"1":1}}'));
    expect(useParamStore.getState().values[1]).toBe(1);
    expect(usePatchStore.getState()).toMatchObject({ isLoadingPreset: false, patch: { name: 'Init', path: null } });
  });
});

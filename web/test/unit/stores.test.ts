import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { hostStateFromMessage, remapFavorites, useHostStateStore } from '../../src/stores/hostStateStore';
import { isPatchDirty, startBankStateMirror, usePatchStore } from '../../src/stores/patchStore';
import { useParamStore } from '../../src/params/paramStore';
import { useUiPrefsStore, cleanPathList } from '../../src/stores/uiPrefsStore';
import { installMockHost, removeMockHost, taggedTexts, type Posted } from './mockHost';

describe('host state from a library message', () => {
  it('a message without voices keeps the lists and the access error but updates the Performance fields', () => {
    const store = useHostStateStore.getState();
    store.setFromHost({ presetRoot: '/r', voices: [{ name: 'A', path: 'a.klv' }], accessError: true });
    store.setFromHost({ performanceActive: true, performanceName: '  Strings  ', performanceParts: [{ maxNotes: 2 }], polyphony: 24 });
    expect(useHostStateStore.getState()).toMatchObject({
      presetRoot: '/r', accessError: true, performanceActive: true, performanceName: 'Strings', polyphony: 24, performanceParts: [{ maxNotes: 2 }],
    });
    expect(useHostStateStore.getState().voices.map((v) => v.path)).toEqual(['a.klv', 'builtin:init']);
  });

  it.each([
    ['Init listed by the host ends the list once', { voices: [{ name: 'Init', path: 'builtin:init' }, { name: 'B', path: 'b.klv' }] }, { voices: ['b.klv', 'builtin:init'] }],
    ['missing polyphony reads as 8', {}, { polyphony: 8 }],
    ['Performance details are dropped in Single mode', { performanceParts: [{}], performanceSolo: 3, performanceDormant: true }, { performanceParts: [], performanceSolo: -1, performanceDormant: true }],
    ['over capacity only while active', { performanceOverCapacity: true }, { performanceOverCapacity: false }],
    ['malformed entries are left out', { voices: [{ name: 'X' }, 3, { name: 'Y', path: 'y' }] }, { voices: ['y', 'builtin:init'] }],
  ])('%s', (_, message, expected) => {
    const out = hostStateFromMessage(message);
    const shown = { ...out, voices: out.voices?.map((v) => v.path) };
    expect(shown).toMatchObject(expected);
  });

  it('a repeated message keeps the stored objects; a changed field is replaced', () => {
    const store = useHostStateStore.getState();
    const message = { performanceActive: true, performanceParts: [{ maxNotes: 2, name: 'A' }], performanceCommon: { volume: 99 }, voices: [{ name: 'A', path: 'a.klv' }] };
    store.setFromHost(message);
    const before = useHostStateStore.getState();
    let renders = 0;
    const unsubscribe = useHostStateStore.subscribe(() => renders++);
    store.setFromHost(JSON.parse(JSON.stringify(message)));
    expect(renders).toBe(0);
    store.setFromHost({ ...message, performanceParts: [{ maxNotes: 3, name: 'A' }] });
    unsubscribe();
    const after = useHostStateStore.getState();
    expect(renders).toBe(1);
    expect(after.performanceParts).toEqual([{ maxNotes: 3, name: 'A' }]);
    expect(after.performanceCommon).toBe(before.performanceCommon);
    expect(after.voices).toBe(before.voices);
  });

  it('refuses a message that is not an object', () => {
    expect(() => hostStateFromMessage([1])).toThrow();
    expect(() => hostStateFromMessage(null)).toThrow();
  });

  it('favourites follow a moved file only when one file has its name', () => {
    const lib = [{ name: 'a', path: 'New/A.klv' }, { name: 'b', path: 'X/B.klv' }, { name: 'b', path: 'Y/B.klv' }];
    expect(remapFavorites(['Old/A.klv', 'Old/B.klv', 'New/A.klv'], lib)).toEqual(['New/A.klv', 'Old/B.klv']);
  });
});

describe('patch store', () => {
  let posted: Posted[];
  beforeEach(() => {
    posted = installMockHost();
    useParamStore.getState().registerParams([{ id: 7, name: 'out', min: 0, max: 99, default: 99 }]);
    usePatchStore.setState({ patch: { name: 'Init', path: null }, loadedPatchParams: {}, isLoadingPreset: false });
  });
  afterEach(removeMockHost);

  it('a new baseline is mirrored once; value edits alone send nothing; a value within 1e-6 is clean', () => {
    const stop = startBankStateMirror();
    usePatchStore.getState().snapshotBaselineIfEmpty();
    usePatchStore.getState().snapshotBaselineIfEmpty();
    expect(taggedTexts(posted, 200)).toEqual(['{"patch":{"name":"Init","path":null},"loadedPatchParams":{"7":1}}']);
    useParamStore.getState().setFromHost(7, 0.5);
    expect(isPatchDirty()).toBe(true);
    useParamStore.getState().setFromHost(7, 1 - 5e-7);
    expect(isPatchDirty()).toBe(false);
    expect(taggedTexts(posted, 200)).toHaveLength(1);
    stop();
  });

  it('a restored bank state is not echoed and a damaged one changes nothing', () => {
    const stop = startBankStateMirror();
    usePatchStore.getState().restoreFromBankState('{"patch":{"name":"Pad","path":"Pads/Pad.klv"},"loadedPatchParams":{"7":0.25,"8":"x"}}');
    expect(usePatchStore.getState().loadedPatchParams).toEqual({ '7': 0.25 });
    expect(() => usePatchStore.getState().restoreFromBankState('{"patch":null}')).toThrow();
    expect(usePatchStore.getState().patch.name).toBe('Pad');
    expect(taggedTexts(posted, 200)).toEqual([]);
    stop();
  });
});

describe('preferences', () => {
  let posted: Posted[];
  beforeEach(() => {
    posted = installMockHost();
    useUiPrefsStore.setState({ lang: 'en', recentVoices: [], favoriteVoices: [] });
  });
  afterEach(removeMockHost);

  it('every change saves the whole object to the host; no change sends nothing', () => {
    const prefs = useUiPrefsStore.getState();
    prefs.setLang('en');
    prefs.setLang('ja');
    prefs.pushRecentPreset('voice', 'a.klv');
    prefs.pushRecentPreset('voice', 'a.klv');
    const sent = taggedTexts(posted, 205).map((t) => JSON.parse(t));
    expect(sent).toHaveLength(2);
    expect(Object.keys(sent[1])).toEqual([
      'lang', 'knobMode', 'performanceHardwareOpen', 'presetMenuPinned', 'favoriteVoices', 'favoritePerformances', 'recentVoices', 'recentPerformances',
    ]);
    expect(sent[1]).toMatchObject({ lang: 'ja', recentVoices: ['a.klv'] });
  });

  it('lists are cleaned: strings only, each once, cut at the limit', () => {
    expect(cleanPathList(['a', '', 3, 'b', 'a', null, 'c'], 2)).toEqual(['a', 'b']);
    expect(cleanPathList('nope')).toEqual([]);
  });
});

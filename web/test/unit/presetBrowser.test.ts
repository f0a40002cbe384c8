import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { countItems, defaultFilter, deriveItem, deriveItems, filterItems, filterSummary, sameScope, sourceOf, type PresetFilter } from '../../src/presets/browserItems';
import { effectiveTags, normalizeTags } from '../../src/presets/presetTags';
import { browserCounts, browserResults, usePresetBrowserStore } from '../../src/presets/presetBrowserStore';
import { browserReplyHandler, cleanBrowserState, startBrowserStateSync } from '../../src/presets/browserSync';
import { handlePresetActionResult, replyHandlers } from '../../src/bridge/replies';
import { useHostStateStore, INIT_ENTRY, type LibraryEntry } from '../../src/stores/hostStateStore';
import { usePatchStore, startBankStateMirror } from '../../src/stores/patchStore';
import { useParamStore } from '../../src/params/paramStore';
import { useUiPrefsStore } from '../../src/stores/uiPrefsStore';
import { installMockHost, removeMockHost, taggedTexts, type Posted } from './mockHost';

const PRESET_ACTION = 202;

const LIB: LibraryEntry[] = [
  { name: 'Lately Bass', path: 'Bass/Lately Bass.klv', isFactory: true },
  { name: 'BAS_Warm', path: 'Misc/BAS_Warm.klv', isFactory: true },
  { name: 'Warm Pad', path: '- Amy/Pads/Warm Pad.klv', isFactory: true },
  { name: 'LD Solo', path: '- Amy/LD Solo.klv', isFactory: true },
  { name: 'Émile', path: 'User/Émile.klv' },
  { name: 'empty', path: 'Bass/empty.klv', tags: [] },
  { name: 'Brassy', path: 'mine.klv', tags: ['Lead', 'Brass & Poly', 'Bogus', 'Lead'] },
  INIT_ENTRY,
];

describe('tags', () => {
  it.each([
    ['meta wins over folder and prefix', { name: 'LD x', path: 'Bass/LD x.klv', tags: ['Lead'] }, ['Lead'], 'meta'],
    ['an empty tags array is untagged, even in a Bass folder', { name: 'x', path: 'Bass/x.klv', tags: [] }, [], 'meta'],
    ['the deepest alias folder counts, "- " removed', { name: 'x', path: 'Keys/- Bass/x.klv' }, ['Bass'], 'folder'],
    ['folder before prefix', { name: 'LD x', path: 'Pads/LD x.klv' }, ['Pad & Strings'], 'folder'],
    ['prefix BAS_', { name: 'BAS_Deep', path: 'a.klv' }, ['Bass'], 'prefix'],
    ['prefix "bs " in lower case', { name: 'bs deep', path: 'a.klv' }, ['Bass'], 'prefix'],
    ['prefix "LD "', { name: 'LD Saw', path: 'a.klv' }, ['Lead'], 'prefix'],
    ['"BASS " is not a prefix', { name: 'BASS deep', path: 'a.klv' }, [], 'none'],
    ['"BA-" is not a prefix', { name: 'BA-deep', path: 'a.klv' }, [], 'none'],
    ['a built-in entry has no tags', { name: 'BAS_x', path: 'Bass/b', isBuiltin: true, tags: ['Lead'] }, [], 'none'],
  ])('%s', (_, entry, tags, origin) => {
    expect(effectiveTags(entry as LibraryEntry)).toEqual({ tags, origin });
  });

  it('normalisation keeps category order, drops unknown names and repeats', () => {
    expect(normalizeTags(['Woodwinds', 'Bass', 'nope', 'Bass', 3, 'Lead'])).toEqual(['Bass', 'Lead', 'Woodwinds']);
  });
});

describe('sources and items', () => {
  it.each([
    ['built-in is Factory', INIT_ENTRY, 'factory', 'Factory'],
    ['no isFactory is User', { name: 'x', path: '- Amy/x.klv' }, 'user', 'User'],
    ['a factory file under "- Artist" is that artist', { name: 'x', path: '- Artist/Sub/x.klv', isFactory: true }, 'artist:- Artist', 'Artist'],
    ['any other factory file is Factory', { name: 'x', path: 'Bass/x.klv', isFactory: true }, 'factory', 'Factory'],
  ])('%s', (_, entry, key, label) => {
    expect(sourceOf(entry as LibraryEntry)).toMatchObject({ key, label });
  });

  it('an artist item has its folder relative to the artist root, and a haystack of name, folders, source and tags', () => {
    const item = deriveItem({ name: 'Warm Pad', path: '- Amy/- Pads/Warm Pad.klv', isFactory: true });
    expect(item).toMatchObject({ folder: '- Pads', prefix: '', rest: 'Warm Pad', tags: ['Pad & Strings'] });
    expect(item.haystack).toBe('warm pad pads amy pad & strings');
    expect(deriveItem({ name: 'LD Solo', path: 'a.klv' })).toMatchObject({ prefix: 'LD ', rest: 'Solo' });
  });

  it('order: Factory (built-in last), artists by label, User; names case- and accent-blind, then paths', () => {
    const extra = [...LIB, { name: 'x', path: '- Zed/x.klv', isFactory: true }, { name: 'EMILE', path: 'A/EMILE.klv' }];
    expect(deriveItems(extra).map((i) => i.path)).toEqual([
      'Misc/BAS_Warm.klv', 'Bass/Lately Bass.klv', 'builtin:init',
      '- Amy/LD Solo.klv', '- Amy/Pads/Warm Pad.klv', '- Zed/x.klv',
      'mine.klv', 'A/EMILE.klv', 'User/Émile.klv', 'Bass/empty.klv',
    ]);
  });
});

describe('matching and counts', () => {
  const items = deriveItems(LIB);
  const ctx = { favorites: ['mine.klv', 'Bass/Lately Bass.klv'], recents: ['Bass/empty.klv', 'User/Émile.klv', 'Misc/BAS_Warm.klv'] };
  const f = (changes: Partial<PresetFilter>): PresetFilter => ({ ...defaultFilter(), ...changes });
  const paths = (filter: PresetFilter, sticky: string | null = null) => filterItems(items, filter, ctx, sticky).map((i) => i.path);

  it.each([
    ['favourites', f({ source: { kind: 'favorites' } }), ['Bass/Lately Bass.klv', 'mine.klv']],
    ['recents in the recents order', f({ source: { kind: 'recent' } }), ['Bass/empty.klv', 'User/Émile.klv', 'Misc/BAS_Warm.klv']],
    ['a source', f({ source: { kind: 'source', key: 'artist:- Amy', folder: null } }), ['- Amy/LD Solo.klv', '- Amy/Pads/Warm Pad.klv']],
    ['a folder prefix', f({ source: { kind: 'source', key: 'user', folder: 'Bass' } }), ['Bass/empty.klv']],
    ['untagged excludes built-in entries', f({ untagged: true }), ['User/Émile.klv', 'Bass/empty.klv']],
    ['any of the tags', f({ tags: ['Bass', 'Lead'] }), ['Misc/BAS_Warm.klv', 'Bass/Lately Bass.klv', '- Amy/LD Solo.klv', 'mine.klv']],
    ['every word must match', f({ query: 'bass  warm' }), ['Misc/BAS_Warm.klv']],
    ['words match folders and sources', f({ query: 'AMY pads' }), ['- Amy/Pads/Warm Pad.klv']],
  ])('%s', (_, filter, expected) => {
    expect(paths(filter)).toEqual(expected);
  });

  it('a sticky item stays in the result', () => {
    expect(paths(f({ tags: ['Woodwinds'] }), 'mine.klv')).toEqual(['mine.klv']);
  });

  it('counts every button as its own filter would, on the worked library', () => {
    expect(countItems(items, defaultFilter(), ctx)).toEqual({
      all: 8,
      favorites: 2,
      recent: 3,
      sources: {
        factory: 3, 'factory|Bass': 1, 'factory|Misc': 1,
        'artist:- Amy': 2, 'artist:- Amy|Pads': 1,
        user: 3, 'user|User': 1, 'user|Bass': 1,
      },
      tags: { Bass: 2, 'Bowed String': 0, 'Brass & Poly': 1, Keyboard: 0, Lead: 2, 'Mallet & Bell': 0, 'Pad & Strings': 1, 'Plucked String': 0, 'SE & Percussions': 0, 'Seq & Arp': 0, Woodwinds: 0 },
      untagged: 2,
    });
    // With the factory source and the Bass tag: tag counts keep the source, source counts keep the tag.
    const c = countItems(items, f({ source: { kind: 'source', key: 'factory', folder: null }, tags: ['Bass'], query: 'LATELY' }), ctx);
    expect(c.tags).toMatchObject({ Bass: 1, Lead: 0, 'Pad & Strings': 0 });
    expect(c.sources).toEqual({ factory: 1, 'factory|Bass': 1 });
    expect([c.all, c.favorites, c.recent, c.untagged]).toEqual([1, 1, 0, 0]);
    const u = countItems(items, f({ source: { kind: 'source', key: 'user', folder: null }, tags: ['Lead'] }), ctx);
    expect([u.untagged, u.tags.Lead, u.tags.Bass, u.all, u.sources.user, u.sources['artist:- Amy']]).toEqual([2, 1, 0, 2, 1, 1]);
  });

  it.each([
    [f({ source: { kind: 'favorites' }, tags: ['Bass', 'Lead'], query: ' warm ' }), '★ · Bass / Lead · “warm”'],
    [f({ source: { kind: 'source', key: 'factory', folder: null } }), 'Factory'],
    [f({ source: { kind: 'source', key: 'artist:- Amy', folder: 'Sub/- Pads' } }), 'Pads'],
    [f({ source: { kind: 'recent' }, untagged: true }), 'Recent · Untagged'],
    [f({ query: '   ' }), null],
  ])('summary %#', (filter, expected) => {
    expect(filterSummary(filter, (k) => (k === 'factory' ? 'Factory' : k))).toBe(expected);
  });

  it('scope equality', () => {
    expect(sameScope(null, null)).toBe(true);
    expect(sameScope({ label: 'a', paths: ['x', 'y'] }, { label: 'a', paths: ['x', 'y'] })).toBe(true);
    expect(sameScope({ label: 'a', paths: ['x', 'y'] }, { label: 'a', paths: ['y', 'x'] })).toBe(false);
    expect(sameScope({ label: 'a', paths: [] }, null)).toBe(false);
  });
});

describe('browser store', () => {
  let posted: Posted[];
  const sent = () => taggedTexts(posted, PRESET_ACTION).map((t) => JSON.parse(t));
  const store = () => usePresetBrowserStore.getState();
  let stops: (() => void)[] = [];

  beforeEach(() => {
    vi.useFakeTimers();
    posted = installMockHost();
    useParamStore.getState().registerParams([{ id: 7, name: 'out', min: 0, max: 99, default: 99 }]);
    useHostStateStore.setState({ voices: [...LIB], performances: [{ name: 'P', path: 'P.kpf' }], performanceActive: false, performancePath: '', performanceName: '', performanceDirty: false });
    usePatchStore.setState({ patch: { name: 'Lately Bass', path: 'Bass/Lately Bass.klv' }, loadedPatchParams: { '7': 1 }, isLoadingPreset: false });
    useUiPrefsStore.setState({ lang: 'en', recentVoices: [], favoriteVoices: [] });
    usePresetBrowserStore.setState({
      open: false, filters: { voice: defaultFilter(), performance: defaultFilter() }, selectedPath: null, stickyPath: null,
      tagEdit: false, restorePoint: null, auditioned: false, navScopes: { voice: null, performance: null },
    });
    replyHandlers.browser = browserReplyHandler;
    stops = [];
  });
  afterEach(() => {
    stops.forEach((s) => s());
    vi.useRealTimers();
    removeMockHost();
  });

  it('open captures and refreshes with tags and takes the voice restore point; close sends the pending scope, then discards', () => {
    useParamStore.getState().setFromHost(7, 0.5);
    store().openBrowser();
    store().openBrowser();
    expect(sent()).toEqual([{ operation: 'captureSnapshot' }, { operation: 'refreshLibrary', includeTags: true }]);
    expect(store().restorePoint).toEqual({
      kind: 'voice', bank: { patch: usePatchStore.getState().patch, loadedPatchParams: { '7': 1 } }, name: 'Lately Bass', path: 'Bass/Lately Bass.klv', dirty: true,
    });
    expect(store().selectedPath).toBe('Bass/Lately Bass.klv');
    store().setFilter({ query: 'warm' });
    store().closeBrowser();
    expect(sent().slice(2)).toEqual([
      { operation: 'setNavScope', kind: 'voice', paths: ['Misc/BAS_Warm.klv', '- Amy/Pads/Warm Pad.klv'] },
      { operation: 'discardSnapshot' },
    ]);
    expect(store()).toMatchObject({ open: false, restorePoint: null, auditioned: false });
    vi.advanceTimersByTime(1000);
    expect(sent()).toHaveLength(4);
  });

  it('a Performance restore point has no bank', () => {
    useHostStateStore.setState({ performanceActive: true, performanceName: '', performancePath: 'P.kpf', performanceDirty: true });
    store().openBrowser();
    expect(store().restorePoint).toEqual({ kind: 'performance', bank: null, name: 'Performance', path: 'P.kpf', dirty: true });
  });

  it('load, restore and confirm', () => {
    store().openBrowser();
    store().loadPreset('Misc/BAS_Warm.klv');
    expect(usePatchStore.getState().isLoadingPreset).toBe(true);
    expect(store()).toMatchObject({ auditioned: true, selectedPath: 'Misc/BAS_Warm.klv' });
    usePatchStore.setState({ isLoadingPreset: false });
    store().restore();
    expect(usePatchStore.getState().isLoadingPreset).toBe(true);
    expect(store()).toMatchObject({ auditioned: false, selectedPath: 'Bass/Lately Bass.klv' });
    usePatchStore.setState({ patch: { name: 'BAS_Warm', path: 'Misc/BAS_Warm.klv' } });
    store().confirmAndClose();
    expect(useUiPrefsStore.getState().recentVoices).toEqual(['Misc/BAS_Warm.klv']);
    expect(sent().map((a) => a.operation)).toEqual(['captureSnapshot', 'refreshLibrary', 'loadVoice', 'restoreSnapshot', 'discardSnapshot']);
  });

  it('tags: written at once and sent; a built-in entry is left alone', () => {
    store().toggleTag('User/Émile.klv', 'Woodwinds');
    store().toggleTag('mine.klv', 'Lead');
    store().toggleTag('builtin:init', 'Bass');
    store().setTags('builtin:init', ['Bass']);
    expect(sent()).toEqual([
      { operation: 'setTags', kind: 'voice', path: 'User/Émile.klv', tags: ['Woodwinds'] },
      { operation: 'setTags', kind: 'voice', path: 'mine.klv', tags: ['Brass & Poly'] },
    ]);
    expect(useHostStateStore.getState().voices.find((v) => v.path === 'mine.klv')?.tags).toEqual(['Brass & Poly']);
    expect(store()).toMatchObject({ selectedPath: 'mine.klv', stickyPath: 'mine.klv' });
  });

  it('typing five letters sends one scope 300 ms after the last, and one browser state; a tag click sends at once', () => {
    stops.push(startBrowserStateSync());
    for (const q of ['w', 'wa', 'war', 'warm', 'warm ']) {
      store().setFilter({ query: q });
      vi.advanceTimersByTime(50);
    }
    expect(sent()).toEqual([]);
    vi.advanceTimersByTime(250);
    expect(sent().map((a) => a.operation)).toEqual(['setNavScope', 'setBrowserState']);
    expect(sent()[0].paths).toEqual(['Misc/BAS_Warm.klv', '- Amy/Pads/Warm Pad.klv']);
    expect(sent()[1].state.filters.voice.query).toBe('warm ');

    store().setFilter({ tags: ['Bass'] });
    expect(sent().slice(2).map((a) => a.operation)).toEqual(['setNavScope', 'setBrowserState']);
    store().setFilter({ query: '', tags: [] });
    expect(sent().at(-2)).toEqual({ operation: 'setNavScope', kind: 'voice', paths: null });
  });

  it('results and counts are memoised until the filter or the library changes', () => {
    const r1 = browserResults('voice');
    expect(browserResults('voice')).toBe(r1);
    expect(browserCounts('voice')).toBe(browserCounts('voice'));
    store().setFilter({ query: 'bass' });
    expect(browserResults('voice')).not.toBe(r1);
    expect(browserResults('voice').map((i) => i.name)).toEqual(['BAS_Warm', 'Lately Bass', 'empty']);
  });

  it.each([
    ['browserState is applied and taken', { operation: 'browserState', status: 'ok', state: { open: false } }, true],
    ['setTags with another status is taken', { operation: 'setTags', status: 'cancelled' }, true],
    ['a failed restore is left to the general handling', { operation: 'restoreSnapshot', status: 'error' }, false],
    ['other operations are not taken', { operation: 'loadVoice', status: 'ok' }, false],
  ])('reply: %s', (_, reply, taken) => {
    expect(browserReplyHandler(reply)).toBe(taken);
  });

  it('setTags replies: ok sets the entry (voice by default); an error refreshes and reaches the error dialog', () => {
    handlePresetActionResult({ operation: 'setTags', status: 'ok', path: 'mine.klv', tags: ['Woodwinds', 'Bass'] });
    handlePresetActionResult({ operation: 'setTags', status: 'ok', presetKind: 'performance', path: 'P.kpf', tags: ['Lead'] });
    expect(useHostStateStore.getState().voices.find((v) => v.path === 'mine.klv')?.tags).toEqual(['Bass', 'Woodwinds']);
    expect(useHostStateStore.getState().performances[0].tags).toEqual(['Lead']);
    expect(browserReplyHandler({ operation: 'setTags', status: 'error', message: 'read-only' })).toBe(false);
    expect(sent()).toEqual([{ operation: 'refreshLibrary', includeTags: true }]);
  });

  it('a successful restore applies its values, gives the bank back (one BankState) and clears the loading flag', () => {
    stops.push(startBankStateMirror());
    store().openBrowser();
    const point = store().restorePoint!;
    usePatchStore.setState({ patch: { name: 'Other', path: 'o.klv' }, loadedPatchParams: { '7': 0.2 }, isLoadingPreset: true });
    const before = taggedTexts(posted, 200).length;
    handlePresetActionResult({ operation: 'restoreSnapshot', status: 'ok', values: { '7': 0.25, x: 1, '8': 'no' } });
    expect(useParamStore.getState().values[7]).toBe(0.25);
    expect(usePatchStore.getState()).toMatchObject({ patch: point.bank!.patch, isLoadingPreset: false });
    expect(taggedTexts(posted, 200).slice(before).map((t) => JSON.parse(t).patch.name)).toEqual(['Lately Bass']);
  });
});

describe('cleaning a stored state', () => {
  const bank = { patch: { name: 'A', path: 'a.klv' }, loadedPatchParams: { '1': 0.5 } };
  it.each([
    ['a 300-character query is cut to 200', { filters: { voice: { query: 'q'.repeat(300) } } }, (s: ReturnType<typeof cleanBrowserState>) => s.filters.voice.query.length, 200],
    ['an unknown source becomes all', { filters: { voice: { source: { kind: 'everything' } } } }, (s: ReturnType<typeof cleanBrowserState>) => s.filters.voice.source, { kind: 'all' }],
    ['a source without a key becomes all', { filters: { voice: { source: { kind: 'source', key: '' } } } }, (s: ReturnType<typeof cleanBrowserState>) => s.filters.voice.source, { kind: 'all' }],
    ['untagged with tags becomes false', { filters: { performance: { untagged: true, tags: ['Bass', 7] } } }, (s: ReturnType<typeof cleanBrowserState>) => [s.filters.performance.untagged, s.filters.performance.tags], [false, ['Bass']]],
    ['a scope without a text path is null', { navScopes: { voice: { label: 'x', paths: [3] }, performance: { label: 'y', paths: [3, 'p'] } } }, (s: ReturnType<typeof cleanBrowserState>) => s.navScopes, { voice: null, performance: { label: 'y', paths: ['p'] } }],
    ['tag edit and audition only when open', { open: false, tagEdit: true, auditioned: true }, (s: ReturnType<typeof cleanBrowserState>) => [s.tagEdit, s.auditioned], [false, false]],
    ['tag edit and audition kept when open', { open: true, tagEdit: true, auditioned: true }, (s: ReturnType<typeof cleanBrowserState>) => [s.tagEdit, s.auditioned], [true, true]],
    ['a voice restore point without a bank is dropped', { open: true, restorePoint: { kind: 'voice', name: 'A', path: null } }, (s: ReturnType<typeof cleanBrowserState>) => s.restorePoint, null],
    ['a valid voice restore point is kept', { open: true, restorePoint: { kind: 'voice', name: 'A', path: 'a.klv', bank, dirty: 1 } }, (s: ReturnType<typeof cleanBrowserState>) => s.restorePoint, { kind: 'voice', name: 'A', path: 'a.klv', bank, dirty: false }],
    ['not an object at all', 'nonsense', (s: ReturnType<typeof cleanBrowserState>) => [s.open, s.filters.voice], [false, defaultFilter()]],
  ])('%s', (_, state, pick, expected) => {
    expect(pick(cleanBrowserState(state))).toEqual(expected);
  });

  it('after applying, both scopes are sent and the current preset is highlighted', () => {
    const posted = installMockHost();
    usePatchStore.setState({ patch: { name: 'A', path: 'a.klv' } });
    useHostStateStore.setState({ performanceActive: false });
    browserReplyHandler({ operation: 'browserState', state: { open: true, navScopes: { voice: { label: 'x', paths: ['a.klv'] } } } });
    expect(taggedTexts(posted, PRESET_ACTION).map((t) => JSON.parse(t))).toEqual([
      { operation: 'setNavScope', kind: 'voice', paths: ['a.klv'] },
      { operation: 'setNavScope', kind: 'performance', paths: null },
    ]);
    expect(usePresetBrowserStore.getState()).toMatchObject({ open: true, selectedPath: 'a.klv', stickyPath: null });
    removeMockHost();
  });
});

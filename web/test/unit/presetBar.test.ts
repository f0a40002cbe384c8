import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { buildPresetTree, presetStepTargets, type PresetTreeItem } from '../../src/presets/presetTree';
import { columnLayout, columnWidth, listHeight, shiftUpRootTop, submenuPosition } from '../../src/presets/folderMenuGeometry';
import { performanceSaveState } from '../../src/views/presets/presetBarActions';
import { useHostStateStore, type LibraryEntry } from '../../src/stores/hostStateStore';
import { usePatchStore } from '../../src/stores/patchStore';
import { useParamStore } from '../../src/params/paramStore';
import { useUiPrefsStore } from '../../src/stores/uiPrefsStore';
import { handlePresetActionResult } from '../../src/bridge/replies';
import { installMockHost, removeMockHost } from './mockHost';

const e = (path: string, extra: Partial<LibraryEntry> = {}): LibraryEntry => ({ name: path.split('/').pop()!.replace('.klv', ''), path, ...extra });

/** A level as text: folders end with "/", separators are "--". */
const show = (items: PresetTreeItem[]) => items.map((i) => (i.type === 'separator' ? '--' : i.type === 'folder' ? `${i.name}/` : i.name));

describe('buildPresetTree', () => {
  it.each([
    ['only top-level presets: no separators', [e('B.klv'), e('a.klv')], ['a', 'B']],
    [
      'folders, artists, presets, then the Initialize group',
      [
        e('Top.klv'),
        e('- Initialize/Init', { isBuiltin: true }),
        e('- Zed/x.klv'),
        e('Pads/p.klv'),
        e('- Amy/y.klv'),
        e('Bass/b.klv'),
      ],
      ['Bass/', 'Pads/', '--', 'Amy/', 'Zed/', '--', 'Top', '--', 'Initialize/'],
    ],
    [
      'an Initialize folder with a user file sits among the artists',
      [e('- Initialize/Init', { isBuiltin: true }), e('- Initialize/Mine.klv'), e('- Amy/y.klv'), e('Top.klv')],
      ['Amy/', 'Initialize/', '--', 'Top'],
    ],
    ['built-in presets last, then locale order', [e('Init', { isBuiltin: true }), e('b.klv'), e('A.klv'), e('ä2.klv')], ['A', 'ä2', 'b', 'Init']],
  ])('%s', (_, entries, expected) => {
    expect(show(buildPresetTree(entries))).toEqual(expected);
  });

  it('nests folders and splits at both separators', () => {
    const tree = buildPresetTree([e('A/B/one.klv'), { name: 'two', path: 'A\\two.klv' }]);
    expect(show(tree)).toEqual(['A/']);
    const a = tree[0] as Extract<PresetTreeItem, { type: 'folder' }>;
    expect(show(a.children)).toEqual(['B/', 'two']);
    expect((a.children[0] as { key: string }).key).toBe('A/B');
  });
});

describe('presetStepTargets', () => {
  const lib = [e('F/a.klv'), e('F/b.klv'), e('F/c.klv'), e('G/solo.klv'), e('H/x.klv'), e('H/y.klv'), e('Init', { isBuiltin: true })];
  it.each([
    ['first of a folder wraps back to its last', 'F/a.klv', null, { prev: 'F/c.klv', next: 'F/b.klv', inScope: false }],
    ['last of a folder wraps to its first', 'F/c.klv', null, { prev: 'F/b.klv', next: 'F/a.klv', inScope: false }],
    ['a one-file folder disables both', 'G/solo.klv', null, { prev: null, next: null, inScope: false }],
    ['no current path', null, null, { prev: null, next: null, inScope: false }],
    ['a path outside the list', 'Z/gone.klv', null, { prev: null, next: null, inScope: false }],
    [
      'a scope across folders steps from the third to the first',
      'H/y.klv',
      { label: 's', paths: ['F/b.klv', 'G/solo.klv', 'H/y.klv', 'missing.klv'] },
      { prev: 'G/solo.klv', next: 'F/b.klv', inScope: true },
    ],
    ['outside the scope: the folder', 'F/a.klv', { label: 's', paths: ['G/solo.klv', 'H/y.klv'] }, { prev: 'F/c.klv', next: 'F/b.klv', inScope: false }],
    ['a scope of one file disables both but stays in scope', 'H/x.klv', { label: 's', paths: ['H/x.klv'] }, { prev: null, next: null, inScope: true }],
  ])('%s', (_, current, scope, expected) => {
    expect(presetStepTargets(lib, current, scope)).toEqual(expected);
  });

  it('built-in entries of a folder come last', () => {
    const top = [e('b.klv'), e('Init', { isBuiltin: true }), e('a.klv')];
    expect(presetStepTargets(top, 'b.klv', null)).toEqual({ prev: 'a.klv', next: 'Init', inScope: false });
  });
});

describe('folder menu geometry', () => {
  it.each([
    // usable height, count: rows per column = max(4, floor((H - 8) / 32)), up to 8 columns
    ['fills the height', 600, 2000, 40, { rows: 18, columns: 3, height: 18 * 32 + 8, scrolls: false }],
    ['at least 4 rows', 60, 2000, 10, { rows: 4, columns: 3, height: 4 * 32 + 8 }],
    ['at most 8 columns; more rows scroll', 300, 5000, 2000, { columns: 8, rows: 250, height: 9 * 32 + 8, scrolls: true }],
    ['the width caps the columns', 300, 350, 100, { columns: 3, rows: 34 }],
  ])('%s', (_, usableH, usableW, count, expected) => {
    expect(columnLayout(count, usableH, usableW, 110)).toMatchObject(expected);
  });

  it('column width: the widest name plus 20, at least 110, 215 unmeasured', () => {
    expect([columnWidth(50), columnWidth(150.2), columnWidth(null)]).toEqual([110, 171, 215]);
  });

  it('shift-up root: its height by the formula, as low as fits, never above the bounds', () => {
    const h = listHeight(10, 2, 1);
    expect(h).toBe(10 * 32 + 2 * 9 + 32 + 5 + 6);
    const b = { left: 16, top: 16, right: 1000, bottom: 600 };
    expect(shiftUpRootTop({ left: 0, top: 0, right: 0, bottom: 100 }, h, b)).toBe(100);
    expect(shiftUpRootTop({ left: 0, top: 0, right: 0, bottom: 500 }, h, b)).toBe(600 - h);
    expect(shiftUpRootTop({ left: 0, top: 0, right: 0, bottom: 500 }, 900, b)).toBe(16);
  });

  it('a submenu opens beside its item and moves up to fit', () => {
    const b = { left: 16, top: 16, right: 1000, bottom: 600 };
    const parent = { left: 100, top: 50, right: 300, bottom: 400 };
    expect(submenuPosition(parent, 120, 200, 100, b)).toEqual({ left: 300, top: 120 });
    expect(submenuPosition(parent, 550, 200, 100, b)).toEqual({ left: 300, top: 500 });
    expect(submenuPosition({ ...parent, left: 700, right: 900 }, 120, 200, 100, b)).toEqual({ left: 500, top: 120 });
  });
});

describe('Performance save button', () => {
  const base = { performanceActive: false, performanceDormant: false, performanceName: '', performanceDormantName: '', performancePath: '', performanceOverCapacity: false, polyphony: 8 };
  it.each([
    ['Single mode with nothing parked', base, true, 'Save as…'],
    ['Single mode with a parked Performance', { ...base, performanceDormant: true, performanceDormantName: 'P' }, false, 'Save as…'],
    [
      'over capacity',
      { ...base, performanceActive: true, performanceOverCapacity: true, polyphony: 12 },
      true,
      'Cannot save: the parts assign more voices than Polyphony (12) allows. Reduce Max Notes or raise Polyphony.',
    ],
  ])('%s', (_, state, disabled, tooltip) => {
    expect(performanceSaveState(state, 'en')).toEqual({ disabled, tooltip });
  });
});

describe('recents tracker', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    installMockHost();
    useParamStore.getState().registerParams([{ id: 7, name: 'out', min: 0, max: 99, default: 99 }]);
    usePatchStore.setState({ patch: { name: 'Init', path: null }, loadedPatchParams: {}, isLoadingPreset: false });
    useHostStateStore.setState({ performanceActive: false, performanceDirty: false, performancePath: '', performances: [] });
    useUiPrefsStore.setState({ recentVoices: [], recentPerformances: [] });
  });
  afterEach(() => {
    vi.useRealTimers();
    removeMockHost();
  });

  const loaded = (path: string, operation = 'loadVoice') =>
    handlePresetActionResult({ operation, status: 'ok', fileRef: { name: path, path } });

  it('a voice auditioned under 15 s without an edit stays out; after 15 s it enters', () => {
    loaded('A.klv');
    vi.advanceTimersByTime(14999);
    loaded('B.klv');
    vi.advanceTimersByTime(14999);
    expect(useUiPrefsStore.getState().recentVoices).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(useUiPrefsStore.getState().recentVoices).toEqual(['B.klv']);
    vi.advanceTimersByTime(60000);
    expect(useUiPrefsStore.getState().recentVoices).toEqual(['B.klv']);
  });

  it('an edited voice enters at its first edit, not at a change that leaves it clean', () => {
    loaded('A.klv');
    useParamStore.getState().setFromHost(7, 1);
    expect(useUiPrefsStore.getState().recentVoices).toEqual([]);
    useParamStore.getState().setFromHost(7, 0.5);
    expect(useUiPrefsStore.getState().recentVoices).toEqual(['A.klv']);
  });

  it('a voice that is no longer current does not enter; built-in and external files never do', () => {
    loaded('A.klv');
    usePatchStore.setState({ patch: { name: 'x', path: 'other.klv' } });
    vi.advanceTimersByTime(15000);
    handlePresetActionResult({ operation: 'loadVoice', status: 'ok', fileRef: { name: 'e', path: '/abs/e.klv', isExternal: true } });
    vi.advanceTimersByTime(15000);
    expect(useUiPrefsStore.getState().recentVoices).toEqual([]);
  });

  it('a Performance enters when it turns dirty; a newer load cancels the pending one', () => {
    useHostStateStore.setState({ performanceActive: true, performancePath: 'P1.kpf' });
    loaded('P1.kpf', 'loadPerformance');
    useHostStateStore.setState({ performancePath: 'P2.kpf' });
    loaded('P2.kpf', 'loadPerformance');
    useHostStateStore.setState({ performanceDirty: true });
    expect(useUiPrefsStore.getState().recentPerformances).toEqual(['P2.kpf']);
    vi.advanceTimersByTime(30000);
    expect(useUiPrefsStore.getState().recentPerformances).toEqual(['P2.kpf']);
  });
});

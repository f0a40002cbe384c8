// @vitest-environment jsdom
import { act, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ModuleControl, useModuleRegistryStore } from '../../src/modules/moduleRegistry';
import { ErrorBoundary } from '../../src/views/ErrorBoundary';
import { FONT_WAIT_MS, atMost, loadFontFaces } from '../../src/startup/startPage';
import { GlobalDialog } from '../../src/dialog/GlobalDialog';
import { showDialog } from '../../src/dialog/dialogStore';
import { paramFrames, useParamSlice, useParamStore } from '../../src/params/paramStore';

(globalThis as unknown as { IS_REACT_ACT_ENVIRONMENT: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;
beforeEach(() => {
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
  delete (window as unknown as { SynthReportJsError?: unknown }).SynthReportJsError;
  vi.restoreAllMocks();
});

function Boom(): never {
  throw new Error('knob exploded');
}

describe('render error layer', () => {
  it.each([
    ['no host hook', undefined],
    ['a hook that throws', () => { throw new Error('hook failed'); }],
  ])('shows the layer with %s', (_, hook) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    if (hook) (window as unknown as { SynthReportJsError: unknown }).SynthReportJsError = hook;
    act(() => root.render(<ErrorBoundary><Boom /></ErrorBoundary>));
    const layer = container.querySelector('[data-render-error]')!;
    expect(layer.textContent).toMatch(/^Kelvorin UI errorknob exploded\n\n/);
    expect(layer.textContent).toContain('--- component stack ---');
  });

  it('reports the message, stack and component stack to the host', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const hook = vi.fn();
    (window as unknown as { SynthReportJsError: unknown }).SynthReportJsError = hook;
    act(() => root.render(<ErrorBoundary><Boom /></ErrorBoundary>));
    expect(hook).toHaveBeenCalledTimes(1);
    expect(hook.mock.calls[0][0]).toMatch(/^knob exploded\nError: knob exploded[\s\S]*\n--- componentStack ---\n\s+at Boom/);
  });
});

describe('module registry', () => {
  it('registers the wrapper element, follows an identifier change and unregisters on removal', () => {
    let setId: (id: string) => void = () => {};
    function Probe() {
      const [id, set] = useState('param:op1.attack-rate');
      setId = set;
      return <ModuleControl id={id}><span>knob</span></ModuleControl>;
    }
    const rev0 = useModuleRegistryStore.getState()._revision;
    act(() => root.render(<Probe />));
    const entries = () => useModuleRegistryStore.getState()._entries;
    const el = container.querySelector('[data-module-id="param:op1.attack-rate"]') as HTMLElement;
    expect(el.style.display).toBe('contents');
    expect(entries().get('param:op1.attack-rate')).toEqual({ element: el, kind: 'param' });
    act(() => setId('param:op2.attack-rate'));
    expect(entries().has('param:op1.attack-rate')).toBe(false);
    expect(entries().get('param:op2.attack-rate')?.kind).toBe('param');
    act(() => root.render(<div />));
    expect(entries().size).toBe(0);
    expect(useModuleRegistryStore.getState()._revision).toBeGreaterThan(rev0);
  });

  it('registering the same element and kind again changes nothing', () => {
    const el = document.createElement('div');
    const { register } = useModuleRegistryStore.getState();
    register('x', el, 'section');
    const rev = useModuleRegistryStore.getState()._revision;
    register('x', el, 'section');
    expect(useModuleRegistryStore.getState()._revision).toBe(rev);
    useModuleRegistryStore.getState().unregister('x');
    useModuleRegistryStore.getState().unregister('x');
    expect(useModuleRegistryStore.getState()._revision).toBe(rev + 1);
  });

  it('without an identifier renders the children alone', () => {
    act(() => root.render(<ModuleControl><b>plain</b></ModuleControl>));
    expect(container.innerHTML).toBe('<b>plain</b>');
  });
});

describe('font faces', () => {
  const face = (load: () => Promise<unknown>) => ({ load: vi.fn(load) });
  const docOf = (...faces: ReturnType<typeof face>[]) =>
    ({ fonts: { forEach: (each: (f: unknown) => void) => faces.forEach(each) } }) as unknown as Document;
  const never = () => new Promise<void>(() => {});

  it('loads every face at once and settles when all have, a failing one included', async () => {
    let finish!: () => void;
    const faces = [face(() => Promise.resolve()), face(() => Promise.reject(new Error('bad font'))), face(() => new Promise<void>((r) => (finish = r)))];
    let done = false;
    void loadFontFaces(docOf(...faces)).then(() => (done = true));
    await new Promise((r) => setTimeout(r, 0));
    expect(faces.map((f) => f.load.mock.calls.length)).toEqual([1, 1, 1]);
    expect(done).toBe(false);
    finish();
    await new Promise((r) => setTimeout(r, 0));
    expect(done).toBe(true);
  });

  it('the wait for them gives up after 2.5 s when a face never loads', async () => {
    vi.useFakeTimers();
    let done = false;
    void atMost(loadFontFaces(docOf(face(never))), FONT_WAIT_MS).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(2499);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    vi.useRealTimers();
  });
});

describe('GlobalDialog', () => {
  const press = (el: Element, key: string) =>
    act(() => {
      el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    });
  const buttons = () => [...document.querySelectorAll('[role="dialog"] button')] as HTMLButtonElement[];

  it('validates the input on the primary button and Enter, and resolves with the text', async () => {
    act(() => root.render(<GlobalDialog />));
    let result: unknown;
    await act(async () => {
      void showDialog({
        title: 'Save voice',
        content: 'Name <b>it</b>',
        input: { defaultValue: '  ', required: true, validate: (v) => (v.length > 10 ? 'Too long' : undefined) },
        primaryButton: { text: 'Save' },
        secondaryButton: { text: 'Cancel' },
      }).then((r) => (result = r));
    });
    const input = document.querySelector('[role="dialog"] input') as HTMLInputElement;
    expect(input.value).toBe('  ');
    expect(document.querySelector('[role="dialog"]')!.textContent).toContain('Name <b>it</b>');
    press(input, 'Enter');
    expect(document.body.textContent).toContain('Input is required');
    expect(result).toBeUndefined();
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    act(() => {
      setValue.call(input, 'Bright Bass');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(document.body.textContent).not.toContain('Input is required');
    await act(async () => buttons().find((b) => b.textContent === 'Save')!.click());
    expect(result).toBeUndefined();
    expect(document.body.textContent).toContain('Too long');
    act(() => {
      setValue.call(input, 'Bass');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    press(input, 'Enter');
    await act(async () => {});
    expect(result).toBe('Bass');
  });

  it('a secondary button answers with its text and never validates the input', async () => {
    act(() => root.render(<GlobalDialog />));
    let result: unknown;
    await act(async () => {
      void showDialog({ title: 'Name', input: { required: true }, secondaryButton: { text: 'Cancel' } }).then((r) => (result = r));
    });
    const cancel = buttons().find((b) => b.textContent === 'Cancel')!;
    expect(cancel.className).not.toContain('MuiButton-contained');
    await act(async () => cancel.click());
    expect(document.body.textContent).not.toContain('Input is required');
    expect(result).toBe('Cancel');
  });

  it('a dialog without buttons gets one OK; Enter presses it; Escape resolves with null', async () => {
    act(() => root.render(<GlobalDialog />));
    let first: unknown;
    await act(async () => {
      void showDialog({ title: 'Note', content: 'x' }).then((r) => (first = r));
    });
    expect(buttons().map((b) => b.textContent)).toEqual(['OK']);
    press(document.querySelector('[role="dialog"]')!, 'Enter');
    await act(async () => {});
    expect(first).toBe('OK');
    let second: unknown;
    await act(async () => {
      void showDialog({ title: 'Again', primaryButton: { text: 'Yes' }, secondaryButton: { text: 'No' } }).then((r) => (second = r));
    });
    press(buttons().find((b) => b.textContent === 'No')!, 'Enter');
    await act(async () => {});
    expect(second).toBeUndefined();
    press(document.querySelector('[role="dialog"]')!, 'Escape');
    await act(async () => {});
    expect(second).toBeNull();
  });
});

describe('useParamSlice', () => {
  it('renders a control again only for its own parameters, and only when what it picks changed', () => {
    const renders: string[] = [];
    let picks = 0;
    function Probe() {
      const on = useParamSlice(5, (s) => (picks++, (s.values[5] ?? 0) >= 0.5));
      const pair = useParamSlice([7, 8], (s) => [s.values[7] ?? 0, s.values[8] ?? 0].map((v) => Math.round(v * 4)), (a, b) => a.every((x, i) => x === b[i]));
      const named = useParamSlice(5, (s) => s.metas[5]?.name ?? '');
      renders.push(`${named}:${on}:${pair.join('/')}`);
      return null;
    }
    const store = useParamStore.getState();
    act(() => store.registerParams([]));
    act(() => root.render(<Probe />));
    expect(renders).toEqual([':false:0/0']);
    const cases: [string, () => void, string[]][] = [
      ['another parameter', () => store.setManyFromHost({ 6: 0.9, 9: 0.2 }), []],
      ['its own, the same side of the switch', () => store.setManyFromHost({ 5: 0.3 }), []],
      ['its own, across the switch', () => store.setManyFromHost({ 5: 0.7 }), [':true:0/0']],
      ['one of a list, the same step', () => store.setManyFromHost({ 8: 0.1 }), []],
      ['one of a list, a new step', () => store.setManyFromHost({ 8: 0.5 }), [':true:0/2']],
      ['its schema', () => store.registerParams([{ id: 5, name: 'Five', min: 0, max: 1, default: 1 }]), ['Five:true:0/0']],
    ];
    // The host's values reach the controls at the next frame.
    const frames: (() => void)[] = [];
    const original = paramFrames.request;
    paramFrames.request = () => (cb) => frames.push(cb);
    const nextFrame = () => act(() => frames.splice(0).forEach((cb) => cb()));
    for (const [what, change, expected] of cases) {
      renders.length = 0;
      picks = 0;
      act(change);
      if (what !== 'its schema') {
        expect(renders, `${what}, before the frame`).toEqual([]);
        nextFrame();
      }
      expect(renders, what).toEqual(expected);
      // A host tick of other parameters costs the control nothing, not even its selector.
      if (what === 'another parameter') expect(picks).toBe(0);
    }
    // Ticks within one frame are one render, with the last values; a user's edit is at once.
    renders.length = 0;
    act(() => store.setManyFromHost({ 8: 0.9 }));
    act(() => store.setManyFromHost({ 7: 0.5, 8: 0.75 }));
    expect(frames).toHaveLength(1);
    nextFrame();
    expect(renders).toEqual(['Five:true:2/3']);
    act(() => store.setFromUI(5, 0.2));
    expect(renders.at(-1)).toBe('Five:false:2/3');
    paramFrames.request = original;
    act(() => root.unmount());
    root = createRoot(container);
    renders.length = 0;
    act(() => store.setManyFromHost({ 5: 0.1 }));
    expect(renders, 'nothing after unmounting').toEqual([]);
  });
});

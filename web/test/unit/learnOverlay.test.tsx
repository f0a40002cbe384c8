// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useModuleRegistryStore } from '../../src/modules/moduleRegistry';
import { useMidiLearnStore } from '../../src/stores/midiLearnStore';
import { MidiLearnOverlay } from '../../src/views/learn/MidiLearnOverlay';
import { OverlayContainerProvider, useOverlayContainer } from '../../src/views/learn/overlayContainer';

(globalThis as unknown as { IS_REACT_ACT_ENVIRONMENT: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
// Frames run only when the test says so; resize observers fire only when the test says so.
let frames: Map<number, FrameRequestCallback>;
let observers: ResizeObserverCallback[];
beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  frames = new Map();
  observers = [];
  let next = 1;
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => {
    frames.set(next, cb);
    return next++;
  });
  vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(cb: ResizeObserverCallback) {
        observers.push(cb);
      }
      observe() {}
      disconnect() {}
      unobserve() {}
    },
  );
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  useMidiLearnStore.setState({ active: false, selectedParamIdx: null, assignments: {} });
});

const runFrame = () =>
  act(() => {
    const due = [...frames.values()];
    frames.clear();
    due.forEach((cb) => cb(performance.now()));
  });

describe('overlay container', () => {
  it('useOverlayContainer outside its provider throws', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Orphan() {
      useOverlayContainer();
      return null;
    }
    expect(() => act(() => root.render(<Orphan />))).toThrow('useOverlayContainer must be used inside <OverlayContainerProvider>');
  });
});

describe('learn overlay recomputation', () => {
  it('recomputes the boxes at most once per animation frame, for resizes and registry changes alike', () => {
    act(() => root.render(<OverlayContainerProvider><MidiLearnOverlay /></OverlayContainerProvider>));
    act(() => useMidiLearnStore.setState({ active: true }));
    // every recomputation measures the container once
    const container = host.querySelector('[data-overlay-container]') as HTMLElement;
    const measure = vi.spyOn(container, 'getBoundingClientRect');
    expect(observers).toHaveLength(1);

    runFrame();
    expect(measure).toHaveBeenCalledTimes(1);

    // many resizes and registry changes within one frame: one recomputation
    act(() => {
      for (let i = 0; i < 5; i++) observers[0]([], {} as ResizeObserver);
      const el = document.createElement('div');
      host.appendChild(el);
      useModuleRegistryStore.getState().register('param:op1.attack-rate', el, 'param' as never);
    });
    for (let i = 0; i < 3; i++) observers.at(-1)!([], {} as ResizeObserver);
    expect(frames.size).toBe(1);
    runFrame();
    expect(measure).toHaveBeenCalledTimes(2);

    // nothing changed: no frame is asked for and nothing is measured
    runFrame();
    expect(measure).toHaveBeenCalledTimes(2);
    act(() => useModuleRegistryStore.getState().unregister('param:op1.attack-rate'));
  });
});

import { describe, expect, it, vi } from 'vitest';
import { captionSizes, computeScales, installViewportTracking, knobCaptionFontPx, layoutOf, lerpScale, useLayoutStore } from '../../src/theme/layoutStore';

describe('layout scales', () => {
  it.each([
    [1020, 620, 0, 0],
    [1300, 820, 1, 1.5385],
    [1020, 500, -0.4286, -0.4286],
    [2000, 1200, 2.9, 5],
    [1420, 900, 1.4, 2.1538],
    [800, 400, -0.7857, -0.7857],
    [200, 620, -1, -1],
    [5000, 700, 0.4, 0.6154],
  ])('%i x %i gives uiScale %f and fontScale %f', (w, h, ui, font) => {
    const s = computeScales(w, h);
    expect(s.uiScale).toBeCloseTo(ui, 3);
    expect(s.fontScale).toBeCloseTo(font, 3);
  });

  // Past 1420 x 900 in both directions the page is laid out at that aspect and drawn zoomed.
  it.each([
    [1420, 900, 1, 1.4, 2.1538],
    [2000, 1200, 4 / 3, 1.4, 2.1538],
    [2840, 1800, 2, 1.4, 2.1538],
    [2400, 900, 1, 1.4, 2.1538],
    [1420, 1200, 1, 1.4286, 2.2857],
    [1020, 620, 1, 0, 0],
  ])('%i x %i is drawn at zoom %f with uiScale %f and fontScale %f', (w, h, zoom, ui, font) => {
    const s = layoutOf(w, h);
    expect(s.zoom).toBeCloseTo(zoom, 4);
    expect(s.uiScale).toBeCloseTo(ui, 3);
    expect(s.fontScale).toBeCloseTo(font, 3);
  });

  it('interpolates without clamping', () => {
    expect(lerpScale(18, 26, 0)).toBe(18);
    expect(lerpScale(18, 26, 2)).toBe(34);
    expect(lerpScale(12, 18, -0.5)).toBe(9);
  });

  it('caption sizes and the knob caption rule', () => {
    expect(captionSizes(0)).toEqual({ smallCaptionPx: 9.5, twoLineBlockPx: 24, oneLineBlockPx: 13, gapPx: 4 });
    expect(captionSizes(1)).toEqual({ smallCaptionPx: 11, twoLineBlockPx: 28, oneLineBlockPx: 15, gapPx: 6 });
    expect(knobCaptionFontPx(30, 0)).toBeCloseTo(22 * 0.8 + 8);
    expect(knobCaptionFontPx(10, 1)).toBe(10);
  });

  it('follows resizes at most once per animation frame', () => {
    const listeners: Record<string, () => void> = {};
    const frames: Array<() => void> = [];
    const win = {
      innerWidth: 1300,
      innerHeight: 820,
      addEventListener: (name: string, fn: () => void) => (listeners[name] = fn),
      removeEventListener: vi.fn(),
      requestAnimationFrame: (fn: () => void) => frames.push(fn),
      cancelAnimationFrame: vi.fn(),
    } as unknown as Window;
    const set = vi.spyOn(useLayoutStore.getState(), 'setViewport');
    installViewportTracking(win);
    for (let i = 0; i < 10; i++) listeners.resize();
    expect(frames).toHaveLength(1);
    frames[0]();
    expect(useLayoutStore.getState()).toMatchObject({ viewportWidth: 1300, viewportHeight: 820, uiScale: 1 });
    listeners.resize();
    expect(frames).toHaveLength(2);
    set.mockRestore();
  });
});

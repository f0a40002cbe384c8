import { create } from 'zustand';
import { EditorGeometry } from '../bridge/tags';

export interface Scales {
  uiScale: number;
  fontScale: number;
}

// The size at which the page's proportions were set. Past it in both directions the scales would
// grow captions faster than values and controls while the rows stop growing, so the page is laid
// out as at this size (stretched in the longer direction) and drawn scaled up as one.
const ZOOM_FROM = { width: 1420, height: 900 };

/** How much the page is drawn scaled up at a window of w x h; 1 up to 1420 x 900. */
export const pageZoom = (w: number, h: number) => Math.max(1, Math.min(w / ZOOM_FROM.width, h / ZOOM_FROM.height));

/** The scales and the zoom of a window: the scales are those of the size the page is laid out at. */
export function layoutOf(w: number, h: number): Scales & { zoom: number } {
  const zoom = pageZoom(w, h);
  return { zoom, ...computeScales(w / zoom, h / zoom) };
}

/** Screen pixels per layout pixel of an element (the page's zoom, read from the element). */
export const screenScale = (el: HTMLElement, r: DOMRect = el.getBoundingClientRect()) => (el.offsetWidth > 0 && r.width > 0 ? r.width / el.offsetWidth : 1);

const { minWidth, minHeight } = EditorGeometry;

/** Both layout scales from the window's inner size in CSS pixels. */
export function computeScales(w: number, h: number): Scales {
  const v = h >= minHeight ? (h - minHeight) / 200 : (h - minHeight) / 280;
  const uiScale = Math.max(-1, Math.min((w - minWidth) / 280, v));
  const fontScale =
    h <= minHeight
      ? uiScale
      : Math.max(uiScale, Math.min(5, (w - minWidth) / 175, (Math.min(h, 900) - minHeight) / 130 + Math.max(0, h - 900) / 26));
  return { uiScale, fontScale };
}

/** A size that grows from a at scale 0 to b at scale 1 and keeps going beyond. */
export const lerpScale = (a: number, b: number, t: number) => a + (b - a) * t;

export interface LayoutState extends Scales {
  /** The page is drawn at this many screen pixels per layout pixel. */
  zoom: number;
  viewportWidth: number;
  viewportHeight: number;
  setViewport(w: number, h: number): void;
}

const FALLBACK_W = 1040;
const FALLBACK_H = 820;

export const useLayoutStore = create<LayoutState>()((set) => {
  const w = typeof window === 'undefined' ? FALLBACK_W : window.innerWidth;
  const h = typeof window === 'undefined' ? FALLBACK_H : window.innerHeight;
  return {
    viewportWidth: w,
    viewportHeight: h,
    ...layoutOf(w, h),
    setViewport(width, height) {
      set({ viewportWidth: width, viewportHeight: height, ...layoutOf(width, height) });
    },
  };
});

/** Follows window resizes, at most once per animation frame. */
export function installViewportTracking(win: Window = window): () => void {
  let frame = 0;
  const onResize = () => {
    if (frame) return;
    frame = win.requestAnimationFrame(() => {
      frame = 0;
      useLayoutStore.getState().setViewport(win.innerWidth, win.innerHeight);
    });
  };
  win.addEventListener('resize', onResize);
  return () => {
    win.removeEventListener('resize', onResize);
    if (frame) win.cancelAnimationFrame(frame);
  };
}

/** Caption sizes used by the panels, from the font scale. */
export function captionSizes(fontScale: number) {
  const small = lerpScale(9.5, 11, fontScale);
  return {
    smallCaptionPx: small,
    twoLineBlockPx: Math.ceil(2 * small * 1.15) + 2,
    oneLineBlockPx: Math.ceil(small * 1.15) + 2,
    gapPx: Math.round(lerpScale(4, 6, fontScale)),
  };
}

/** The smallest labels (scale marks, "KEY OFF"): 7 px at the smallest window, growing with the fonts. */
export const smallLabelPx = (fontScale: number) => lerpScale(7, 8, fontScale);

/** Knob caption font: the first 22 px of a size scale by (8 to 10) / 10, the rest stays. */
export function knobCaptionFontPx(size: number, fontScale: number): number {
  const head = Math.min(size, 22);
  return (head * lerpScale(8, 10, fontScale)) / 10 + Math.max(0, size - 22);
}

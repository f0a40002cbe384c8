import { create } from 'zustand';
import { EditorGeometry } from '../bridge/tags';

export interface Scales {
  uiScale: number;
  fontScale: number;
}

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
    ...computeScales(w, h),
    setViewport(width, height) {
      set({ viewportWidth: width, viewportHeight: height, ...computeScales(width, height) });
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

/** Knob caption font: the first 22 px of a size scale by (8 to 10) / 10, the rest stays. */
export function knobCaptionFontPx(size: number, fontScale: number): number {
  const head = Math.min(size, 22);
  return (head * lerpScale(8, 10, fontScale)) / 10 + Math.max(0, size - 22);
}

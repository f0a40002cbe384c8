export const DOUBLE_CLICK_MS = 350;
export const DOUBLE_CLICK_PX = 6;

/**
 * Counts clicks: `click` answers true when it completes a double-click (a second click within
 * 350 ms and 6 px of the first). Timed with performance.now() so tests can drive the clock.
 */
export function createDoubleClickDetector(now: () => number = () => performance.now()) {
  let last: { t: number; x: number; y: number } | null = null;
  return {
    click(x: number, y: number): boolean {
      const t = now();
      if (last && t - last.t <= DOUBLE_CLICK_MS && Math.hypot(x - last.x, y - last.y) <= DOUBLE_CLICK_PX) {
        last = null;
        return true;
      }
      last = { t, x, y };
      return false;
    },
    reset() {
      last = null;
    },
  };
}

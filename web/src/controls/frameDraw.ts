// Pictures fed by the host's pushes (meters, wheel faces) are drawn at the next frame, all in one
// frame callback: the plug-in pushes each control value at 50 Hz, and a canvas drawn once per
// value drew several times for every frame the screen showed.

const pending = new Map<object, () => void>();
let requested = false;

let checkedFrame: unknown = null;
let checkedNative = false;

/**
 * The browser's own frame callback, or none: without a page (unit tests) and under a test clock
 * that holds frames back, what waits for a frame is done at once (drawings here, the parameter
 * store's news to its controls).
 */
export function nativeFrame(): ((cb: () => void) => unknown) | null {
  if (typeof requestAnimationFrame !== 'function') return null;
  // Reading the function's source text on every host push showed in the profile: it is read once
  // for each function installed.
  if (requestAnimationFrame !== checkedFrame) {
    checkedFrame = requestAnimationFrame;
    checkedNative = /\[native code\]/.test(Function.prototype.toString.call(requestAnimationFrame));
  }
  return checkedNative ? requestAnimationFrame : null;
}

/** Where the drawings ask for the next frame (a test puts its own). */
export const drawFrames = { request: nativeFrame };

function drawPending(): void {
  requested = false;
  // A drawing that asks again lands in the next frame, not in this loop.
  const draws = [...pending.values()];
  pending.clear();
  for (const draw of draws) draw();
}

/** Draws `draw` at the next frame; a later call for the same `key` before then replaces it. */
export function drawAtNextFrame(key: object, draw: () => void): void {
  const frame = drawFrames.request();
  if (!frame) {
    pending.delete(key);
    draw();
    return;
  }
  pending.set(key, draw);
  if (requested) return;
  requested = true;
  frame(drawPending);
}

/** Drops a drawing not yet made (its canvas is going away, or was just drawn otherwise). */
export function cancelDraw(key: object): void {
  pending.delete(key);
}

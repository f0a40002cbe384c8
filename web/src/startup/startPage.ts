import { hasHostBridge } from '../bridge/channel';
import { useParamStore } from '../params/paramStore';
import { useHostStateStore } from '../stores/hostStateStore';

export const FONT_WAIT_MS = 2500;

/** Ready once the schema and the host state (the library message) have both arrived. */
export function isPageReady(): boolean {
  return useParamStore.getState().isInitialized && useHostStateStore.getState().hasReceivedHostState;
}

/** Resolves when the page is ready; with no host there is nothing to wait for. */
export function waitUntilReady(): Promise<void> {
  if (!hasHostBridge() || isPageReady()) return Promise.resolve();
  return new Promise((resolve) => {
    const check = () => {
      if (!isPageReady()) return;
      unsubParams();
      unsubHost();
      resolve();
    };
    const unsubParams = useParamStore.subscribe(check);
    const unsubHost = useHostStateStore.subscribe(check);
  });
}

/**
 * Starts loading every font face of the page at once, and resolves when all have loaded or failed.
 * Left to the first layout that needs them, the faces loaded during the editor's first paint, which
 * drew its text in a fallback font and had to be drawn again: behind the splash, twice. Loaded here
 * they are ready while the host's state is on its way. The faces are few and small, so the subsets
 * the editor may never show are loaded as well rather than guessed at.
 */
export function loadFontFaces(doc: Document = document): Promise<void> {
  const loads: Promise<unknown>[] = [];
  doc.fonts?.forEach((face) => loads.push(face.load().catch(() => undefined)));
  return Promise.all(loads).then(() => undefined);
}

/** Resolves with `wait`, or after `limitMs` if it takes longer. */
export function atMost(wait: Promise<void>, limitMs: number): Promise<void> {
  return Promise.race([wait, new Promise<void>((resolve) => setTimeout(resolve, limitMs))]);
}

/**
 * Hides the splash in the next frame, which paints the editor, rendered with the host's state and
 * its fonts loaded, once: the splash stays up to the frame rather than going at once, so that
 * React work the render left queued lands in that frame. `drawn` runs two frames later, once the
 * frame without the splash has been drawn.
 */
export function hideSplashNextFrame(doc: Document = document, drawn?: () => void): void {
  requestAnimationFrame(() => {
    doc.getElementById('splash')?.classList.add('hidden');
    if (drawn) requestAnimationFrame(() => requestAnimationFrame(drawn));
  });
}

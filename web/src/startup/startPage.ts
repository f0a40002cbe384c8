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
 * drew its text in a fallback font and laid out and drew the whole editor again when they came; a
 * busy machine could show that frame. Loaded here they are ready while the host's state is on its way. The faces are few and small, so the subsets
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
 * Hides the splash now, so that the next frame is the editor's own: its boxes' sizes are measured
 * and rendered inside that frame, before its paint (see useElementSize). A frame that painted the
 * editor again under the splash first cost a whole paint of the page. `drawn` runs once that
 * frame and the next have been drawn.
 */
export function hideSplash(doc: Document = document, drawn?: () => void): void {
  doc.getElementById('splash')?.classList.add('hidden');
  if (drawn) requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(drawn)));
}

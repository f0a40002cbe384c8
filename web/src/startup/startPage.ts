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

/** Waits for the document's fonts, at most 2.5 s; a failing wait is ignored. */
export function waitForFonts(doc: Document = document): Promise<void> {
  const ready = doc.fonts?.ready ?? Promise.resolve();
  return Promise.race([
    ready.then(
      () => undefined,
      () => undefined,
    ),
    new Promise<void>((resolve) => setTimeout(resolve, FONT_WAIT_MS)),
  ]);
}

/**
 * Hides the splash after two frames, so the first rendered frame is on screen first. `drawn` runs
 * two frames later still, once the frame without the splash has been drawn.
 */
export function hideSplashAfterTwoFrames(doc: Document = document, drawn?: () => void): void {
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      doc.getElementById('splash')?.classList.add('hidden');
      if (drawn) requestAnimationFrame(() => requestAnimationFrame(drawn));
    }),
  );
}

// Finds the page's channel to the host: a web-kit message handler named "callback" (WebKitGTK)
// or the embedded browser's web view object. Without either the page runs on its own.

export type PostedMessage = Record<string, unknown>;

interface HostWindow {
  webkit?: { messageHandlers?: { callback?: { postMessage(message: unknown): void } } };
  chrome?: { webview?: { postMessage(message: unknown): void } };
}

function hostWindow(): HostWindow | undefined {
  return typeof window === 'undefined' ? undefined : (window as unknown as HostWindow);
}

export function hasHostBridge(): boolean {
  const w = hostWindow();
  return !!(w?.webkit?.messageHandlers?.callback || w?.chrome?.webview);
}

/** Posts one message object to the host; dropped when there is no host. */
export function postToHost(message: PostedMessage): void {
  const w = hostWindow();
  const handler = w?.webkit?.messageHandlers?.callback;
  if (handler) {
    handler.postMessage(message);
    return;
  }
  w?.chrome?.webview?.postMessage(message);
}

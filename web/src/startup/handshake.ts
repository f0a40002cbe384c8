export const FIRST_CHECK_MS = 1500;
export const RETRY_MS = 500;
export const MAX_REQUESTS = 40;
export const GIVE_UP_MESSAGE = '[main] schema handshake gave up after retries; UI may stay uninitialized';

interface HandshakeDeps {
  isReady(): boolean;
  requestInit(): void;
  log?(message: string): void;
}

/**
 * Asks the host for its state while the page is not ready: first 1.5 s after start, then every
 * 500 ms, 40 times at most. Returns a function that stops it.
 */
export function startInitHandshake({ isReady, requestInit, log = console.warn }: HandshakeDeps): () => void {
  let sent = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const check = () => {
    timer = undefined;
    if (isReady()) return;
    if (sent >= MAX_REQUESTS) {
      log(GIVE_UP_MESSAGE);
      return;
    }
    sent++;
    requestInit();
    timer = setTimeout(check, RETRY_MS);
  };
  timer = setTimeout(check, FIRST_CHECK_MS);
  return () => {
    if (timer !== undefined) clearTimeout(timer);
  };
}

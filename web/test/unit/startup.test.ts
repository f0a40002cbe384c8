// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { GIVE_UP_MESSAGE, startInitHandshake } from '../../src/startup/handshake';

describe('RequestInit handshake', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function run(readyAtMs: number | null, totalMs = 30000) {
    const sendTimes: number[] = [];
    const log = vi.fn();
    const start = Date.now();
    startInitHandshake({
      isReady: () => readyAtMs !== null && Date.now() - start >= readyAtMs,
      requestInit: () => sendTimes.push(Date.now() - start),
      log,
    });
    vi.advanceTimersByTime(totalMs);
    return { sendTimes, log };
  }

  it('a host that pushes its state before 1.5 s gets no request', () => {
    expect(run(1000).sendTimes).toEqual([]);
  });

  it('a host that answers the tenth request gets exactly ten, 500 ms apart from 1.5 s', () => {
    const { sendTimes, log } = run(6200);
    expect(sendTimes).toEqual(Array.from({ length: 10 }, (_, i) => 1500 + 500 * i));
    expect(log).not.toHaveBeenCalled();
  });

  it('a host that never answers gets 40 requests, then the give-up message once', () => {
    const { sendTimes, log } = run(null, 60000);
    expect(sendTimes).toHaveLength(40);
    expect(sendTimes.at(-1)).toBe(21000);
    expect(log).toHaveBeenCalledTimes(1);
    expect(log).toHaveBeenCalledWith(GIVE_UP_MESSAGE);
  });
});

describe('early error trap', () => {
  const trap = readFileSync(path.join(process.cwd(), 'src/boot/errorTrap.js'), 'utf8');
  const w = window as unknown as { __vzorFirstError?: string };

  beforeEach(() => {
    vi.useFakeTimers();
    delete w.__vzorFirstError;
    document.body.innerHTML = '<div id="root"></div><div id="splash" aria-hidden="true"></div>';
    new Function(trap)();
  });
  afterEach(() => vi.useRealTimers());

  const fallback = () => document.querySelector('#splash [data-startup-failure]')?.textContent ?? null;
  const fireError = (message: string, filename = '') =>
    window.dispatchEvent(new ErrorEvent('error', { message, filename, lineno: 3, colno: 7 }));

  it('shows the first error after 5 s; a later error does not replace it', () => {
    fireError('x'.repeat(600), 'main.js');
    fireError('second');
    vi.advanceTimersByTime(4999);
    expect(fallback()).toBeNull();
    vi.advanceTimersByTime(1);
    const text = fallback()!;
    expect(text).toMatch(/^Kelvorin UI failed to start\.\nError: x{500}\n\nPlease contact support with the log file:\n/);
    expect(text).toContain('$TMPDIR/kelvorin.log (/tmp/kelvorin.log when TMPDIR is not set)');
    expect(w.__vzorFirstError).toHaveLength(500);
  });

  it('names the file, line and column of an error', () => {
    fireError('boom', 'main.js');
    expect(w.__vzorFirstError).toBe('boom @main.js:3:7');
  });

  it('records unhandled rejections', () => {
    const e = new Event('unhandledrejection') as Event & { reason: unknown };
    e.reason = new Error('root element not found');
    window.dispatchEvent(e);
    expect(w.__vzorFirstError).toBe('unhandledrejection: root element not found');
  });

  it('without an error waits 12 s in all and says none was reported', () => {
    vi.advanceTimersByTime(11999);
    expect(fallback()).toBeNull();
    vi.advanceTimersByTime(1);
    expect(fallback()).toContain('No error was reported (the UI script may not have run).');
  });

  it('shows nothing when the page has rendered', () => {
    document.getElementById('root')!.appendChild(document.createElement('div'));
    fireError('late error');
    vi.advanceTimersByTime(13000);
    expect(fallback()).toBeNull();
  });
});

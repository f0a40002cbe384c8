// A stand-in for the plug-in's side of the bridge: records every posted message.
import { vi } from 'vitest';

export interface Posted {
  msg: string;
  [k: string]: unknown;
}

export function installMockHost(): Posted[] {
  const posted: Posted[] = [];
  const w = (globalThis as unknown as { window?: Record<string, unknown> }).window ?? {};
  (globalThis as { window?: unknown }).window = w;
  w.webkit = { messageHandlers: { callback: { postMessage: vi.fn((m: Posted) => posted.push(m)) } } };
  return posted;
}

export function removeMockHost(): void {
  const w = (globalThis as unknown as { window?: Record<string, unknown> }).window;
  if (w) delete w.webkit;
}

export const b64 = (text: string) => Buffer.from(text, 'utf8').toString('base64');
export const unb64 = (data: unknown) => Buffer.from(String(data), 'base64').toString('utf8');

/** Decoded tagged messages of one tag. */
export function taggedTexts(posted: Posted[], tag: number): string[] {
  return posted.filter((m) => m.msg === 'SAMFUI' && m.msgTag === tag).map((m) => unb64(m.data));
}

// Whether the maker has released a newer version than this page. Asked once, only when the page
// runs inside the program and the build has an update service; every failure means "no news".
import { create } from 'zustand';
import { hasHostBridge } from '../bridge/channel';
import { UPDATE_SERVICE_BASE } from './externalAddresses';

export const PAGE_VERSION = '1.0.2';

/** The first three dot-separated decimal numbers of a version text; 0.0.0 without them. */
export function versionNumbers(text: string): [number, number, number] {
  const m = /(\d+)\.(\d+)\.(\d+)/.exec(text);
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : [0, 0, 0];
}

/** `a` is newer than `b`: the first different number decides; equal versions are not newer. */
export function isNewerVersion(a: string, b: string): boolean {
  const x = versionNumbers(a);
  const y = versionNumbers(b);
  for (let i = 0; i < 3; i++) if (x[i] !== y[i]) return x[i] > y[i];
  return false;
}

type Fetch = (url: string) => Promise<{ ok: boolean; text(): Promise<string> }>;

/** The latest released version text, or null on any failure. */
export async function fetchLatestVersion(base = UPDATE_SERVICE_BASE, fetchFn: Fetch = (u) => fetch(u)): Promise<string | null> {
  if (base === '') return null;
  try {
    const res = await fetchFn(`${base.replace(/\/$/, '')}/api/kelvorin/version`);
    if (!res.ok) return null;
    const body: unknown = JSON.parse(await res.text());
    const v = typeof body === 'object' && body !== null ? (body as Record<string, unknown>).version : undefined;
    return typeof v === 'string' ? v : null;
  } catch {
    return null;
  }
}

export interface UpdateStatus {
  latest: string | null;
  hasUpdate: boolean;
}

export const useUpdateStatus = create<UpdateStatus>()(() => ({ latest: null, hasUpdate: false }));

let asked = false;

/** Runs the check once, the first time the chip asks; in a plain browser nothing is asked. */
export async function checkForUpdate(base = UPDATE_SERVICE_BASE, fetchFn?: Fetch): Promise<void> {
  if (asked || base === '' || !hasHostBridge()) return;
  asked = true;
  const latest = await fetchLatestVersion(base, fetchFn);
  useUpdateStatus.setState({ latest, hasUpdate: latest !== null && isNewerVersion(latest, PAGE_VERSION) });
}

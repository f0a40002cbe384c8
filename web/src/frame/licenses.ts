// What the About dialog lists: the native components of this build (checked-in data) and the
// npm packages of the page (written into the page when it is built).
import nativeCredits from './nativeCredits.json';
import lgpl from './licenses/LGPL-2.1.txt?raw';

export const PAGE_VERSION = '1.0.2';

export interface NativeCredit {
  name: string;
  category: 'core' | 'sdk' | 'backend';
  description?: string;
  license: string;
  url: string;
  licenseText: string;
  platforms: Record<string, string[]>;
}

export interface PackageNotice {
  key: string;
  licenses: string | string[];
  repository: string;
  publisher: string;
  licenseText: string;
}

const NATIVE_TEXTS: Record<string, string> = { ...nativeCredits.texts, lgpl };

export const NATIVE_CREDITS: NativeCredit[] = nativeCredits.records.map((r) => ({
  ...r,
  category: r.category as NativeCredit['category'],
  licenseText: NATIVE_TEXTS[r.text] ?? '',
}));

// The build replaces this text with the notices of the bundled packages.
const PACKAGE_NOTICES_JSON = '__KELVORIN_PACKAGE_NOTICES__';

/** The package notices of a generated table; anything damaged or missing gives an empty list. */
export function readPackageNotices(json: string): PackageNotice[] {
  try {
    const parsed = JSON.parse(json) as { packages?: Record<string, Omit<PackageNotice, 'key' | 'licenseText'> & { text: number }>; texts?: string[] };
    const texts = Array.isArray(parsed.texts) ? parsed.texts : [];
    return Object.entries(parsed.packages ?? {}).map(([key, p]) => ({
      key,
      licenses: p.licenses,
      repository: typeof p.repository === 'string' ? p.repository : '',
      publisher: typeof p.publisher === 'string' ? p.publisher : '',
      licenseText: texts[p.text] ?? '',
    }));
  } catch {
    return [];
  }
}

export const packageNotices = () => readPackageNotices(PACKAGE_NOTICES_JSON);

/** "name@version" split at its last "@" after the first character. */
export function splitPackageKey(key: string): { name: string; version: string } {
  const at = key.lastIndexOf('@');
  return at > 0 ? { name: key.slice(0, at), version: key.slice(at + 1) } : { name: key, version: '' };
}

const PLATFORM_NAMES: Record<string, string> = { windows: 'Windows', macos: 'macOS', linux: 'Linux' };
const BUILD_NAMES: Record<string, string> = { vst3: 'VST3', aax: 'AAX', au: 'AU', clap: 'CLAP', app: 'Standalone' };

/** "Linux: Standalone, VST3", platforms joined with " / ". */
export const usedInText = (platforms: Record<string, string[]>) =>
  Object.entries(platforms)
    .map(([p, kinds]) => `${PLATFORM_NAMES[p] ?? p}: ${kinds.map((k) => BUILD_NAMES[k] ?? k).join(', ')}`)
    .join(' / ');

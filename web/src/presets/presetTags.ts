// Tag categories, their keys in tag edit mode, and the folder and name prefixes that imply them.
import type { LibraryEntry } from '../stores/hostStateStore';

export interface TagCategory {
  name: string;
  key: string;
  folders: readonly string[];
  prefixes: readonly string[];
}

export const presetTagCategories: readonly TagCategory[] = [
  { name: 'Bass', key: '1', folders: ['bass'], prefixes: ['BAS', 'BS'] },
  { name: 'Bowed String', key: '2', folders: ['bowed string', 'bowed strings'], prefixes: ['STR'] },
  { name: 'Brass & Poly', key: '3', folders: ['brass & poly', 'brass & wind', 'brass'], prefixes: ['BRS', 'SYN'] },
  { name: 'Keyboard', key: '4', folders: ['keyboard', 'keys', 'organ', 'piano'], prefixes: ['KY', 'ELP', 'EP', 'ORG', 'OR'] },
  { name: 'Lead', key: '5', folders: ['lead', 'leads'], prefixes: ['LD', 'LED'] },
  { name: 'Mallet & Bell', key: '6', folders: ['mallet & bell', 'bells'], prefixes: ['BEL', 'BL'] },
  { name: 'Pad & Strings', key: '7', folders: ['pad & strings', 'pads'], prefixes: ['PAD', 'PD', 'VO'] },
  { name: 'Plucked String', key: '8', folders: ['plucked string', 'plucked strings', 'plucks', 'guitar'], prefixes: ['PLK', 'GT'] },
  {
    name: 'SE & Percussions',
    key: '9',
    folders: ['se & percussions', 'se & perc', 'fx', 'drums & perc', 'percussion'],
    prefixes: ['FX', 'SFX', 'PRC', 'DR'],
  },
  { name: 'Seq & Arp', key: '0', folders: ['seq & arp', 'sequence'], prefixes: ['ARP', 'AR', 'SEQ'] },
  { name: 'Woodwinds', key: '-', folders: ['woodwinds', 'woodwind'], prefixes: ['WW'] },
];

export const TAG_NAMES = presetTagCategories.map((c) => c.name);

export const folderTagAliases: ReadonlyMap<string, string> = new Map(presetTagCategories.flatMap((c) => c.folders.map((f) => [f, c.name] as const)));
export const prefixTagAliases: ReadonlyMap<string, string> = new Map(presetTagCategories.flatMap((c) => c.prefixes.map((p) => [p, c.name] as const)));

/** The category that a tag-edit key toggles, or null. */
export const tagForKey = (key: string): string | null => presetTagCategories.find((c) => c.key === key)?.name ?? null;

/** Only the eleven names, each once, in category order. */
export function normalizeTags(tags: unknown): string[] {
  if (!Array.isArray(tags)) return [];
  const given = new Set(tags.filter((t): t is string => typeof t === 'string'));
  return TAG_NAMES.filter((n) => given.has(n));
}

export type TagOrigin = 'meta' | 'folder' | 'prefix' | 'none';

/** Two or three letters, then a space or an underscore. */
const PREFIX_RE = /^([A-Za-z]{2,3})([ _])/;

/** The alias prefix of a name with its separator, or null. */
export function namePrefix(name: string): { prefix: string; tag: string } | null {
  const m = PREFIX_RE.exec(name);
  if (!m) return null;
  const tag = prefixTagAliases.get(m[1].toUpperCase());
  return tag ? { prefix: m[0], tag } : null;
}

const folderAlias = (piece: string) => folderTagAliases.get(piece.replace(/^- /, '').trim().toLowerCase()) ?? null;

/** Tags of an entry with where they come from: its own list, then its deepest alias folder, then its name prefix. */
export function effectiveTags(entry: LibraryEntry): { tags: string[]; origin: TagOrigin } {
  if (entry.isBuiltin) return { tags: [], origin: 'none' };
  if (Array.isArray(entry.tags)) return { tags: normalizeTags(entry.tags), origin: 'meta' };
  const folders = entry.path.split(/[/\\]/).filter((p) => p !== '').slice(0, -1);
  for (let i = folders.length - 1; i >= 0; i--) {
    const tag = folderAlias(folders[i]);
    if (tag) return { tags: [tag], origin: 'folder' };
  }
  const prefix = namePrefix(entry.name);
  if (prefix) return { tags: [prefix.tag], origin: 'prefix' };
  return { tags: [], origin: 'none' };
}

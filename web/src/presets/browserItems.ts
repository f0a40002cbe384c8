// The browser's items, filters, counts and navigation scope: derived once per library and kind,
// so filtering thousands of entries on every keystroke stays cheap.
import type { LibraryEntry } from '../stores/hostStateStore';
import { effectiveTags, namePrefix, normalizeTags, TAG_NAMES, type TagOrigin } from './presetTags';
import { pathPieces, type NavScope } from './presetTree';

export type SourceKind = 'factory' | 'artist' | 'user';

export interface PresetSource {
  kind: SourceKind;
  key: string;
  label: string;
  /** The artist's root folder. */
  root?: string;
}

export const FACTORY_SOURCE: PresetSource = { kind: 'factory', key: 'factory', label: 'Factory' };
export const USER_SOURCE: PresetSource = { kind: 'user', key: 'user', label: 'User' };

function sourceOfPieces(entry: LibraryEntry, pieces: readonly string[]): PresetSource {
  if (entry.isBuiltin) return FACTORY_SOURCE;
  if (!entry.isFactory) return USER_SOURCE;
  const first = pieces[0];
  if (pieces.length > 1 && first.startsWith('- ')) return { kind: 'artist', key: `artist:${first}`, label: first.slice(2), root: first };
  return FACTORY_SOURCE;
}

export const sourceOf = (entry: LibraryEntry): PresetSource => sourceOfPieces(entry, pathPieces(entry.path));

export interface PresetBrowserItem {
  entry: LibraryEntry;
  path: string;
  name: string;
  prefix: string;
  rest: string;
  tags: string[];
  tagOrigin: TagOrigin;
  source: PresetSource;
  folder: string;
  /** The count keys of the folder and each folder above it, outermost first. */
  folderKeys: string[];
  isBuiltin: boolean;
  haystack: string;
}

export function deriveItem(entry: LibraryEntry): PresetBrowserItem {
  const isBuiltin = !!entry.isBuiltin;
  const prefix = isBuiltin ? '' : (namePrefix(entry.name)?.prefix ?? '');
  const { tags, origin } = effectiveTags(entry);
  // The path is split once: thousands of entries are derived when the library arrives.
  const pieces = pathPieces(entry.path);
  const source = sourceOfPieces(entry, pieces);
  const folders = pieces.slice(source.kind === 'artist' ? 1 : 0, -1);
  const haystack = [entry.name, ...folders.map((f) => f.replace(/^- /, '')), source.label, ...tags].join(' ').toLowerCase();
  const folderKeys: string[] = [];
  let folder = '';
  for (const f of folders) {
    folder = folder === '' ? f : `${folder}/${f}`;
    folderKeys.push(folderCountKey(source.key, folder));
  }
  return {
    entry,
    path: entry.path,
    name: entry.name,
    prefix,
    rest: entry.name.slice(prefix.length),
    tags,
    tagOrigin: origin,
    source,
    folder,
    folderKeys,
    isBuiltin,
    haystack,
  };
}

const sourceRank = (s: PresetSource) => (s.kind === 'factory' ? 0 : s.kind === 'artist' ? 1 : 2);

/** Items in browser order: Factory, artists by label, User; built-in last; names case- and accent-blind; then paths. */
export function deriveItems(entries: readonly LibraryEntry[], lang = 'en'): PresetBrowserItem[] {
  const collator = new Intl.Collator(lang, { sensitivity: 'base' });
  const items = entries.map(deriveItem);
  return items.sort(
    (a, b) =>
      sourceRank(a.source) - sourceRank(b.source) ||
      (a.source.kind === 'artist' && b.source.kind === 'artist' ? collator.compare(a.source.label, b.source.label) : 0) ||
      (a.isBuiltin ? 1 : 0) - (b.isBuiltin ? 1 : 0) ||
      collator.compare(a.name, b.name) ||
      (a.path < b.path ? -1 : a.path > b.path ? 1 : 0),
  );
}

export type FilterSource =
  | { kind: 'all' }
  | { kind: 'favorites' }
  | { kind: 'recent' }
  | { kind: 'source'; key: string; folder: string | null };

export interface PresetFilter {
  source: FilterSource;
  query: string;
  tags: string[];
  untagged: boolean;
}

export const defaultFilter = (): PresetFilter => ({ source: { kind: 'all' }, query: '', tags: [], untagged: false });

export const isFilterActive = (f: PresetFilter) => f.source.kind !== 'all' || f.tags.length > 0 || f.untagged || f.query.trim() !== '';

export const searchWords = (query: string) => query.toLowerCase().split(/\s+/).filter((w) => w !== '');

export interface MatchContext {
  favorites: readonly string[];
  recents: readonly string[];
}

function matchesSource(item: PresetBrowserItem, source: FilterSource, favorites: ReadonlySet<string>, recents: ReadonlySet<string>): boolean {
  switch (source.kind) {
    case 'all':
      return true;
    case 'favorites':
      return favorites.has(item.path);
    case 'recent':
      return recents.has(item.path);
    case 'source':
      if (item.source.key !== source.key) return false;
      return source.folder === null || item.folder === source.folder || item.folder.startsWith(`${source.folder}/`);
  }
}

const matchesTags = (item: PresetBrowserItem, tags: readonly string[], untagged: boolean) =>
  untagged ? !item.isBuiltin && item.tags.length === 0 : tags.length === 0 || tags.some((t) => item.tags.includes(t));

const matchesWords = (item: PresetBrowserItem, words: readonly string[]) => words.every((w) => item.haystack.includes(w));

/** The items that match, in item order (recents: newest first); a sticky path stays in the list. */
export function filterItems(items: readonly PresetBrowserItem[], filter: PresetFilter, ctx: MatchContext, stickyPath: string | null = null): PresetBrowserItem[] {
  const favorites = new Set(ctx.favorites);
  const recents = new Set(ctx.recents);
  const words = searchWords(filter.query);
  const out = items.filter(
    (it) =>
      it.path === stickyPath ||
      (matchesSource(it, filter.source, favorites, recents) && matchesTags(it, filter.tags, filter.untagged) && matchesWords(it, words)),
  );
  if (filter.source.kind === 'recent') {
    const rank = new Map(ctx.recents.map((p, i) => [p, i]));
    out.sort((a, b) => (rank.get(a.path) ?? Infinity) - (rank.get(b.path) ?? Infinity));
  }
  return out;
}

export interface BrowserCounts {
  all: number;
  favorites: number;
  recent: number;
  /** By source key, and by `${sourceKey}|${folder}` for folders. */
  sources: Record<string, number>;
  tags: Record<string, number>;
  untagged: number;
}

export const folderCountKey = (sourceKey: string, folder: string) => `${sourceKey}|${folder}`;

/**
 * The counts on every button, in one pass: each item adds to each button whose own filter
 * (this filter with only that button changed) it would match.
 */
export function countItems(items: readonly PresetBrowserItem[], filter: PresetFilter, ctx: MatchContext): BrowserCounts {
  const favorites = new Set(ctx.favorites);
  const recents = new Set(ctx.recents);
  const words = searchWords(filter.query);
  const counts: BrowserCounts = { all: 0, favorites: 0, recent: 0, sources: {}, tags: Object.fromEntries(TAG_NAMES.map((t) => [t, 0])), untagged: 0 };
  const add = (key: string) => (counts.sources[key] = (counts.sources[key] ?? 0) + 1);
  for (const it of items) {
    if (!matchesWords(it, words)) continue;
    const srcOk = matchesSource(it, filter.source, favorites, recents);
    if (srcOk) {
      for (const t of it.tags) counts.tags[t]++;
      if (!it.isBuiltin && it.tags.length === 0) counts.untagged++;
    }
    if (!matchesTags(it, filter.tags, filter.untagged)) continue;
    counts.all++;
    if (favorites.has(it.path)) counts.favorites++;
    if (recents.has(it.path)) counts.recent++;
    add(it.source.key);
    for (const key of it.folderKeys) add(key);
  }
  return counts;
}

export type SourceList = { source: PresetSource; folders: string[] }[];
const sourceLists = new WeakMap<readonly PresetBrowserItem[], SourceList>();

/** Each source with its folder prefixes sorted by text, in the order Factory, artists, User; once per item list. */
export function sourcesOf(items: readonly PresetBrowserItem[]): SourceList {
  let list = sourceLists.get(items);
  if (!list) sourceLists.set(items, (list = collectSources(items)));
  return list;
}

function collectSources(items: readonly PresetBrowserItem[]): SourceList {
  const map = new Map<string, { source: PresetSource; folders: Set<string> }>();
  for (const it of items) {
    let s = map.get(it.source.key);
    if (!s) map.set(it.source.key, (s = { source: it.source, folders: new Set() }));
    // A folder key is the source key, "|" and the folder.
    for (const key of it.folderKeys) s.folders.add(key.slice(it.source.key.length + 1));
  }
  const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
  return [...map.values()]
    .sort((a, b) => sourceRank(a.source) - sourceRank(b.source) || collator.compare(a.source.label, b.source.label))
    .map((s) => ({ source: s.source, folders: [...s.folders].sort() }));
}

const stripDash = (piece: string) => piece.replace(/^- /, '');

/** The folder's last piece as a button or a summary names it. */
export const folderLabel = (folder: string) => stripDash(folder.split('/').pop() ?? folder);

/** The scope's label: source, tags, query, joined with " · "; null when nothing filters. */
export function filterSummary(filter: PresetFilter, sourceLabel: (key: string) => string): string | null {
  if (!isFilterActive(filter)) return null;
  const parts: string[] = [];
  const s = filter.source;
  if (s.kind === 'favorites') parts.push('★');
  else if (s.kind === 'recent') parts.push('Recent');
  else if (s.kind === 'source') parts.push(s.folder ? folderLabel(s.folder) : sourceLabel(s.key));
  if (filter.untagged) parts.push('Untagged');
  else if (filter.tags.length > 0) parts.push(filter.tags.join(' / '));
  const q = filter.query.trim();
  if (q !== '') parts.push(`“${q}”`);
  return parts.join(' · ');
}

export function sourceLabelOf(items: readonly PresetBrowserItem[], key: string): string {
  if (key === 'factory') return 'Factory';
  if (key === 'user') return 'User';
  return items.find((it) => it.source.key === key)?.source.label ?? (key.startsWith('artist:') ? stripDash(key.slice(7)) : key);
}

export const sameScope = (a: NavScope | null, b: NavScope | null) =>
  a === b || (a !== null && b !== null && a.label === b.label && a.paths.length === b.paths.length && a.paths.every((p, i) => p === b.paths[i]));

export const sameFilterButQuery = (a: PresetFilter, b: PresetFilter) =>
  JSON.stringify({ ...a, query: '' }) === JSON.stringify({ ...b, query: '' });

export { normalizeTags };

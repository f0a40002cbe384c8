// The library as the preset menu shows it: a folder tree with grouped top level, and the
// previous / next targets of the step buttons.
import type { LibraryEntry } from '../stores/hostStateStore';

export interface PresetFolderNode {
  type: 'folder';
  key: string;
  name: string;
  children: PresetTreeItem[];
}
export interface PresetLeafNode {
  type: 'preset';
  key: string;
  name: string;
  entry: LibraryEntry;
}
export interface PresetSeparator {
  type: 'separator';
  key: string;
}
export type PresetTreeNode = PresetFolderNode | PresetLeafNode;
export type PresetTreeItem = PresetTreeNode | PresetSeparator;

const ARTIST_PREFIX = '- ';
const INITIALIZE_FOLDER = '- Initialize';

/** One collator for the menu's order; locale order of the page. */
const collator = new Intl.Collator(undefined, { numeric: true });
export const localeCompare = (a: string, b: string) => collator.compare(a, b);

export const pathPieces = (path: string) => path.split(/[/\\]/).filter((p) => p !== '');

/** Folders by name; presets with built-in ones last, then by name. */
function sortLevel(items: PresetTreeNode[]): PresetTreeNode[] {
  return items.sort((a, b) => {
    if (a.type !== b.type) return a.type === 'folder' ? -1 : 1;
    if (a.type === 'preset' && b.type === 'preset') {
      const ab = a.entry.isBuiltin ? 1 : 0;
      const bb = b.entry.isBuiltin ? 1 : 0;
      if (ab !== bb) return ab - bb;
    }
    return localeCompare(a.name, b.name);
  });
}

function sortDeep(items: PresetTreeNode[]): PresetTreeNode[] {
  for (const n of items) if (n.type === 'folder') n.children = sortDeep(n.children as PresetTreeNode[]);
  return sortLevel(items);
}

/** Every folder of a subtree holds only built-in entries. */
function onlyBuiltins(node: PresetFolderNode): boolean {
  return node.children.every((c) => (c.type === 'folder' ? onlyBuiltins(c) : c.type === 'preset' ? !!c.entry.isBuiltin : true));
}

/** The tree of the entries, with the top level grouped: folders, artists, presets, Initialize. */
export function buildPresetTree(entries: readonly LibraryEntry[]): PresetTreeItem[] {
  const root: PresetTreeNode[] = [];
  const folders = new Map<string, PresetFolderNode>();
  const levelOf = (pieces: string[]): PresetTreeNode[] => {
    let level = root;
    for (let i = 0; i < pieces.length; i++) {
      const key = pieces.slice(0, i + 1).join('/');
      let folder = folders.get(key);
      if (!folder) {
        folder = { type: 'folder', key, name: pieces[i], children: [] };
        folders.set(key, folder);
        level.push(folder);
      }
      level = folder.children as PresetTreeNode[];
    }
    return level;
  };
  for (const entry of entries) {
    const pieces = pathPieces(entry.path);
    levelOf(pieces.slice(0, -1)).push({ type: 'preset', key: entry.path, name: entry.name, entry });
  }
  sortDeep(root);

  const ordinary: PresetTreeNode[] = [];
  const artists: PresetTreeNode[] = [];
  const presets: PresetTreeNode[] = [];
  let initialize: PresetFolderNode | null = null;
  for (const n of root) {
    if (n.type === 'preset') presets.push(n);
    else if (n.name === INITIALIZE_FOLDER && onlyBuiltins(n)) initialize = { ...n, name: 'Initialize' };
    else if (n.name.startsWith(ARTIST_PREFIX)) artists.push({ ...n, name: n.name.slice(ARTIST_PREFIX.length) });
    else ordinary.push(n);
  }
  const out: PresetTreeItem[] = [...ordinary];
  if (ordinary.length > 0 && artists.length > 0) out.push({ type: 'separator', key: 'sep:artists' });
  out.push(...artists);
  if (artists.length > 0 && presets.length > 0) out.push({ type: 'separator', key: 'sep:presets' });
  out.push(...presets);
  if (initialize) out.push({ type: 'separator', key: 'sep:initialize' }, initialize);
  return out;
}

/** The children of the folder with that key, or null when the tree has none. */
export function findFolder(items: readonly PresetTreeItem[], key: string): PresetFolderNode | null {
  for (const n of items) {
    if (n.type !== 'folder') continue;
    if (n.key === key) return n;
    if (key.startsWith(`${n.key}/`)) return findFolder(n.children, key);
  }
  return null;
}

/** The path up to its last separator; empty at the top level. */
export function folderOfPath(path: string): string {
  return path.slice(0, Math.max(0, Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'))));
}

/** The folder name the chip shows: the last piece, an artist folder under the root without "- ". */
export function folderChipName(path: string | null): string | null {
  if (!path) return null;
  const pieces = pathPieces(path).slice(0, -1);
  if (pieces.length === 0) return null;
  const last = pieces[pieces.length - 1];
  return pieces.length === 1 && last.startsWith(ARTIST_PREFIX) ? last.slice(ARTIST_PREFIX.length) : last;
}

export interface NavScope {
  label: string;
  paths: string[];
}

export interface StepTargets {
  prev: string | null;
  next: string | null;
  inScope: boolean;
}

const NONE: StepTargets = { prev: null, next: null, inScope: false };

function around(order: readonly string[], current: string, inScope: boolean): StepTargets {
  const i = order.indexOf(current);
  if (i < 0 || order.length < 2) return { ...NONE, inScope };
  return { prev: order[(i - 1 + order.length) % order.length], next: order[(i + 1) % order.length], inScope };
}

/** Per library list: its paths, and each folder's paths in step order; built once per list. */
interface StepIndex {
  listed: Set<string>;
  folders: Map<string, LibraryEntry[]>;
  sorted: Set<string>;
}
const stepIndexes = new WeakMap<readonly LibraryEntry[], StepIndex>();

function stepIndexOf(entries: readonly LibraryEntry[]): StepIndex {
  let index = stepIndexes.get(entries);
  if (!index) {
    index = { listed: new Set(), folders: new Map(), sorted: new Set() };
    for (const e of entries) {
      index.listed.add(e.path);
      const folder = folderOfPath(e.path);
      const list = index.folders.get(folder);
      if (list) list.push(e);
      else index.folders.set(folder, [e]);
    }
    stepIndexes.set(entries, index);
  }
  return index;
}

/** Previous and next of the current file: in the browser's results when it is among them, else in its folder. */
export function presetStepTargets(entries: readonly LibraryEntry[], current: string | null, scope: NavScope | null): StepTargets {
  if (current === null) return NONE;
  const index = stepIndexOf(entries);
  // The scope changes with every search keystroke: it is walked only when it holds the current file.
  if (scope && scope.paths.length > 0 && scope.paths.includes(current)) {
    const order = [...new Set(scope.paths.filter((p) => index.listed.has(p)))];
    if (order.includes(current)) return around(order, current, true);
  }
  if (!index.listed.has(current)) return NONE;
  const folder = folderOfPath(current);
  const inFolder = index.folders.get(folder) ?? [];
  if (!index.sorted.has(folder)) {
    inFolder.sort((a, b) => (a.isBuiltin ? 1 : 0) - (b.isBuiltin ? 1 : 0) || localeCompare(a.name, b.name));
    index.sorted.add(folder);
  }
  return around(
    inFolder.map((e) => e.path),
    current,
    false,
  );
}

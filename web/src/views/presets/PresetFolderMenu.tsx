// The cascading folder menu of the library: the preset bar's menus, and the menus of other views
// that pick a preset. Levels are placed inside the editor frame and render only the rows in view,
// so a folder of thousands of presets opens at once.
import Box from '@mui/material/Box';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useFocusRealm } from '../../controls/focusRealm';
import {
  columnLayout,
  columnWidth,
  ITEM_H,
  listHeight,
  menuBounds,
  rootPosition,
  SEPARATOR_H,
  shiftUpRootTop,
  SINGLE_COLUMN_MAX_W,
  submenuPosition,
  type Bounds,
} from '../../presets/folderMenuGeometry';
import { buildPresetTree, findFolder, type PresetTreeItem } from '../../presets/presetTree';
import type { LibraryEntry } from '../../stores/hostStateStore';
import { FONT_FAMILY } from '../../theme/theme';

export interface FolderMenuExtraItem {
  key: string;
  label: string;
  action: () => void;
  disabled?: boolean;
}

export interface PresetFolderMenuProps {
  entries: readonly LibraryEntry[];
  anchorEl: HTMLElement | null;
  open: boolean;
  emptyText: string;
  rootFolder?: string | null;
  keepOpenOnSelect?: boolean;
  currentPath?: string | null;
  extraItems?: readonly FolderMenuExtraItem[];
  shiftUpRoot?: boolean;
  onChoose: (entry: LibraryEntry) => void;
  onClose: () => void;
  /** Presses inside these elements do not count as outside clicks (the menu's own opener). */
  ignoreOutside?: () => (HTMLElement | null)[];
}

let measureCtx: CanvasRenderingContext2D | null | undefined;
const measured = new Map<string, number>();

/** Width of a name at 16 px in the page's font, or null when text cannot be measured. */
function nameWidth(name: string): number | null {
  if (measureCtx === undefined) {
    try {
      measureCtx = document.createElement('canvas').getContext('2d');
    } catch {
      measureCtx = null;
    }
    if (measureCtx) measureCtx.font = `16px ${FONT_FAMILY}`;
  }
  if (!measureCtx) return null;
  let w = measured.get(name);
  if (w === undefined) {
    w = measureCtx.measureText(name).width;
    measured.set(name, w);
  }
  return w;
}

function widestName(items: readonly PresetTreeItem[]): number | null {
  let widest = 0;
  for (const it of items) {
    if (it.type === 'separator') continue;
    const w = nameWidth(it.name);
    if (w === null) return null;
    widest = Math.max(widest, w);
  }
  return widest;
}

const rectOf = (el: Element): Bounds => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
};

interface Row {
  item: PresetTreeItem | { type: 'extra'; key: string; extra: FolderMenuExtraItem } | { type: 'empty'; key: string };
  top: number;
  left: number;
  height: number;
}

interface LevelGeometry {
  rows: Row[];
  left: number;
  top: number;
  width: number;
  height: number;
  contentH: number;
  columns: boolean;
  columnW: number;
  columnCount: number;
}

const OVERSCAN = 96;

function levelGeometry(
  items: readonly PresetTreeItem[],
  extras: readonly FolderMenuExtraItem[],
  emptyText: string,
  place: (width: number, height: number, usableH: number) => { left: number; top: number },
  usableHAt: number,
  bounds: Bounds,
  allowColumns: boolean,
): LevelGeometry {
  const presetsOnly = allowColumns && items.length > 0 && extras.length === 0 && items.every((i) => i.type === 'preset');
  const usableW = bounds.right - bounds.left;
  if (presetsOnly) {
    const colW = columnWidth(widestName(items));
    const layout = columnLayout(items.length, usableHAt, usableW, colW);
    const pos = place(layout.width, layout.height, usableHAt);
    const rows = items.map((item, i) => ({
      item,
      left: Math.floor(i / layout.rows) * colW,
      top: 4 + (i % layout.rows) * ITEM_H,
      height: ITEM_H,
    }));
    return { rows, ...pos, width: layout.width, height: layout.height, contentH: layout.rows * ITEM_H + 8, columns: true, columnW: colW, columnCount: layout.columns };
  }
  const rows: Row[] = [];
  let y = 3;
  const push = (item: Row['item'], h: number) => {
    rows.push({ item, top: y, left: 0, height: h });
    y += h;
  };
  if (items.length === 0) push({ type: 'empty', key: 'empty' }, ITEM_H);
  for (const it of items) push(it, it.type === 'separator' ? SEPARATOR_H : ITEM_H);
  if (extras.length > 0) {
    push({ type: 'separator', key: 'sep:extras' }, 5);
    for (const e of extras) push({ type: 'extra', key: `extra:${e.key}`, extra: e }, ITEM_H);
  }
  const separators = items.filter((i) => i.type === 'separator').length;
  const contentH = listHeight(Math.max(1, items.length - separators), separators, extras.length);
  const named = [...items, ...extras.map((e) => ({ type: 'folder', key: e.key, name: e.label, children: [] }) as PresetTreeItem)];
  const widest = widestName(named.length > 0 ? named : [{ type: 'folder', key: '', name: emptyText, children: [] }]);
  const width = Math.min(SINGLE_COLUMN_MAX_W, Math.max(140, (widest ?? 250) + 48));
  const height = Math.min(contentH, bounds.bottom - bounds.top);
  const pos = place(width, height, usableHAt);
  return { rows, ...pos, width, height: Math.min(height, bounds.bottom - pos.top), contentH, columns: false, columnW: width, columnCount: 1 };
}

/** The cascading menu of a library's folders and presets. */
export function PresetFolderMenu(props: PresetFolderMenuProps) {
  const { entries, anchorEl, open, emptyText, rootFolder = null, keepOpenOnSelect = false, currentPath = null, extraItems = [], shiftUpRoot = false, onChoose, onClose, ignoreOutside } = props;
  const tree = useMemo(() => buildPresetTree(entries), [entries]);
  const rootItems = useMemo(() => (rootFolder ? (findFolder(tree, rootFolder)?.children ?? []) : tree), [tree, rootFolder]);
  // One open submenu per level: its folder key and the top of the item that opened it.
  const [opened, setOpened] = useState<{ key: string; itemTop: number }[]>([]);
  const [scrolls, setScrolls] = useState<Record<number, number>>({});
  const [, setTick] = useState(0);
  const levelEls = useRef<(HTMLDivElement | null)[]>([]);

  useEffect(() => {
    if (!open) {
      setOpened([]);
      setScrolls({});
    }
  }, [open]);
  useEffect(() => setOpened([]), [rootFolder]);

  // Opened from the keyboard, the menu takes the focus so that its items and Escape are in reach.
  // While open, Tab goes round the menu and its opener (the bar's name box with its pin and
  // arrows), Escape closes it, and so does the focus going anywhere else: a menu left open behind
  // the focus floated over the page and over the dialogs opened later.
  const opener = useRef<HTMLElement | null>(null);
  const focusWasInside = useRef(false);
  useEffect(() => {
    if (!open) {
      // A choice or Escape removed the focused item: the focus goes back to the opener.
      const a = document.activeElement;
      if (focusWasInside.current && (!a || a === document.body)) opener.current?.focus();
      focusWasInside.current = false;
      return;
    }
    const a = document.activeElement;
    opener.current = a instanceof HTMLElement && a !== document.body ? a : null;
    if (!opener.current?.matches(':focus-visible')) return;
    levelEls.current[0]?.querySelector<HTMLElement>('.fm-item:not(:disabled)')?.focus();
  }, [open]);
  const realm = () => [...(ignoreOutside?.() ?? []), ...levelEls.current];
  useFocusRealm(open, {
    elements: realm,
    onEscape: () => {
      const back = opener.current?.isConnected ? opener.current : anchorEl;
      onClose();
      back?.focus();
    },
    onLeave: onClose,
  });
  // Set when a submenu opened from the keyboard: its first item takes the focus once drawn.
  const focusLevel = useRef<number | null>(null);
  useLayoutEffect(() => {
    const level = focusLevel.current;
    if (level === null) return;
    focusLevel.current = null;
    levelEls.current[level]?.querySelector<HTMLElement>('.fm-item:not(:disabled)')?.focus();
  });

  // Re-place on window resizes.
  useEffect(() => {
    if (!open) return;
    const onResize = () => setTick((n) => n + 1);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      const t = e.target as Node | null;
      if (!t) return;
      if (levelEls.current.some((el) => el?.contains(t))) return;
      if ((ignoreOutside?.() ?? []).some((el) => el?.contains(t))) return;
      onClose();
    };
    document.addEventListener('pointerdown', onDown, true);
    return () => document.removeEventListener('pointerdown', onDown, true);
  }, [open, onClose, ignoreOutside]);

  useLayoutEffect(() => {
    // A level that opened scrolled keeps its scroll position in state; reset DOM to match.
    levelEls.current.forEach((el, i) => {
      if (el && (scrolls[i] ?? 0) !== el.scrollTop) el.scrollTop = scrolls[i] ?? 0;
    });
  });

  if (!open || !anchorEl) return null;
  const frame = anchorEl.closest('[data-synth-frame]') ?? document.documentElement;
  const bounds = menuBounds(frame === document.documentElement ? { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight } : rectOf(frame));
  const anchor = rectOf(anchorEl);

  const levels: { items: readonly PresetTreeItem[]; geo: LevelGeometry }[] = [];
  const rootGeo = levelGeometry(
    rootItems,
    extraItems,
    emptyText,
    (w, h) => (shiftUpRoot ? { left: rootPosition(anchor, w, bounds).left, top: shiftUpRootTop(anchor, h, bounds) } : rootPosition(anchor, w, bounds)),
    shiftUpRoot ? bounds.bottom - bounds.top : bounds.bottom - Math.max(bounds.top, anchor.bottom),
    bounds,
    !shiftUpRoot,
  );
  levels.push({ items: rootItems, geo: rootGeo });
  let parentItems = rootItems;
  for (const o of opened) {
    const folder = parentItems.find((i) => i.type === 'folder' && i.key === o.key);
    if (!folder || folder.type !== 'folder') break;
    const parent = levels[levels.length - 1].geo;
    const parentRect = { left: parent.left, top: parent.top, right: parent.left + parent.width, bottom: parent.top + parent.height };
    const geo = levelGeometry(
      folder.children,
      [],
      emptyText,
      (w, h) => submenuPosition(parentRect, o.itemTop, w, h, bounds),
      bounds.bottom - Math.max(bounds.top, o.itemTop),
      bounds,
      true,
    );
    levels.push({ items: folder.children, geo });
    parentItems = folder.children;
  }

  const openSubmenu = (level: number, key: string, el: HTMLElement) => {
    const itemTop = el.getBoundingClientRect().top - 3;
    setOpened((prev) => (prev[level]?.key === key ? prev.slice(0, level + 1) : [...prev.slice(0, level), { key, itemTop }]));
  };
  const closeBelow = (level: number) => setOpened((prev) => (prev.length > level ? prev.slice(0, level) : prev));

  const choose = (entry: LibraryEntry) => {
    if (!keepOpenOnSelect) onClose();
    onChoose(entry);
  };

  // Rows are plain elements styled by their level: a large folder renders hundreds of them.
  const renderRow = (row: Row, level: number): ReactNode => {
    const it = row.item;
    const geo = levels[level].geo;
    const style = geo.columns
      ? { top: row.top, left: row.left, height: row.height, width: geo.columnW }
      : { top: row.top, left: 0, right: 0, height: row.height };
    if (it.type === 'separator') return <div key={it.key} role="separator" className="fm-sep" style={style} />;
    const common = { type: 'button' as const, role: 'menuitem', 'data-page-keys': 'Enter Space', className: 'fm-item', style };
    if (it.type === 'empty') {
      return (
        <button key="empty" {...common} disabled>
          {emptyText}
        </button>
      );
    }
    if (it.type === 'extra') {
      return (
        <button
          key={it.key}
          {...common}
          disabled={it.extra.disabled}
          onMouseEnter={() => closeBelow(level)}
          onClick={() => {
            onClose();
            it.extra.action();
          }}
        >
          {it.extra.label}
        </button>
      );
    }
    if (it.type === 'folder') {
      return (
        <button
          key={`f:${it.key}`}
          {...common}
          aria-haspopup="menu"
          aria-expanded={opened[level]?.key === it.key}
          data-folder-key={it.key}
          onMouseEnter={(e) => openSubmenu(level, it.key, e.currentTarget)}
          onClick={(e) => {
            // A click from Enter or Space (no pointer) moves on into the submenu.
            if (e.detail === 0) focusLevel.current = level + 1;
            openSubmenu(level, it.key, e.currentTarget);
          }}
        >
          <span className="fm-name">{it.name}</span>
          <span className="fm-arrow" aria-hidden="true">
            ▶
          </span>
        </button>
      );
    }
    return (
      <button
        key={`p:${it.key}`}
        {...common}
        aria-current={it.entry.path === currentPath ? 'true' : undefined}
        data-preset-path={it.entry.path}
        onMouseEnter={() => closeBelow(level)}
        onClick={() => choose(it.entry)}
      >
        <span className="fm-name">{it.name}</span>
      </button>
    );
  };

  return createPortal(
    <>
      {levels.map(({ geo }, level) => {
        const scrollTop = scrolls[level] ?? 0;
        const visible = geo.rows.filter((r) => r.top + r.height >= scrollTop - OVERSCAN && r.top <= scrollTop + geo.height + OVERSCAN);
        return (
          <Box
            key={level}
            ref={(el: HTMLDivElement | null) => {
              levelEls.current[level] = el;
            }}
            role="menu"
            data-folder-menu-level={level}
            data-menu-columns={geo.columnCount}
            onFocus={() => {
              focusWasInside.current = true;
            }}
            onScroll={(e) => {
              const top = (e.currentTarget as HTMLElement).scrollTop;
              setScrolls((s) => (s[level] === top ? s : { ...s, [level]: top }));
            }}
            style={{ left: geo.left, top: geo.top, width: geo.width, height: geo.height }}
            sx={{
              position: 'fixed',
              // A modal's own: a menu opened from a dialog lies over it, a dialog opened later
              // (appended after the menu) over the menu.
              zIndex: 1300,
              overflowX: 'hidden',
              overflowY: 'auto',
              boxSizing: 'border-box',
              background: 'rgba(32,40,46,0.97)',
              border: '1px solid rgba(255,255,255,0.14)',
              borderRadius: '6px',
              boxShadow: '0 8px 24px rgba(0,0,0,0.45)',
              fontFamily: FONT_FAMILY,
              '& .fm-item': {
                all: 'unset',
                position: 'absolute',
                boxSizing: 'border-box',
                display: 'flex',
                alignItems: 'center',
                gap: '8px',
                padding: '0 10px',
                fontSize: 16,
                lineHeight: '32px',
                whiteSpace: 'nowrap',
                overflow: 'hidden',
                cursor: 'pointer',
                color: '#e6ebee',
              },
              '& .fm-item:hover, & .fm-item:focus-visible': { background: 'rgba(79,195,247,0.18)' },
              '& .fm-item[aria-current="true"]': { background: 'rgba(79,195,247,0.32)', color: '#fff' },
              '& .fm-item:disabled': { color: 'rgba(255,255,255,0.45)', cursor: 'default', background: 'none' },
              '& .fm-name': { flex: 1, overflow: 'hidden', textOverflow: 'ellipsis' },
              '& .fm-arrow': { fontSize: 11, opacity: 0.7 },
              '& .fm-sep': { position: 'absolute', display: 'flex', alignItems: 'center', padding: '0 8px' },
              '& .fm-sep::after': { content: '""', flex: 1, borderTop: '1px solid rgba(255,255,255,0.18)' },
            }}
          >
            <Box sx={{ position: 'relative', height: geo.contentH }}>{visible.map((r) => renderRow(r, level))}</Box>
          </Box>
        );
      })}
    </>,
    document.body,
  );
}

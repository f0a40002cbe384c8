// The preset browser panel over the editing area: search, tag filters, sources and folders, the
// results in sideways-scrolling columns (only the columns in view are rendered), and the keys
// that audition and tag presets.
import Box from '@mui/material/Box';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Divider from '@mui/material/Divider';
import Tooltip from '@mui/material/Tooltip';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import { folderCountKey, folderLabel, sourcesOf, type BrowserCounts, type PresetBrowserItem, type PresetFilter, type SourceList } from '../../presets/browserItems';
import { columnWidthFor, columnX, COLUMN_GAP, layoutGrid, ROW_H, sideStep, type GridGroup } from '../../presets/gridLayout';
import { browserCounts, browserItems, browserResults, highlightedPath, usePresetBrowserStore } from '../../presets/presetBrowserStore';
import { presetTagCategories, tagForKey } from '../../presets/presetTags';
import { useHostStateStore } from '../../stores/hostStateStore';
import { usePatchStore } from '../../stores/patchStore';
import { currentPresetPath, isTaggable } from '../../stores/presetDerived';
import { useUiPrefsStore, type PresetKind } from '../../stores/uiPrefsStore';
import { useText } from '../../texts/translate';
import { COLORS, MONO_FONT } from '../../theme/theme';

const PAGE_ITEMS = 20;
const WHEEL_STEP_PX = 40;
const WHEEL_RESET_MS = 400;
const HEADER_H = 50;
const STATUS_H = 32;
const SOURCE_W = 200;

const ink = '#e6ebee';
// Empty filters and the empty result's note: dimmer than the rest, yet at 4.5:1 on the panel.
const dim = 'rgba(230,235,238,0.62)';

function useBrowserView(kind: PresetKind) {
  // Re-render on every input of the derived lists.
  useHostStateStore((s) => (kind === 'voice' ? s.voices : s.performances));
  useUiPrefsStore((s) => s.lang);
  useUiPrefsStore((s) => (kind === 'voice' ? s.favoriteVoices : s.favoritePerformances));
  useUiPrefsStore((s) => (kind === 'voice' ? s.recentVoices : s.recentPerformances));
  const state = usePresetBrowserStore();
  usePatchStore((s) => s.patch);
  useHostStateStore((s) => s.performancePath);
  return { state, items: browserItems(kind), results: browserResults(kind), counts: browserCounts(kind) };
}

const pillSx = (on: boolean, zero = false) => ({
  all: 'unset',
  display: 'inline-flex',
  alignItems: 'center',
  gap: '5px',
  height: 24,
  px: '8px',
  borderRadius: '12px',
  fontSize: 12,
  whiteSpace: 'nowrap',
  cursor: 'pointer',
  color: on ? '#fff' : zero ? dim : ink,
  background: on ? 'rgba(79,195,247,0.4)' : 'rgba(255,255,255,0.07)',
  '&:hover': { background: on ? 'rgba(79,195,247,0.5)' : 'rgba(255,255,255,0.14)' },
  '&:focus-visible': { outline: `2px solid ${COLORS.accent}` },
  '&:disabled': { opacity: 0.4, cursor: 'default' },
});


interface ItemActions {
  click(index: number): void;
  menu(path: string, x: number, y: number): void;
  star(path: string): void;
}

interface GridItemProps {
  item: PresetBrowserItem;
  index: number;
  left: number;
  top: number;
  width: number;
  selected: boolean;
  current: boolean;
  favorite: boolean;
  showTags: boolean;
  actions: { current: ItemActions };
}

/** One result: plain elements styled by the grid's classes, re-rendered only when its own props change. */
const GridItem = memo(function GridItem({ item: it, index, left, top, width, selected, current, favorite, showTags, actions }: GridItemProps) {
  return (
    <div
      data-item-path={it.path}
      aria-selected={selected}
      data-current={current ? '' : undefined}
      className="pb-item"
      onClick={() => actions.current.click(index)}
      onContextMenu={(e: ReactMouseEvent) => {
        e.preventDefault();
        actions.current.menu(it.path, e.clientX, e.clientY);
      }}
      style={{ left, top, width }}
    >
      <span className="pb-name">
        {it.prefix && <span className="pb-prefix">{it.prefix}</span>}
        {it.rest}
      </span>
      {showTags && <span className="pb-tags">{it.tags.length ? it.tags.join(' · ') : '—'}</span>}
      <button
        type="button"
        className={favorite ? 'pb-star pb-fav' : 'pb-star'}
        aria-label={favorite ? 'Remove from Favorites' : 'Add to Favorites'}
        onClick={(e) => {
          e.stopPropagation();
          actions.current.star(it.path);
        }}
      >
        {favorite ? '★' : '☆'}
      </button>
    </div>
  );
});

/** Plain buttons styled by the panel's classes: the rows re-render on every count change. */
function Pill({ on, n, className = '', children, ...rest }: { on?: boolean; n?: number; className?: string; children: ReactNode } & React.ButtonHTMLAttributes<HTMLButtonElement> & Record<`data-${string}`, string>) {
  return (
    <button type="button" className={`pb-pill ${className}`} aria-pressed={on} data-zero={n === 0 ? '' : undefined} {...rest}>
      {children}
      {n !== undefined && (
        <>
          {' '}
          <span className="pb-count" data-count={n}>
            {n}
          </span>
        </>
      )}
    </button>
  );
}

interface RowProps {
  kind: PresetKind;
  filter: PresetFilter;
  counts: BrowserCounts;
}

const TagRow = memo(function TagRow({ kind, filter, counts, tagEdit, focusPanel }: RowProps & { tagEdit: boolean; focusPanel: () => void }) {
  const store = usePresetBrowserStore.getState;
  return (
    <Box data-tag-row="" sx={{ display: 'flex', alignItems: 'center', gap: 0.5, px: 1.5, py: 0.75, flexWrap: 'wrap', flexShrink: 0 }}>
      <span className="pb-caption">TAG:</span>
      {presetTagCategories.map((c) => {
        const on = filter.tags.includes(c.name);
        return (
          <Pill
            key={c.name}
            data-tag={c.name}
            on={on}
            n={counts.tags[c.name]}
            onClick={() => {
              store().setFilter({ tags: on ? filter.tags.filter((t) => t !== c.name) : [...filter.tags, c.name], untagged: false }, kind);
              focusPanel();
            }}
          >
            {tagEdit && <span className="pb-key">{c.key}</span>}
            {c.name}
          </Pill>
        );
      })}
      {tagEdit && (
        <Pill data-tag="untagged" on={filter.untagged} n={counts.untagged} onClick={() => { store().setFilter({ untagged: !filter.untagged }, kind); focusPanel(); }}>
          Untagged
        </Pill>
      )}
    </Box>
  );
});

const SourceColumn = memo(function SourceColumn({ kind, filter, counts, sources }: RowProps & { sources: SourceList }) {
  const text = useText();
  const store = usePresetBrowserStore.getState;
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const toggleExpanded = (key: string) =>
    setExpanded((s) => {
      const next = new Set(s);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
  const sourceOn = (k: string, key?: string, folder?: string | null) =>
    filter.source.kind === k && (k !== 'source' || (filter.source.kind === 'source' && filter.source.key === key && filter.source.folder === (folder ?? null)));
  return (
    <Box data-source-column="" sx={{ width: SOURCE_W, flexShrink: 0, overflowY: 'auto', borderRight: '1px solid rgba(255,255,255,0.1)', py: 0.5, '& .pb-pill': { width: '100%', boxSizing: 'border-box', borderRadius: '4px', justifyContent: 'space-between', pl: '10px' }, '& .pb-pill.pb-expand': { width: 24, px: 0, justifyContent: 'center' } }}>
      {(
        [
          ['all', 'All', counts.all],
          ['favorites', '★ Favorites', counts.favorites],
          ['recent', 'Recent', counts.recent],
        ] as const
      ).map(([k, label, n]) => (
        <Pill key={k} data-source={k} on={sourceOn(k)} n={n} onClick={() => store().setFilter({ source: { kind: k } }, kind)}>
          <span>{label}</span>
        </Pill>
      ))}
      <Divider sx={{ my: 0.5, borderColor: 'rgba(255,255,255,0.12)' }} />
      {sources.map(({ source, folders }) => (
        <div key={source.key}>
          <div style={{ display: 'flex', alignItems: 'center' }}>
            <Pill data-source={source.key} on={sourceOn('source', source.key)} n={counts.sources[source.key] ?? 0} onClick={() => store().setFilter({ source: { kind: 'source', key: source.key, folder: null } }, kind)}>
              <span>{source.label}</span>
            </Pill>
            {folders.length > 0 && (
              <Pill className="pb-expand" aria-label={text(expanded.has(source.key) ? 'namePresetSourceCollapse' : 'namePresetSourceExpand', { name: source.label })} aria-expanded={expanded.has(source.key)} onClick={() => toggleExpanded(source.key)}>
                {expanded.has(source.key) ? '▾' : '▸'}
              </Pill>
            )}
          </div>
          {expanded.has(source.key) &&
            folders.map((folder) => (
              <Pill
                key={folder}
                data-folder={`${source.key}|${folder}`}
                on={sourceOn('source', source.key, folder)}
                n={counts.sources[folderCountKey(source.key, folder)] ?? 0}
                onClick={() => store().setFilter({ source: { kind: 'source', key: source.key, folder } }, kind)}
                style={{ paddingLeft: 22 + 12 * (folder.split('/').length - 1) }}
              >
                <span>{folderLabel(folder)}</span>
              </Pill>
            ))}
        </div>
      ))}
    </Box>
  );
});

/** The panel; shown while the browser is open. */
export function PresetBrowser() {
  const open = usePresetBrowserStore((s) => s.open);
  const kind: PresetKind = useHostStateStore((s) => (s.performanceActive ? 'performance' : 'voice'));
  if (!open) return null;
  return <BrowserPanel kind={kind} />;
}

function BrowserPanel({ kind }: { kind: PresetKind }) {
  const text = useText();
  const { state, items, results, counts } = useBrowserView(kind);
  const store = usePresetBrowserStore.getState;
  const filter = state.filters[kind];
  const favorites = useUiPrefsStore((s) => (kind === 'voice' ? s.favoriteVoices : s.favoritePerformances));
  const panelRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const [area, setArea] = useState({ w: 800, h: 300 });
  const [scrollLeft, setScrollLeft] = useState(0);
  const [menu, setMenu] = useState<{ x: number; y: number; path: string } | null>(null);
  const wheel = useRef({ sum: 0, last: 0 });

  const current = currentPresetPath(kind);
  const highlight = highlightedPath(state, kind);
  const focusPanel = useCallback(() => panelRef.current?.focus(), []);

  useEffect(() => {
    // Closed, the browser gives the focus back to what had it (the button that opened it).
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const panel = panelRef.current;
    panel?.focus();
    return () => {
      const a = document.activeElement;
      if (opener?.isConnected && (!a || a === document.body || panel?.contains(a))) opener.focus();
    };
  }, []);

  useLayoutEffect(() => {
    const el = gridRef.current;
    if (!el) return;
    const measure = () => setArea((a) => (a.w === el.clientWidth && a.h === el.clientHeight ? a : { w: el.clientWidth, h: el.clientHeight }));
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, [results.length === 0]);

  // Groups by source in item order; the recents are one group.
  const groups = useMemo<GridGroup[]>(() => {
    if (filter.source.kind === 'recent') return results.length ? [{ title: 'Recent', count: results.length, start: 0 }] : [];
    const out: GridGroup[] = [];
    results.forEach((it, i) => {
      const last = out[out.length - 1];
      if (last && results[last.start].source.key === it.source.key) last.count++;
      else out.push({ title: it.source.label, count: 1, start: i });
    });
    return out;
  }, [results, filter.source.kind]);

  const colW = columnWidthFor(area.w);
  const layout = useMemo(() => layoutGrid(results.length, groups, area.h), [results.length, groups, area.h]);
  const highlightIndex = useMemo(() => (highlight !== null ? results.findIndex((it) => it.path === highlight) : -1), [results, highlight]);
  const pitch = colW + COLUMN_GAP;

  const scrollToColumn = (column: number, smooth = false) => {
    const el = gridRef.current;
    if (!el) return;
    const x = columnX(column, colW);
    let left = el.scrollLeft;
    if (x < el.scrollLeft) left = x;
    else if (x + colW > el.scrollLeft + el.clientWidth) left = x + colW - el.clientWidth;
    if (left !== el.scrollLeft) el.scrollTo({ left, behavior: smooth ? 'smooth' : 'auto' });
  };

  // On resize keep the first column and, with the same items, the highlight in view.
  const lastPitch = useRef(pitch);
  const lastCount = useRef(results.length);
  useLayoutEffect(() => {
    const el = gridRef.current;
    if (el && lastPitch.current !== pitch) {
      const first = Math.round(el.scrollLeft / lastPitch.current);
      el.scrollLeft = first * pitch;
      if (lastCount.current === results.length && highlightIndex >= 0) scrollToColumn(layout.itemColumn[highlightIndex]);
    }
    lastPitch.current = pitch;
    lastCount.current = results.length;
  });

  // A new choice of filters is a new result set: it starts at its first item.
  const lastFilter = useRef(filter);
  useLayoutEffect(() => {
    if (lastFilter.current === filter) return;
    lastFilter.current = filter;
    if (gridRef.current) gridRef.current.scrollLeft = 0;
  }, [filter]);

  const moveTo = (index: number) => {
    if (results.length === 0) return;
    const i = Math.max(0, Math.min(results.length - 1, index));
    scrollToColumn(layout.itemColumn[i]);
    if (i === highlightIndex) return;
    store().loadPreset(results[i].path, kind);
  };

  const highlighted: PresetBrowserItem | undefined = highlightIndex >= 0 ? results[highlightIndex] : items.find((it) => it.path === highlight);
  const highlightedEntry = highlighted?.entry;

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const t = e.target as HTMLElement;
    if (t instanceof HTMLInputElement && t.type !== 'checkbox') return;
    if (e.key === 'Enter' && t instanceof HTMLButtonElement) return;
    const n = results.length;
    const h = highlightIndex;
    let handled = true;
    switch (e.key) {
      case 'ArrowDown':
        moveTo(h < 0 ? 0 : h + 1);
        break;
      case 'ArrowUp':
        moveTo(h < 0 ? n - 1 : h - 1);
        break;
      case 'ArrowRight':
      case 'ArrowLeft': {
        const dir = e.key === 'ArrowRight' ? 1 : -1;
        const target = h < 0 ? null : sideStep(layout, h, dir, colW);
        moveTo(target ?? (dir === 1 ? n - 1 : 0));
        break;
      }
      case 'PageDown':
        moveTo(h < 0 ? 0 : h + PAGE_ITEMS);
        break;
      case 'PageUp':
        moveTo(h < 0 ? 0 : h - PAGE_ITEMS);
        break;
      case 'Home':
        moveTo(0);
        break;
      case 'End':
        moveTo(n - 1);
        break;
      case 'Enter':
        store().confirmAndClose();
        break;
      case 'Escape':
        store().closeBrowser();
        break;
      default:
        handled = false;
        if (state.tagEdit && highlighted) {
          const tag = tagForKey(e.key);
          if (tag) {
            store().toggleTag(highlighted.path, tag, kind);
            handled = true;
          } else if (e.key === 'Backspace' || e.key === 'Delete') {
            store().setTags(highlighted.path, [], kind);
            handled = true;
          }
        }
    }
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  };

  const onSearchKey = (e: KeyboardEvent<HTMLInputElement>) => {
    e.stopPropagation();
    if (e.key === 'Enter' || e.key === 'ArrowDown') {
      e.preventDefault();
      if (results.length > 0 && highlightIndex !== 0) store().loadPreset(results[0].path, kind);
      focusPanel();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      if (filter.query !== '') store().setFilter({ query: '' }, kind);
      else store().closeBrowser();
    }
  };

  const onWheel = (e: React.WheelEvent) => {
    const el = gridRef.current;
    if (!el || el.scrollWidth <= el.clientWidth || Math.abs(e.deltaY) <= Math.abs(e.deltaX)) return;
    const now = e.timeStamp;
    if (now - wheel.current.last > WHEEL_RESET_MS) wheel.current.sum = 0;
    wheel.current.last = now;
    const unit = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? el.clientHeight : 1;
    wheel.current.sum += e.deltaY * unit;
    while (Math.abs(wheel.current.sum) >= WHEEL_STEP_PX) {
      const dir = Math.sign(wheel.current.sum);
      wheel.current.sum -= dir * WHEEL_STEP_PX;
      const first = Math.round(el.scrollLeft / pitch) + dir;
      el.scrollTo({ left: Math.max(0, first) * pitch, behavior: 'smooth' });
    }
  };

  const point = state.restorePoint;
  const restoreEnabled = !!point && point.kind === kind && (state.auditioned || current !== point.path);
  const sources = useMemo(() => sourcesOf(items), [items]);
  // Columns in view, one more on each side.
  const firstCol = Math.max(0, Math.floor(scrollLeft / pitch) - 1);
  const lastCol = Math.min(layout.columns - 1, Math.ceil((scrollLeft + area.w) / pitch) + 1);
  // The items' handlers reach the latest layout through this ref, so unchanged items keep their elements.
  const itemActions = useRef<ItemActions>(null!);
  itemActions.current = {
    click: (i) => {
      scrollToColumn(layout.itemColumn[i]);
      store().loadPreset(results[i].path, kind);
    },
    menu: (path, x, y) => {
      store().select(path);
      setMenu({ x, y, path });
    },
    star: (path) => useUiPrefsStore.getState().toggleFavorite(kind, path),
  };
  const visible: ReactNode[] = [];
  for (let c = firstCol; c <= lastCol; c++) {
    for (let i = layout.columnStart[c]; i < layout.columnStart[c + 1]; i++) {
      const it = results[i];
      visible.push(
        <GridItem
          key={it.path}
          item={it}
          index={i}
          left={columnX(c, colW)}
          top={layout.itemRow[i] * ROW_H}
          width={colW}
          selected={i === highlightIndex}
          current={it.path === current}
          favorite={favorites.includes(it.path)}
          showTags={state.tagEdit && !it.isBuiltin}
          actions={itemActions}
        />,
      );
    }
  }
  const titles = layout.titles
    .filter((t) => t.column >= firstCol && t.column <= lastCol)
    .map((t) => (
      <div key={`t:${t.group.start}`} data-group-title={t.group.title} className="pb-title" style={{ left: columnX(t.column, colW), top: t.row * ROW_H, width: colW }}>
        {t.group.title} <span className="pb-count">{t.group.count}</span>
      </div>
    ));

  const menuEntry = menu ? items.find((it) => it.path === menu.path) : undefined;
  const menuTaggable = isTaggable(menuEntry?.entry);
  const closeMenu = () => {
    setMenu(null);
    focusPanel();
  };

  const folderText = (it: PresetBrowserItem) => {
    const folder = it.folder.split('/').map((p) => p.replace(/^- /, '')).join('/');
    return folder && folder !== it.source.label ? `${it.source.label} / ${folder}` : it.source.label;
  };

  return (
    <Box
      ref={panelRef}
      role="dialog"
      aria-label={text('namePresetBrowser')}
      tabIndex={-1}
      data-preset-browser=""
      data-preset-browser-keys={state.tagEdit ? 'tags' : 'nav'}
      onKeyDown={onKeyDown}
      sx={{
        position: 'absolute',
        inset: 0,
        zIndex: 20,
        display: 'flex',
        flexDirection: 'column',
        background: '#1c2328',
        // Rounder than the voice column's panels under it (3 px) would leave their light corners
        // showing as slivers at the browser's corners.
        borderRadius: '2px',
        color: ink,
        outline: 'none',
        overflow: 'hidden',
        '& .pb-pill': pillSx(false),
        '& .pb-pill[data-zero]': { color: dim },
        '& .pb-pill[aria-pressed="true"]': { color: '#fff', background: 'rgba(79,195,247,0.4)', '&:hover': { background: 'rgba(79,195,247,0.5)' } },
        '& .pb-count': { opacity: 0.7, fontFamily: MONO_FONT, fontSize: 11 },
        '& .pb-pill[data-zero] .pb-count': { opacity: 1 },
        '& .pb-caption': { fontSize: 11, fontWeight: 600, opacity: 0.7, mr: 0.5 },
        '& .pb-key': { fontFamily: MONO_FONT, opacity: 0.6 },
      }}
    >
      <Box data-browser-header="" sx={{ height: HEADER_H, flexShrink: 0, display: 'flex', alignItems: 'center', gap: 1.5, px: 1.5, borderBottom: '1px solid rgba(255,255,255,0.1)' }}>
        <Box sx={{ position: 'relative', flex: '0 1 340px', minWidth: 140, display: 'flex', alignItems: 'center' }}>
          <Box
            component="input"
            ref={searchRef}
            type="text"
            placeholder={text('namePresetSearch')}
            aria-label={text('namePresetSearch')}
            value={filter.query}
            onChange={(e: React.ChangeEvent<HTMLInputElement>) => store().setFilter({ query: e.target.value }, kind)}
            onKeyDown={onSearchKey}
            sx={{ width: '100%', height: 30, px: 1, pr: 4, borderRadius: '6px', border: '1px solid rgba(255,255,255,0.2)', background: 'rgba(0,0,0,0.3)', color: ink, fontSize: 14, fontFamily: 'inherit' }}
          />
          {filter.query !== '' && (
            <Box component="button" type="button" aria-label={text('namePresetSearchClear')} onClick={() => { store().setFilter({ query: '' }, kind); focusPanel(); }} sx={{ ...pillSx(false), position: 'absolute', right: 3, height: 22, px: '6px' }}>
              ✕
            </Box>
          )}
        </Box>
        <Tooltip title={text('presetBrowserTagEditHint')} disableInteractive>
          <Box component="label" sx={{ display: 'inline-flex', alignItems: 'center', gap: 0.75, fontSize: 13, cursor: 'pointer' }}>
            <input type="checkbox" role="switch" checked={state.tagEdit} onChange={(e) => store().setTagEdit(e.target.checked)} />
            Tag edit
          </Box>
        </Tooltip>
        <Tooltip title={text('presetBrowserRestoreHint')} disableInteractive>
          <span>
            <Box component="button" type="button" data-restore="" disabled={!restoreEnabled} onClick={() => { store().restore(); focusPanel(); }} sx={{ ...pillSx(false), maxWidth: 280, overflow: 'hidden' }}>
              Restore{point ? ` ${point.name}${point.dirty ? '*' : ''}` : ''}
            </Box>
          </span>
        </Tooltip>
        <Box sx={{ flex: 1 }} />
        <Box component="button" type="button" aria-label={text('namePresetBrowserClose')} onClick={() => store().closeBrowser()} sx={pillSx(false)}>
          ✕
        </Box>
      </Box>

      <TagRow kind={kind} filter={filter} counts={counts} tagEdit={state.tagEdit} focusPanel={focusPanel} />

      <Box sx={{ flex: 1, minHeight: 0, display: 'flex' }}>
        <SourceColumn kind={kind} filter={filter} counts={counts} sources={sources} />

        {results.length === 0 ? (
          <Box data-empty-result="" sx={{ flex: 1, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', gap: 1.5, color: dim }}>
            {kind === 'voice' ? 'No voices match these filters.' : 'No performances match these filters.'}
            {(filter.source.kind !== 'all' || filter.tags.length > 0 || filter.untagged || filter.query.trim() !== '') && (
              <Box component="button" type="button" onClick={() => { store().resetFilter(kind); focusPanel(); }} sx={pillSx(false)}>
                Clear filters
              </Box>
            )}
          </Box>
        ) : (
          <Box
            ref={gridRef}
            data-result-grid=""
            onScroll={(e) => setScrollLeft((e.currentTarget as HTMLElement).scrollLeft)}
            onWheel={onWheel}
            sx={{
              flex: 1,
              minWidth: 0,
              overflowX: 'auto',
              overflowY: 'hidden',
              position: 'relative',
              mx: 1.5,
              '& .pb-item': { position: 'absolute', height: 2 * ROW_H, display: 'flex', alignItems: 'center', gap: '6px', px: '6px', boxSizing: 'border-box', borderRadius: '4px', fontSize: 13, cursor: 'pointer', whiteSpace: 'nowrap', overflow: 'hidden' },
              '& .pb-item:hover': { background: 'rgba(255,255,255,0.08)' },
              '& .pb-item[aria-selected="true"]': { background: 'rgba(79,195,247,0.35)', color: '#fff' },
              '& .pb-item[data-current]': { fontWeight: 600 },
              '& .pb-name': { flex: 1, overflow: 'hidden', textOverflow: 'ellipsis' },
              '& .pb-prefix': { opacity: 0.5 },
              '& .pb-tags': { fontSize: 10, opacity: 0.6, overflow: 'hidden', textOverflow: 'ellipsis', maxWidth: '45%' },
              '& .pb-star': { all: 'unset', visibility: 'hidden', cursor: 'pointer', color: '#ffd54f', width: 16, textAlign: 'center' },
              '& .pb-item:hover .pb-star, & .pb-star.pb-fav': { visibility: 'visible' },
              '& .pb-title': { position: 'absolute', height: 3 * ROW_H, display: 'flex', alignItems: 'flex-end', gap: '6px', fontSize: 11, fontWeight: 700, letterSpacing: 0.5, textTransform: 'uppercase', opacity: 0.75, px: '6px', boxSizing: 'border-box' },
            }}
          >
            <Box sx={{ position: 'relative', height: '100%', width: layout.columns * pitch - COLUMN_GAP }}>
              {titles}
              {visible}
            </Box>
          </Box>
        )}
      </Box>

      {state.tagEdit && (
        <Box data-tag-edit-bar="" sx={{ display: 'flex', alignItems: 'center', gap: 0.5, px: 1.5, py: 0.5, flexWrap: 'wrap', borderTop: '1px solid rgba(255,255,255,0.1)' }}>
          <Box component="span" sx={{ fontSize: 11, fontWeight: 600, opacity: 0.7 }}>TAGS</Box>
          <Box component="span" sx={{ fontSize: 12, mx: 1 }}>{highlighted?.name ?? ''}</Box>
          {presetTagCategories.map((c) => (
            <Box key={c.name} component="button" type="button" disabled={!isTaggable(highlightedEntry)} aria-pressed={!!highlighted?.tags.includes(c.name)} onClick={() => { if (highlighted) store().toggleTag(highlighted.path, c.name, kind); focusPanel(); }} sx={pillSx(!!highlighted?.tags.includes(c.name))}>
              <Box component="span" sx={{ fontFamily: MONO_FONT, opacity: 0.6 }}>{c.key}</Box> {c.name}
            </Box>
          ))}
          <Box component="button" type="button" disabled={!isTaggable(highlightedEntry)} onClick={() => { if (highlighted) store().setTags(highlighted.path, [], kind); focusPanel(); }} sx={pillSx(false)}>
            Clear
          </Box>
          <Box component="span" sx={{ fontSize: 11, opacity: 0.6, ml: 1 }}>
            {isTaggable(highlightedEntry) ? '1–9, 0, -   ⌫   ↑↓' : "This preset's tags can't be changed"}
          </Box>
        </Box>
      )}

      <Box data-status-line="" sx={{ height: STATUS_H, flexShrink: 0, display: 'flex', alignItems: 'center', gap: 2, px: 1.5, fontSize: 12, borderTop: '1px solid rgba(255,255,255,0.1)', whiteSpace: 'nowrap', overflow: 'hidden' }}>
        {highlighted && (
          <>
            <Box component="span" sx={{ fontWeight: 600 }}>{highlighted.name}</Box>
            {highlighted.tags.length > 0 && <span>{highlighted.tags.join(' · ')}</span>}
            <span>{folderText(highlighted)}</span>
            {!highlighted.isBuiltin && <Box component="span" sx={{ opacity: 0.6, overflow: 'hidden', textOverflow: 'ellipsis' }}>{highlighted.path}</Box>}
          </>
        )}
        <Box sx={{ flex: 1 }} />
        <Box component="span" data-result-count="" sx={{ fontFamily: MONO_FONT }}>{`${results.length} / ${items.length}`}</Box>
      </Box>

      <Menu
        open={!!menu}
        onClose={closeMenu}
        anchorReference="anchorPosition"
        anchorPosition={menu ? { top: menu.y, left: menu.x } : undefined}
        slotProps={{ list: { dense: true } }}
      >
        {menu && (
          <MenuItem
            onClick={() => {
              useUiPrefsStore.getState().toggleFavorite(kind, menu.path);
              closeMenu();
            }}
          >
            {favorites.includes(menu.path) ? 'Remove from Favorites' : 'Add to Favorites'}
          </MenuItem>
        )}
        <Divider />
        <MenuItem disabled sx={{ fontSize: 11, fontWeight: 700 }}>
          {menuTaggable ? 'TAGS' : "This preset's tags can't be changed"}
        </MenuItem>
        {presetTagCategories.map((c) => (
          <MenuItem
            key={c.name}
            role="menuitemcheckbox"
            aria-checked={!!menuEntry?.tags.includes(c.name)}
            disabled={!menuTaggable}
            onClick={() => menu && store().toggleTag(menu.path, c.name, kind)}
          >
            {menuEntry?.tags.includes(c.name) ? '✓ ' : '   '}
            {c.name}
          </MenuItem>
        ))}
      </Menu>
    </Box>
  );
}

// Where the levels of the cascading folder menu sit and how a level of presets is cut into
// columns. Pure, so the rules are checked without a browser.

export const ITEM_H = 32;
export const SEPARATOR_H = 9;
export const FRAME_MARGIN = 16;
/** Padding of a level, top and bottom together. */
export const LEVEL_PAD = 8;
export const MAX_COLUMNS = 8;
export const MIN_COLUMN_W = 110;
export const FALLBACK_COLUMN_W = 215;
export const SINGLE_COLUMN_MAX_W = 290;

export interface Bounds {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The frame's rectangle less the menus' margin. */
export const menuBounds = (frame: Bounds): Bounds => ({
  left: frame.left + FRAME_MARGIN,
  top: frame.top + FRAME_MARGIN,
  right: frame.right - FRAME_MARGIN,
  bottom: frame.bottom - FRAME_MARGIN,
});

/** Width of a column: the widest name plus 20 px, at least 110 px; 215 px when text cannot be measured. */
export const columnWidth = (widestName: number | null) => (widestName === null ? FALLBACK_COLUMN_W : Math.max(MIN_COLUMN_W, Math.ceil(widestName) + 20));

export interface ColumnLayout {
  columns: number;
  rows: number;
  columnW: number;
  width: number;
  height: number;
  /** The level scrolls vertically: more presets than the columns hold at the usable height. */
  scrolls: boolean;
}

/**
 * A level of presets only: rows per column fill the usable height (at least 4), up to 8 columns
 * that fit the usable width. A folder larger than that grows its rows and scrolls.
 */
export function columnLayout(count: number, usableH: number, usableW: number, columnW: number): ColumnLayout {
  const fitRows = Math.max(4, Math.floor((usableH - LEVEL_PAD) / ITEM_H));
  const widthCols = Math.max(1, Math.floor(usableW / columnW));
  const columns = Math.max(1, Math.min(Math.ceil(count / fitRows), MAX_COLUMNS, widthCols));
  const rows = count <= columns * fitRows ? Math.min(fitRows, Math.max(1, count)) : Math.ceil(count / columns);
  const fullH = rows * ITEM_H + LEVEL_PAD;
  const maxH = Math.max(fitRows * ITEM_H + LEVEL_PAD, 0);
  return { columns, rows, columnW, width: columns * columnW, height: Math.min(fullH, maxH), scrolls: fullH > maxH };
}

/** Height of a one-column level: items, separators and the extra items after their separator. */
export function listHeight(items: number, separators: number, extras: number): number {
  return ITEM_H * items + SEPARATOR_H * separators + (extras > 0 ? ITEM_H * extras + 5 : 0) + 6;
}

/** The root opens below its anchor, moved left to fit the bounds. */
export function rootPosition(anchor: Bounds, width: number, b: Bounds): { left: number; top: number } {
  return { left: fitLeft(anchor.left, width, b), top: Math.max(b.top, anchor.bottom) };
}

/** Shift-up root: placed as low as it fits, at most at its anchor's bottom, never above the bounds. */
export function shiftUpRootTop(anchor: Bounds, height: number, b: Bounds): number {
  return Math.max(b.top, Math.min(anchor.bottom, b.bottom - height));
}

/** A submenu opens to the right of its parent at its item, moved up as far as needed to fit. */
export function submenuPosition(parent: Bounds, itemTop: number, width: number, height: number, b: Bounds): { left: number; top: number } {
  let left = parent.right;
  if (left + width > b.right) left = parent.left - width >= b.left ? parent.left - width : b.right - width;
  return { left: Math.max(b.left, left), top: Math.max(b.top, Math.min(itemTop, b.bottom - height)) };
}

function fitLeft(left: number, width: number, b: Bounds): number {
  return Math.max(b.left, Math.min(left, b.right - width));
}

// The browser's result grid as a pure layout: columns filled top to bottom, each group's title
// kept in one block with its first item. Navigation, paging and scrolling read this, never the DOM.

export const ROW_H = 11;
export const ITEM_ROWS = 2;
export const MIN_COLUMN_W = 200;
export const COLUMN_GAP = 18;
const FIRST_TITLE_ROWS = 5;
const TITLE_ROWS = 6;

export interface GridGroup {
  title: string;
  count: number;
  /** Index of the group's first item in the result list. */
  start: number;
}

export interface GridLayout {
  rowsPerColumn: number;
  columns: number;
  /** Column and row (in 11 px rows) of every item. */
  itemColumn: Int32Array;
  itemRow: Int32Array;
  /** Title blocks: column, row, and the group. */
  titles: { column: number; row: number; group: GridGroup }[];
  /** First item index of every column, and one past the last. */
  columnStart: number[];
}

/** Lays out `count` items in groups over an area `height` px high. */
export function layoutGrid(count: number, groups: readonly GridGroup[], height: number): GridLayout {
  const rowsPerColumn = Math.max(TITLE_ROWS + ITEM_ROWS, Math.floor(height / ROW_H));
  const itemColumn = new Int32Array(count);
  const itemRow = new Int32Array(count);
  const titles: GridLayout['titles'] = [];
  const columnStart: number[] = [0];
  const starts = new Map(groups.map((g, i) => [g.start, { g, first: i === 0 }]));
  let column = 0;
  let row = 0;
  const newColumn = (at: number) => {
    column++;
    row = 0;
    columnStart.push(at);
  };
  for (let i = 0; i < count; i++) {
    const group = starts.get(i);
    if (group) {
      // A title stands in one block with the group's first item: six rows, five for the first group.
      const titleRows = group.first ? FIRST_TITLE_ROWS - ITEM_ROWS : TITLE_ROWS - ITEM_ROWS;
      if (row > 0 && row + titleRows + ITEM_ROWS > rowsPerColumn) newColumn(i);
      titles.push({ column, row: row + (group.first || row === 0 ? 0 : 1), group: group.g });
      row += titleRows;
    } else if (row + ITEM_ROWS > rowsPerColumn) newColumn(i);
    itemColumn[i] = column;
    itemRow[i] = row;
    row += ITEM_ROWS;
  }
  columnStart.push(count);
  return { rowsPerColumn, columns: count === 0 ? 0 : column + 1, itemColumn, itemRow, titles, columnStart };
}

export const columnX = (column: number, columnW: number) => column * (columnW + COLUMN_GAP);

/** Column width: the area shows whole columns of at least 200 px. */
export function columnWidthFor(areaW: number): number {
  const n = Math.max(1, Math.floor((areaW + COLUMN_GAP) / (MIN_COLUMN_W + COLUMN_GAP)));
  return Math.max(MIN_COLUMN_W, (areaW + COLUMN_GAP) / n - COLUMN_GAP);
}

/** The item in the next column to that side nearest in height: smallest 1000 × dx + dy; none gives null. */
export function sideStep(layout: GridLayout, from: number, dir: 1 | -1, columnW: number): number | null {
  const x0 = columnX(layout.itemColumn[from], columnW);
  const y0 = layout.itemRow[from] * ROW_H;
  let best: number | null = null;
  let bestScore = Infinity;
  const n = layout.itemColumn.length;
  // Only the neighbouring columns can hold the nearest item; scan them.
  const c = layout.itemColumn[from] + dir;
  if (c < 0 || c >= layout.columns) return null;
  for (let i = layout.columnStart[c]; i < layout.columnStart[c + 1] && i < n; i++) {
    const dx = (columnX(layout.itemColumn[i], columnW) - x0) * dir;
    if (dx <= columnW / 2) continue;
    const score = 1000 * dx + Math.abs(layout.itemRow[i] * ROW_H - y0);
    if (score < bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

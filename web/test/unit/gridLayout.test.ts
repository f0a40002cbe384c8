import { describe, expect, it } from 'vitest';
import { columnWidthFor, layoutGrid, sideStep } from '../../src/presets/gridLayout';

describe('result grid layout', () => {
  it('fills columns top to bottom, two rows per item, the first title block five rows high', () => {
    // 110 px: 10 rows per column. First group: title 3 rows + item, then items of 2 rows.
    const g = layoutGrid(7, [{ title: 'Factory', count: 7, start: 0 }], 110);
    expect([...g.itemColumn]).toEqual([0, 0, 0, 1, 1, 1, 1]);
    expect([...g.itemRow]).toEqual([3, 5, 7, 0, 2, 4, 6]);
    expect(g.columnStart).toEqual([0, 3, 7]);
  });

  it('a group title never ends a column alone: it moves with its first item', () => {
    // Rows 3..8 hold items 0..2 of the first group; a six-row block no longer fits at row 9.
    const g = layoutGrid(5, [{ title: 'A', count: 3, start: 0 }, { title: 'B', count: 2, start: 3 }], 110);
    expect([...g.itemColumn]).toEqual([0, 0, 0, 1, 1]);
    expect(g.titles.map((t) => [t.group.title, t.column])).toEqual([['A', 0], ['B', 1]]);
    expect(g.itemRow[3]).toBeGreaterThan(g.titles[1].row);
    const fits = layoutGrid(5, [{ title: 'A', count: 1, start: 0 }, { title: 'B', count: 4, start: 1 }], 220);
    expect(fits.itemColumn[1]).toBe(0);
  });

  it('side steps go to the nearest item of the next column; past the last column there is none', () => {
    const g = layoutGrid(30, [{ title: 'A', count: 30, start: 0 }], 110);
    const w = 200;
    const from = 5; // column 1, row 4
    expect(g.itemColumn[from]).toBe(1);
    const right = sideStep(g, from, 1, w)!;
    expect(g.itemColumn[right]).toBe(2);
    expect(Math.abs(g.itemRow[right] - g.itemRow[from])).toBeLessThanOrEqual(1);
    expect(sideStep(g, 29, 1, w)).toBeNull();
    expect(sideStep(g, 0, -1, w)).toBeNull();
  });

  it('columns are at least 200 px and fill the width', () => {
    expect(columnWidthFor(150)).toBe(200);
    expect(columnWidthFor(418)).toBe(200);
    expect(columnWidthFor(500)).toBe(241);
  });
});

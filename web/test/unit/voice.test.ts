import { describe, expect, it } from 'vitest';
import { ALGORITHMS, CANVAS_COLS, CANVAS_ROWS, boxRects, routingLayout } from '../../src/voice/algorithms';
import { fixedHzOf, frequencyCaption, frequencyText, frequencyValuesOf, ratioOf } from '../../src/voice/frequency';
import { voiceColumnWidth } from '../../src/voice/voiceColumnWidth';
import { computeScales } from '../../src/theme/layoutStore';

describe('routing layout', () => {
  // Operator → [row, column], for operators 1..4.
  it.each([
    [1, [[0, 0], [1, 0], [2, 0], [3, 0]], 4, 1],
    [2, [[0, 0], [1, 0], [2, 0], [2, 1]], 3, 2],
    [3, [[0, 0], [1, 0], [2, 0], [1, 1]], 3, 2],
    [4, [[0, 0], [1, 0], [1, 1], [2, 1]], 3, 2],
    [5, [[0, 0], [1, 0], [0, 1], [1, 1]], 2, 2],
    [6, [[0, 0], [0, 1], [0, 2], [1, 1]], 2, 3],
    [7, [[0, 0], [0, 1], [0, 2], [1, 2]], 2, 3],
    [8, [[0, 0], [0, 1], [0, 2], [0, 3]], 1, 4],
  ])('algorithm %i', (n, places, rows, cols) => {
    const l = routingLayout(n - 1);
    expect(l.at.slice(1).map((p) => [p.row, p.col])).toEqual(places);
    expect([l.rows, l.cols]).toEqual([rows, cols]);
  });

  it('one canvas for all: four rows, four columns; a drawing is centred and sits on the bottom', () => {
    expect([CANVAS_ROWS, CANVAS_COLS]).toEqual([4, 4]);
    const box = { w: 22, h: 22 };
    const one = boxRects(0, box);
    const eight = boxRects(7, box);
    // Algorithm 1's single column stands in the middle of algorithm 8's four.
    expect(one[0].x).toBeCloseTo((eight[1].x + eight[2].x) / 2);
    expect(one[0].y).toBe(eight[0].y);
    expect(one[3].y).toBeLessThan(one[2].y);
  });

  it('the table lists carriers that nothing modulates away from the output', () => {
    for (const a of ALGORITHMS) for (const c of a.carriers) expect(a.modulations.some(([from]) => from === c)).toBe(false);
  });
});

describe('frequency text', () => {
  it.each([
    [{ fixed: false, range: 0, coarse: 4, fine: 15 }, '1.94', '1.94'],
    [{ fixed: false, range: 0, coarse: 0, fine: 12 }, '0.94', '0.94'],
    [{ fixed: false, range: 0, coarse: 4, fine: 0 }, '1.00', '1.00'],
    [{ fixed: true, range: 0, coarse: 0, fine: 0 }, '8 Hz', '8Hz'],
    [{ fixed: true, range: 7, coarse: 63, fine: 15 }, '32.64 kHz', '32.64kHz'],
    [{ fixed: true, range: 2, coarse: 25, fine: 14 }, '440 Hz', '440Hz'],
    [{ fixed: true, range: 6, coarse: 0, fine: 8 }, '1.02 kHz', '1.02kHz'],
  ])('%o shows %s', (f, text, caption) => {
    expect(frequencyText(f)).toBe(text);
    expect(frequencyCaption(f)).toBe(caption);
  });

  it('the two low bits of coarse do not change a fixed frequency', () => {
    expect(fixedHzOf(3, 20, 5)).toBe(fixedHzOf(3, 23, 5));
    expect(ratioOf(0, 7)).toBe(ratioOf(0, 15));
  });

  it('reads TX81Z units from normalised values', () => {
    const v: Record<number, number> = { [19 + 2]: 1, [19 + 3]: 2 / 7, [19 + 4]: 25 / 63, [19 + 5]: 14 / 15 };
    expect(frequencyValuesOf((i) => v[i], 2)).toEqual({ fixed: true, range: 2, coarse: 25, fine: 14 });
  });
});

describe('voice column width', () => {
  it.each([
    [1020, 620],
    [1420, 900],
    [2000, 1200],
  ])('at %i x %i', (w, h) => {
    const { uiScale, fontScale } = computeScales(w, h);
    const a = 254 + 68 * uiScale;
    const b = Math.ceil(254 + 60 * fontScale);
    const r = voiceColumnWidth(uiScale, fontScale);
    expect(r.preferred).toBeCloseTo(Math.max(a, b));
    expect(r.min).toBeCloseTo(a);
    expect(r.max).toBeCloseTo(Math.max(a + 100, r.preferred));
    expect(r.shrinks).toBe(b > a);
  });
  it('at the minimum size both rules give 254 px', () => {
    expect(voiceColumnWidth(0, 0)).toEqual({ preferred: 254, min: 254, max: 354, shrinks: false });
  });
});

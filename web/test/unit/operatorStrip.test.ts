import { describe, expect, it } from 'vitest';
import { fixedHzOf, ratioOf } from '../../src/voice/frequency';
import { entryValues, fixedList, nearestIndex, parseFrequencyText, ratioList, stepIndex } from '../../src/voice/frequencySteps';
import { ENVELOPE_TOTAL, envelopePoints, segmentWidth, waveShape } from '../../src/voice/operatorShapes';

const ratio = (coarse: number, fine: number) => ({ fixed: false, range: 0, coarse, fine });
const valueAt = (f: ReturnType<typeof ratio>, dir: 1 | -1, fine = false) => ratioList()[stepIndex(f, dir, fine)].value;

describe('ratio list', () => {
  it('is sorted and unique to two decimals, covering every coarse and fine', () => {
    const list = ratioList();
    const keys = list.map((e) => e.value.toFixed(2));
    expect(new Set(keys).size).toBe(keys.length);
    for (let i = 1; i < list.length; i++) expect(list[i].value).toBeGreaterThan(list[i - 1].value);
    for (const e of list) expect(ratioOf(e.coarse, e.fine)).toBe(e.value);
    expect(list[0].value).toBe(0.5);
    expect(list.at(-1)!.value).toBeCloseTo((25.95 * 255) / 240);
  });

  it('keeps the first coarse and fine found, unless a later one has fine 0', () => {
    const byKey = new Map(ratioList().map((e) => [e.value.toFixed(2), e]));
    expect(byKey.get('1.00')).toMatchObject({ coarse: 4, fine: 0 });
    // 3.00 is found first as coarse 9 fine 2 (2.996), then as coarse 10 fine 0, which wins.
    expect(ratioOf(9, 2).toFixed(2)).toBe('3.00');
    expect(byKey.get('3.00')).toMatchObject({ coarse: 10, fine: 0 });
    // 0.94 exists only as coarse 0 fine 7, the first find.
    expect(byKey.get('0.94')).toMatchObject({ coarse: 0, fine: 7 });
    // 2.56 is coarse 5 fine 13 (2.5556) before coarse 8 fine 9 (2.5625); neither has fine 0.
    expect(byKey.get('2.56')).toMatchObject({ coarse: 5, fine: 13 });
  });
});

describe('fixed lists', () => {
  it('keep the smallest fine among equal frequencies, sorted, per range', () => {
    const list = fixedList(0);
    expect(list[0]).toEqual({ value: 8, coarse: 0, fine: 0 });
    // 16 Hz is coarse 0 fine 8 and coarse 4 fine 0: the smaller fine wins.
    expect(list.find((e) => e.value === 16)).toEqual({ value: 16, coarse: 4, fine: 0 });
    expect(new Set(list.map((e) => e.value)).size).toBe(list.length);
    expect(fixedList(7).at(-1)).toEqual({ value: fixedHzOf(7, 60, 15), coarse: 60, fine: 15 });
    expect(fixedList(3)).toBe(fixedList(3));
  });

  it('the nearest entry is the first of equally near ones', () => {
    const list = [{ value: 1, coarse: 0, fine: 0 }, { value: 3, coarse: 1, fine: 0 }, { value: 5, coarse: 2, fine: 0 }];
    expect(nearestIndex(list, 2)).toBe(0);
    expect(nearestIndex(list, 4)).toBe(1);
    expect(nearestIndex(list, 99)).toBe(2);
  });
});

describe('steps', () => {
  it.each([
    ['1.00 up', ratio(4, 0), 1, 2],
    ['0.50 up', ratio(0, 0), 1, 1],
    ['1.00 down', ratio(4, 0), -1, 0.5],
    ['2.56 down', ratio(8, 9), -1, 2],
    ['2.00 down', ratio(8, 0), -1, 1],
    ['1.94 up', ratio(4, 15), 1, 2],
  ])('%s', (_, f, dir, to) => {
    expect(valueAt(f, dir as 1 | -1)).toBeCloseTo(to);
  });

  it('a fine step moves to the next entry; a target that does not move still takes the neighbour', () => {
    const list = ratioList();
    const i = nearestIndex(list, 1);
    expect(stepIndex(ratio(4, 0), 1, true)).toBe(i + 1);
    expect(stepIndex(ratio(4, 0), -1, true)).toBe(i - 1);
    // 0.50 is the lowest: down stays on the first entry.
    expect(stepIndex(ratio(0, 0), -1, false)).toBe(0);
    // From 0.71 down the target 0.5 is past it; from 0.5 up to 1.
    expect(valueAt(ratio(1, 0), -1)).toBe(0.5);
  });

  it('fixed mode steps 16 list steps and keeps the two low bits of coarse', () => {
    const f = { fixed: true, range: 0, coarse: 5, fine: 3 }; // 16 + 3 Hz
    const list = fixedList(0);
    const next = list[stepIndex(f, 1, false)];
    expect(next.value).toBe(fixedHzOf(0, 5, 3) + 16);
    const sameQuarter = list.find((e) => e.coarse === 4 && e.fine === 4)!;
    expect(entryValues(f, sameQuarter)).toEqual({ coarse: 5, fine: 4 });
    const otherQuarter = list.find((e) => e.coarse === 8 && e.fine === 0)!;
    expect(entryValues(f, otherQuarter)).toEqual({ coarse: 8, fine: 0 });
  });

  it.each([
    ['1k', 1000], ['440hz', 440], ['440 Hz', 440], [' 2.5K ', 2500], ['1.94', 1.94], ['', null], ['abc', null], ['k', null], ['hz', null],
  ])('typed %j reads %j', (text, value) => {
    expect(parseFrequencyText(text)).toBe(value);
  });
});

describe('wave shapes', () => {
  const shapes = Array.from({ length: 8 }, (_, w) => waveShape(w));
  it('have 129 points; W1 is an odd-symmetric sine', () => {
    for (const s of shapes) expect(s).toHaveLength(129);
    const w1 = shapes[0];
    for (let k = 1; k < 64; k++) expect(w1[64 + k]).toBeCloseTo(-w1[k], 2);
    expect(Math.max(...w1)).toBeCloseTo(1, 3);
  });
  it('W3 to W8 are 0 over the second half', () => {
    for (const s of shapes.slice(2)) expect(s.slice(64).every((d) => d === 0)).toBe(true);
  });
  it('W5 is a whole sine in the first half; W7 has two positive humps', () => {
    expect(Math.min(...shapes[4].slice(0, 64))).toBeLessThan(-0.9);
    const w7 = shapes[6].slice(0, 64);
    expect(Math.min(...w7)).toBeGreaterThan(0);
    const peaks = w7.filter((d, k) => k > 0 && k < 63 && d > w7[k - 1] && d >= w7[k + 1]);
    expect(peaks).toHaveLength(2);
  });
  it('the squared shapes are plotted as sign(d) × (1 − √(1 − |d|))', () => {
    const p = 100; // point 100: phase 800, second half
    const s = Math.sin((Math.PI * ((800 % 512) + 0.5)) / 512);
    const d = -(s * s);
    expect(shapes[1][p]).toBeCloseTo(Math.sign(d) * (1 - Math.sqrt(1 - Math.abs(d))), 12);
    expect(shapes[0][p]).toBeCloseTo(-s, 12);
  });
});

describe('envelope', () => {
  it('segment widths: slower is wider, from 0.02 to 1', () => {
    expect(segmentWidth(31, 0, 31)).toBeCloseTo(0.02);
    expect(segmentWidth(0, 0, 31)).toBeCloseTo(1);
    expect(segmentWidth(15, 1, 15)).toBeCloseTo(0.02);
    expect(segmentWidth(-5, 0, 31)).toBeCloseTo(1);
  });
  it('the widest envelope fills the width; D2R 0 is as wide as D2R 1 and holds the level', () => {
    const slowest = envelopePoints({ ar: 0, d1r: 0, d1l: 15, d2r: 1, rr: 1 });
    expect(slowest[4][0]).toBeCloseTo(1);
    const held = envelopePoints({ ar: 31, d1r: 20, d1l: 9, d2r: 0, rr: 7 });
    const falling = envelopePoints({ ar: 31, d1r: 20, d1l: 9, d2r: 1, rr: 7 });
    expect(held[3][0]).toBeCloseTo(falling[3][0]);
    expect(held[3][1]).toBe(9 / 15);
    expect(held[2][1]).toBe(9 / 15);
    expect(falling[3][1]).toBe(4.5 / 15);
    expect(ENVELOPE_TOTAL).toBeCloseTo(2 + segmentWidth(1, 0, 31) / 2 + 1);
  });
});

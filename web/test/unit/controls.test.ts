import { describe, expect, it } from 'vitest';
import { parseTypedNumber, typedToNormalized } from '../../src/controls/typedValue';
import { createDoubleClickDetector } from '../../src/controls/doubleClick';
import { wheelStepOf } from '../../src/controls/wheelStep';
import { patchVolumeText } from '../../src/controls/PatchVolumeKnob';
import { keyedValue, roundToStep } from '../../src/controls/RangeSlider';
import { snapNormalized } from '../../src/params/conversions';
import { displayMetaOf, gridMetaOf } from '../../src/params/displayMeta';

describe('typed values', () => {
  it.each([
    ['2k', 2000], ['2 K', 2000], ['1e3', 1000], ['-3', -3], [' 7 ', 7], ['+12', 12], ['.5', 0.5], ['1.5k', 1500],
    ['', null], ['   ', null], ['Infinity', null], ['0x10', null], ['abc', null], ['1e999', null], ['2kk', null], ['k', null],
  ])('%j reads as %j', (text, expected) => {
    expect(parseTypedNumber(text)).toBe(expected);
  });

  it('take the display offset off and clamp to the range', () => {
    const transpose = { min: 0, max: 48 };
    expect(typedToNormalized('+12', transpose, displayMetaOf(100))).toBe(36 / 48);
    expect(typedToNormalized('30', transpose, displayMetaOf(100))).toBe(1);
    expect(typedToNormalized('-99', transpose, displayMetaOf(100))).toBe(0);
    expect(typedToNormalized('x', transpose, displayMetaOf(100))).toBeNull();
  });
});

describe('grid', () => {
  it.each([
    // [index, range, v, snapped]
    [7, { min: 0, max: 99 }, 0.5, 50 / 99],
    [7, { min: 0, max: 99 }, 0.0049, 0],
    [13, { min: 1, max: 15 }, 0.5, 7 / 14],
    [104, { min: -60, max: 6 }, 0.5, 66 / 132],
    [104, { min: -60, max: 6 }, (60 + 0.3) / 66, 121 / 132], // 0.3 dB lands on 0.5 dB
    [108, { min: 0, max: 1 }, 0.12345, 0.123],
    [107, { min: 0, max: 15 }, 0.5, 8 / 15],
    [159, { min: 0, max: 3 }, 0.49, 1 / 3],
    [7, { min: 0, max: 99 }, 1.7, 1],
  ])('parameter %i snaps', (index, range, v, expected) => {
    expect(snapNormalized(v, range, gridMetaOf(index))).toBeCloseTo(expected, 12);
  });

  // The plug-in's one rule: halves away from zero, also for a value a host sent as a 32-bit float.
  const PATCH = { min: -12, max: 12 }, MASTER = { min: -30, max: 12 }, TUNE = { min: -64, max: 63 };
  it.each([
    // [index, range, real set, real snapped]
    [106, PATCH, -3.25, -3.5], [106, PATCH, 1.25, 1.5], [106, PATCH, -3.21, -3], [106, PATCH, -0.25, -0.5],
    [104, MASTER, 1.25, 1.5], [104, MASTER, -9.25, -9.5],
    [105, TUNE, -0.5, -1], [105, TUNE, -2.5, -3], [105, TUNE, 0.5, 1], [105, TUNE, 0, 0],
    [16, { min: 0, max: 99 }, 49.5, 50], [108, { min: 0, max: 1 }, 0.1235, 0.124],
  ])('parameter %i (%j) set to %s gives %s', (index, range, real, snapped) => {
    const span = range.max - range.min;
    for (const v of [(real - range.min) / span, Math.fround((real - range.min) / span)]) {
      const out = snapNormalized(v, range, gridMetaOf(index));
      expect(range.min + out * span).toBeCloseTo(snapped, 9);
    }
  });

  it('a wheel notch is the metadata step over the range, else 0.02 / 0.004', () => {
    expect(wheelStepOf(false, { min: 0, max: 99 }, displayMetaOf(7))).toBe(1 / 99);
    expect(wheelStepOf(true, { min: -24, max: 24 }, displayMetaOf(106))).toBe(0.5 / 48);
    expect(wheelStepOf(false, { min: 0, max: 1 }, displayMetaOf(108))).toBe(0.02);
    expect(wheelStepOf(true, { min: 0, max: 1 }, displayMetaOf(108))).toBe(0.004);
  });
});

describe('slider keys and grid', () => {
  it.each([
    // [key, shift, value, step, min, max, next]
    ['ArrowUp', false, 0.3, 0.001, 0, 1, 0.301],
    ['ArrowRight', false, 0.1, 0.1, 0, 1, 0.2],
    ['ArrowDown', false, 0.0005, 0.001, 0, 1, 0],
    ['ArrowLeft', true, 5, 1, -64, 63, -5],
    ['ArrowUp', true, 60, 1, -64, 63, 63],
    ['PageUp', false, 0.2, 0.001, 0, 1, 1],
    ['PageDown', false, 50, 1, 0, 99, 40],
    ['Home', false, 12, 1, -100, 100, -100],
    ['End', false, 12, 1, -100, 100, 100],
    ['Enter', false, 12, 1, -100, 100, null],
  ])('%s with Shift %s from %d (step %d, %d..%d) gives %j', (key, shift, value, step, min, max, next) => {
    expect(keyedValue(key as string, shift as boolean, value as number, step as number, min as number, max as number)).toBe(next);
  });

  it('a pointer value lands on the step grid without float noise', () => {
    expect(roundToStep(0.30000000000000004, 0.001, 0)).toBe(0.3);
    expect(roundToStep(0.1234, 1 / 98, 0)).toBe(Math.round(0.1234 * 98) / 98);
    expect(roundToStep(-63.6, 1, -64)).toBe(-64);
    expect(roundToStep(-63.4, 1, -64)).toBe(-63);
  });
});

describe('double-click detector', () => {
  it('pairs clicks within 350 ms and 6 px only', () => {
    let t = 0;
    const d = createDoubleClickDetector(() => t);
    expect(d.click(0, 0)).toBe(false);
    t = 350;
    expect(d.click(3, 4)).toBe(true); // 5 px away
    t = 400;
    expect(d.click(0, 0)).toBe(false); // a new pair starts
    t = 500;
    expect(d.click(7, 0)).toBe(false); // too far
    t = 900;
    expect(d.click(7, 0)).toBe(false); // too late
  });
});

describe('patch volume text', () => {
  it.each([
    [0.5, '+0.0 dB'], [0, '-24.0 dB'], [1, '+24.0 dB'], [0.499, '+0.0 dB'], [0.75, '+12.0 dB'],
  ])('%f shows %s', (v, text) => {
    expect(patchVolumeText(v, -24, 24)).toBe(text);
  });
});

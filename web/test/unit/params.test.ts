import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  effectTypeFromNormalized, normalizedFromEffectType, normalizedFromReal, rangeCaption, realFromNormalized, valueText,
} from '../../src/params/conversions';
import { displayMetaOf, type DisplayMeta } from '../../src/params/displayMeta';
import { useParamStore, type ParamSchemaEntry } from '../../src/params/paramStore';
import { OPERATOR_FIELDS, PATCH_PARAMETER_SET, VOICE_FIELDS, voiceParamRow } from '../../src/params/paramTables';
import { installMockHost, removeMockHost, type Posted } from './mockHost';

/** Schema ranges as the plug-in declares them for the parameters these cases use. */
const range = (index: number): { min: number; max: number } => {
  const row = voiceParamRow(index);
  if (index < 104 && row) return { min: row.min, max: row.max };
  const fixed: Record<number, { min: number; max: number }> = {
    104: { min: -60, max: 6 }, 105: { min: -64, max: 63 }, 106: { min: -24, max: 24 },
    107: { min: 0, max: 15 }, 152: { min: 0, max: 1 }, 153: { min: 0, max: 1 }, 159: { min: 0, max: 3 },
  };
  return fixed[index];
};

describe('tables', () => {
  it('hold 19 operator fields and 28 voice fields indexed 76..103', () => {
    expect(OPERATOR_FIELDS).toHaveLength(19);
    expect(VOICE_FIELDS.map((f) => f.index)).toEqual(Array.from({ length: 28 }, (_, i) => 76 + i));
    expect(PATCH_PARAMETER_SET).toHaveLength(150);
    expect(PATCH_PARAMETER_SET).not.toContain(104);
  });

  it.each([
    [6, { displayOffset: -3, bipolar: true }],
    [100, { displayOffset: -24, bipolar: true }],
    [76, { displayOffset: 1, bipolar: false }],
    [104, { unit: 'dB', decimals: 1, wheelFineStep: 0.5, step: 0.5 }],
    [105, { bipolar: true, decimals: 0 }],
    [107 + 9 * 4, { quantizeSteps: 16 }],
    [158, { quantizeSteps: 2, enumLabels: ['Off', 'On'] }],
  ])('display metadata of %i', (index, expected) => {
    expect(displayMetaOf(index)).toMatchObject(expected);
  });

  it('has no display metadata for effect values and learned controllers', () => {
    expect(displayMetaOf(108)).toBeUndefined();
    expect(displayMetaOf(200)).toBeUndefined();
  });
});

describe('value text by parameter kind', () => {
  // index, normalised value, real value, shown text
  it.each([
    ['output level (linear 0..99)', 7, 1, 99, '99'],
    ['release rate (1..15)', 13, 0, 1, '1'],
    ['detune at centre', 6, 0.5, 3, '0'],
    ['detune top', 6, 1, 6, '+3'],
    ['detune bottom', 6, 0, 0, '-3'],
    ['transpose at 24 shows 0, not +0', 100, 0.5, 24, '0'],
    ['transpose at 25', 100, 25 / 48, 25, '+1'],
    ['transpose at 0', 100, 0, 0, '-24'],
    ['transpose at 48', 100, 1, 48, '+24'],
    ['algorithm as its label', 76, 1, 7, '8'],
    ['wave form label', 1, 3 / 7, 3, 'W4'],
    ['fixed range label', 3, 1, 7, '32kHz'],
    ['EG shift label', 14, 1 / 3, 1, '48dB'],
    ['LFO wave label', 78, 1, 3, 'S/Hold'],
    ['reverb rate off', 101, 0, 0, 'Off'],
    ['operator switch', 0, 1, 1, 'On'],
    ['master volume in dB', 104, 0.5, -27, '-27.0\ndB'],
    ['master tune without unit', 105, 0.5, -0.5, '-1'],
    ['patch volume', 106, 0.5, 0, '0.0\ndB'],
    ['bypass', 153, 1, 1, 'On'],
    ['polyphony at 0.5 rounds up', 159, 0.5, 2, '24'],
    ['polyphony at 0.49', 159, 0.49, 1, '16'],
    ['polyphony clamps', 159, 7, 3, '32'],
  ])('%s', (_, index, v, x, text) => {
    expect(valueText(displayMetaOf(index), v, x)).toBe(text);
  });

  it.each([
    [{ unit: 'Hz', decimals: 0 }, 999, '999\nHz'],
    [{ unit: 'Hz', decimals: 0 }, 1500, '1.5k\nHz'],
    [{ unit: 'Hz', decimals: 2 }, 12345, '12.35k\nHz'],
    [{ unit: 'ms' }, 12.345, '12.35\nms'],
    [{}, 12345.6, '12346'],
    [undefined, -0.001, '0.00'],
  ] as [DisplayMeta | undefined, number, string][])('effect-style text %#', (meta, x, text) => {
    expect(valueText(meta, 0, x)).toBe(text);
  });
});

describe('conversions', () => {
  it.each([
    ['linear', undefined, { min: 0, max: 99 }, 0.5, 49.5],
    ['quantised type', { quantizeSteps: 16 }, { min: 0, max: 15 }, 0.5, 8],
    ['quantised clamps', { quantizeSteps: 4 }, { min: 0, max: 3 }, 1.7, 3],
    ['log', { curve: 'log' }, { min: 20, max: 20000 }, 0.5, Math.sqrt(20 * 20000)],
    ['log with min 0 falls back to linear', { curve: 'log' }, { min: 0, max: 100 }, 0.25, 25],
    ['cube', { curve: 'cube' }, { min: 0, max: 1000 }, 0.5, 125],
    ['square', { curve: 'square' }, { min: 10, max: 110 }, 0.5, 35],
    ['below 0 clamps', undefined, { min: -60, max: 6 }, -1, -60],
  ] as [string, DisplayMeta | undefined, { min: number; max: number }, number, number][])(
    '%s: real from normalised and back',
    (_, meta, r, v, real) => {
      expect(realFromNormalized(v, r, meta)).toBeCloseTo(real, 9);
      const back = normalizedFromReal(real, r, meta);
      expect(realFromNormalized(back, r, meta)).toBeCloseTo(real, 9);
    },
  );

  it.each([
    ['empty range', { min: 5, max: 5 }, undefined, 5, 0],
    ['above range', { min: 0, max: 99 }, undefined, 200, 1],
    ['log at x 0', { min: 20, max: 20000 }, { curve: 'log' }, 0, 0],
    ['quantised rounds', { min: 0, max: 3 }, { quantizeSteps: 4 }, 1.6, 2 / 3],
  ] as [string, { min: number; max: number }, DisplayMeta | undefined, number, number][])('normalised from real: %s', (_, r, meta, x, v) => {
    expect(normalizedFromReal(x, r, meta)).toBeCloseTo(v, 12);
  });

  it('effect type index and back', () => {
    expect([0, 0.5, 1, -3, 2].map(effectTypeFromNormalized)).toEqual([0, 8, 15, 0, 15]);
    expect(normalizedFromEffectType(3)).toBe(0.2);
  });

  it.each([
    [6, '-3..+3'],
    [7, '0..99'],
    [13, '1..15'],
    [100, '-24..+24'],
    [76, '1..8'],
    [104, '-60..+6 dB'],
  ])('range caption of %i', (index, caption) => {
    expect(rangeCaption(range(index), displayMetaOf(index))).toBe(caption);
  });

  it('range caption rounds non-integers to two places', () => {
    expect(rangeCaption({ min: 0.125, max: 1.5 }, { unit: 's' })).toBe('0.13..1.5 s');
  });
});

describe('paramStore', () => {
  let posted: Posted[];
  const schema = (entries: Array<Partial<ParamSchemaEntry> & { id: number }>) =>
    entries.map((e) => ({ name: `p${e.id}`, ...range(e.id), default: 0, ...e })) as ParamSchemaEntry[];
  beforeEach(() => {
    posted = installMockHost();
  });
  afterEach(removeMockHost);

  it('registering twice replaces the schema and resets every value', () => {
    const s = useParamStore.getState();
    s.registerParams(schema([{ id: 7, default: 99 }, { id: 100, default: 24 }]));
    s.setFromHost(7, 0.1);
    s.registerParams(schema([{ id: 100, default: 36 }, { id: 159, default: 1 }]));
    const after = useParamStore.getState();
    expect(Object.keys(after.metas)).toEqual(['100', '159']);
    expect(after.values).toEqual({ 100: 0.75, 159: 1 / 3 });
    expect(after.realValues).toEqual({ 100: 36, 159: 1 });
  });

  it('skips schema entries that are not parameter descriptions', () => {
    useParamStore.getState().registerParams([{ id: 'x' }, null, { id: 3, min: 0, max: 'a', default: 0 }] as never);
    expect(useParamStore.getState().metas).toEqual({});
    expect(useParamStore.getState().isInitialized).toBe(true);
  });

  it('setFromUI stores, converts and sends inside the gesture the caller opens', () => {
    const s = useParamStore.getState();
    s.registerParams(schema([{ id: 6, default: 3 }]));
    s.beginGesture(6);
    s.setFromUI(6, 1);
    s.endGesture(6);
    expect(useParamStore.getState().realValues[6]).toBe(6);
    expect(posted.map((m) => m.msg)).toEqual(['BPCFUI', 'SPVFUI', 'EPCFUI']);
    expect(posted[1]).toEqual({ msg: 'SPVFUI', paramIdx: 6, value: 1 });
  });

  it('a value the store already holds, pushed again, leaves the store as it was', () => {
    const s = useParamStore.getState();
    s.registerParams(schema([{ id: 7, default: 0 }]));
    s.setManyFromHost({ 7: 0.5 });
    const held = useParamStore.getState();
    s.setManyFromHost({ 7: 0.5 });
    s.setFromHost(7, 0.5);
    expect(useParamStore.getState()).toBe(held);
    // A real value the host sent on its own is still replaced by the pushed value's.
    s.setRealValueFromHost(7, 50);
    s.setFromHost(7, 0.5);
    expect(useParamStore.getState().realValues[7]).toBe(49.5);
  });

  it('setManyFromHost keeps the old real value of an index without a schema entry', () => {
    const s = useParamStore.getState();
    s.registerParams(schema([{ id: 7, default: 0 }]));
    s.setRealValueFromHost(200, 5);
    s.setManyFromHost({ 7: 0.5, 200: 0.9 });
    expect(useParamStore.getState().realValues).toMatchObject({ 7: 49.5, 200: 5 });
  });
});

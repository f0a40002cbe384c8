import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  EFFECT_MENU_ORDER,
  EFFECT_TYPES,
  effectTypeDef,
  effectTypeIndex,
  followSelection,
  knobNormalized,
  knobReal,
  knobText,
  reorderedSlots,
  visibleKnobs,
  type EffectKnobDef,
} from '../../src/effects/effectTable';

const REPO = path.resolve(__dirname, '..', '..', '..');
const knob = (type: number, label: string) => {
  const d = EFFECT_TYPES[type].knobs.find((x) => x.label === label);
  if (!d) throw new Error(`${type} ${label}`);
  return d;
};
const allKnobs = EFFECT_TYPES.flatMap((t) => t.knobs.map((d) => [`${t.name} ${d.label.replace('\n', ' ')} p${d.k}`, d] as [string, EffectKnobDef]));

describe('effect table against the plug-in', () => {
  it('has the plug-in knob layout: order, offsets and conditions', () => {
    const golden = JSON.parse(readFileSync(path.join(REPO, 'tests/dsp/data/fx_knob_layout.json'), 'utf8'));
    expect(EFFECT_TYPES.length).toBe(golden.numTypes);
    const ours = EFFECT_TYPES.map((t) => ({
      type: t.id,
      knobs: t.knobs.map((d) => ({
        offset: d.k,
        ...(d.showWhen && {
          visibleWhen: { paramOffset: d.showWhen.k, enumIdx: d.showWhen.index, enumCount: t.knobs.find((o) => o.k === d.showWhen!.k)!.choices!.length },
        }),
      })),
    }));
    expect(ours).toEqual(golden.layouts);
  });

  it('names the types as the plug-in does', () => {
    const source = readFileSync(path.join(REPO, 'plugin/param_defs.cpp'), 'utf8');
    const body = /FxTypeNames\(\)\s*\{[^{]*\{([^}]*)\}/.exec(source);
    expect(body).not.toBeNull();
    const names = [...body![1].matchAll(/"([^"]*)"/g)].map((m) => m[1]);
    expect(EFFECT_TYPES.map((t) => t.name)).toEqual(names.slice(0, 13));
    expect([...EFFECT_MENU_ORDER].sort((a, b) => a - b)).toEqual(EFFECT_TYPES.map((t) => t.id));
  });

  it('reads the type index from the type value; 13..15 show as Off', () => {
    expect([0, 10 / 15, 0.99, 14 / 15, 2, -1, NaN].map(effectTypeIndex)).toEqual([0, 10, 15, 14, 15, 0, 0]);
    expect(effectTypeDef(14)).toMatchObject({ name: 'Off', knobs: [] });
  });
});

describe('effect knob conversions', () => {
  it.each(allKnobs)('%s: round trip within the grid, centre at 0.5, default decodes', (_, d) => {
    for (let i = 0; i <= 1000; i += 37) {
      const v = i / 1000;
      const back = knobNormalized(d, knobReal(d, v));
      if (d.choices) expect(knobReal(d, back)).toBe(knobReal(d, v));
      else expect(Math.abs(back - v)).toBeLessThan(0.001);
    }
    if (d.centre !== undefined) {
      expect(knobReal(d, 0.5)).toBe(d.centre);
      expect(knobNormalized(d, d.centre)).toBe(0.5);
    }
    if (d.curve === 'log') expect(d.min).toBeGreaterThan(0);
    expect(Number.isFinite(knobReal(d, d.def))).toBe(true);
  });

  it('lists clamp both ways', () => {
    const voices = knob(3, 'Voices');
    expect([-1, 0, 2, 9].map((x) => knobNormalized(voices, x))).toEqual([0, 0, 2 / 3, 1]);
    expect([-0.5, 0.3333, 1.7].map((v) => knobText(voices, v))).toEqual(['1', '2', '4']);
  });

  it('log falls back to linear when min is not above 0, and the typed side when x is not above 0', () => {
    const odd: EffectKnobDef = { k: 0, label: 'x', min: 0, max: 10, curve: 'log', def: 0, hint: '' };
    expect(knobReal(odd, 0.5)).toBe(5);
    expect(knobNormalized(knob(5, 'Rate'), -3)).toBe(0);
    expect(knobNormalized({ k: 0, label: 'x', min: 1, max: 1, def: 0, hint: '' }, 1)).toBe(0);
  });

  it.each([
    [5, 'Rate', 0.5, 10 ** 0.5 * 0.05 ** 0.5, '0.71 Hz'],
    [7, 'Low\nGain', 0, -36, '-36.0 dB'],
    [7, 'Low\nGain', 0.5, 0, '0.0 dB'],
    [7, 'Low\nGain', 1, 12, '12.0 dB'],
    [7, 'Low\nGain', 0.25, -18, '-18.0 dB'],
    [8, 'Ratio', Math.sqrt(3 / 19), 4, '4.0:1'],
    [11, 'Mod Rate', Math.log(1.2 / 0.05) / Math.log(120), 1.2, '1.20 Hz'],
    [9, 'Output', 0.75, 6, '6.0 dB'],
  ])('type %i %j at %f is %f, shown %j', (type, label, v, realValue, text) => {
    const d = knob(type, label);
    expect(knobReal(d, v)).toBeCloseTo(realValue, 9);
    expect(knobText(d, v)).toBe(text);
  });

  it.each([
    [4, 'Time', 'ms', 350],
    [4, 'Tone', 'Hz', 8000],
    [7, 'Low\nFreq', 'Hz', 200],
    [8, 'Ratio', ':1', 4],
    [8, 'Attack', 'ms', 10],
    [8, 'Release', 'ms', 100],
    [10, 'Decay', 's', 2.7],
  ])('type %i %j default decodes to %s %f', (type, label, unit, expected) => {
    const d = EFFECT_TYPES[type].knobs.find((x) => x.label === label && x.unit === unit)!;
    expect(Math.abs(knobReal(d, d.def) / expected - 1)).toBeLessThan(0.005);
  });
});

describe('visibility', () => {
  it('the delay shows the synchronised time in Sync and the free time in Free', () => {
    const delay = EFFECT_TYPES[4];
    const shown = (mode: number) => visibleKnobs(delay, (k) => (k === 0 ? mode : 0.5)).map((d) => d.k);
    expect(shown(0)).toEqual([0, 1, 3, 4, 5, 6, 7]);
    expect(shown(1)).toEqual([0, 2, 3, 4, 5, 6, 7]);
  });

  it('a condition on a knob that is not a list is always met', () => {
    const type = { id: 99, name: 't', knobs: [{ k: 0, label: 'a', def: 0, hint: '' }, { k: 1, label: 'b', def: 0, hint: '', showWhen: { k: 0, index: 1 } }, { k: 2, label: 'c', def: 0, hint: '', showWhen: { k: 7, index: 1 } }] };
    expect(visibleKnobs(type, () => 0).map((d) => d.label)).toEqual(['a', 'b', 'c']);
  });
});

describe('reordering', () => {
  it('moves the dropped slot and shifts the ones between', () => {
    expect(reorderedSlots(0, 3)).toEqual([1, 2, 3, 0, 4]);
    expect(reorderedSlots(4, 1)).toEqual([0, 4, 1, 2, 3]);
    expect(reorderedSlots(2, 2)).toEqual([0, 1, 2, 3, 4]);
  });

  it('the selection follows its effect for every (from, to, selected)', () => {
    for (let from = 0; from < 5; from++) {
      for (let to = 0; to < 5; to++) {
        const order = reorderedSlots(from, to);
        for (let selected = 0; selected < 5; selected++) {
          // The selected effect is found at its new position.
          expect(order[followSelection(selected, from, to)], `${from}→${to} sel ${selected}`).toBe(selected);
        }
      }
    }
  });
});

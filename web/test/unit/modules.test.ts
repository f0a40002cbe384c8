import { describe, expect, it } from 'vitest';
import {
  buildEffectChainDoc, buildModuleDoc, buildOperatorDoc, EG_DOC, effectChainWrites, FREQ_DOC, moduleDocWrites, moduleKindParams,
  operatorDocWrites, parseEffectChainDoc, parseModuleDoc, parseOperatorDoc,
} from '../../src/modules/clipboardFormats';
import {
  effectParamModuleId, learnTargetOf, paramModuleId, parseEffectParamModuleId, perfPartModuleId,
} from '../../src/modules/moduleIds';
import type { ParamSchemaEntry } from '../../src/params/paramStore';
import { voiceParamRow } from '../../src/params/paramTables';

describe('module identifiers', () => {
  it.each([
    ['param:op1.operator-enable', 0],
    ['param:op1.attack-rate', 9],
    ['param:op4.amplitude-mod-enable', 75],
    ['param:voice.algorithm', 76],
    ['param:voice.lfo-speed', 80],
    ['param:voice.foot-volume', 103],
    ['param:master-volume', 104],
    ['param:effect-chain-lock', 152],
    ['param:output-stage', 158],
    ['param:polyphony', 159],
    ['effect:slot0:type', 107],
    ['effect:slot2:type', 125],
    ['effect:slot0:bypass', 153],
    ['effect:slot4:p7', 151],
    ['action:preset-prev', 10000],
    ['action:preset-next', 10001],
    ['perf:part1:pan', 20000],
    ['perf:part8:solo', 20031],
    ['perf:part9:pan', null],
    ['perf:part1:gain', null],
    ['effect:slot5:p0', null],
    ['effect:slot0:p8', null],
    ['param:op5.detune', null],
    ['param:op1.attack_rate', null],
    ['op-1', null],
    ['lfo', null],
    ['', null],
  ])('%s has learn target %s', (id, target) => {
    expect(learnTargetOf(id)).toBe(target);
  });

  it('every parameter with a param: form maps back to itself', () => {
    const indices = [...Array.from({ length: 107 }, (_, i) => i), 152, 158, 159];
    for (const i of indices) expect(learnTargetOf(paramModuleId(i))).toBe(i);
  });

  it.each([107, 151, 153, 157, 160, -1])('asking for a param: form of %i is a programming error naming it', (i) => {
    expect(() => paramModuleId(i)).toThrow(String(i));
  });

  it('builds and parses effect and Performance identifiers', () => {
    expect(effectParamModuleId(3, 5)).toBe('effect:slot3:p5');
    expect(() => effectParamModuleId(5, 0)).toThrow('0..4');
    expect(() => effectParamModuleId(0, 8)).toThrow();
    expect(parseEffectParamModuleId('effect:slot1:p6')).toEqual({ slot: 1, kind: 'param', k: 6 });
    expect(parseEffectParamModuleId('effect:slot4:bypass')).toEqual({ slot: 4, kind: 'bypass' });
    expect(() => parseEffectParamModuleId('effect:slot1:p6x')).toThrow('effect:slot1:p6x');
    expect(perfPartModuleId(7, 'solo')).toBe('perf:part8:solo');
    expect(() => perfPartModuleId(8, 'pan')).toThrow('0..7');
  });
});

const schemaOf = (indices: number[]): Record<number, ParamSchemaEntry> =>
  Object.fromEntries(indices.map((i) => {
    const r = voiceParamRow(i)!;
    return [i, { id: i, name: String(i), min: r.min, max: r.max, default: r.min }];
  }));

describe('envelope and frequency documents', () => {
  it('copies in TX81Z units and pastes back onto another operator', () => {
    const normalized: Record<number, number> = { 9: 1, 10: 0.5, 11: 0, 12: 2, 13: 0 };
    const text = buildOperatorDoc(EG_DOC, (f) => normalized[f]);
    expect(JSON.parse(text)).toEqual({
      format: 'kelvorin-eg', version: 1,
      values: { attackRate: 31, decay1Rate: 16, decay1Level: 0, decay2Rate: 31, releaseRate: 1 },
    });
    expect(text).toContain('\n  "format"');
    const writes = operatorDocWrites(3, parseOperatorDoc(EG_DOC, text)!);
    expect(writes).toEqual([[47, 1], [48, 16 / 31], [49, 0], [50, 1], [51, 0]]);
  });

  it.each([
    ['a release rate of 0 pastes as 1', '{"format":"kelvorin-eg","values":{"attackRate":31.4,"decay1Rate":0,"decay1Level":99,"decay2Rate":0,"releaseRate":0}}', [[9, 31], [10, 0], [11, 15], [12, 0], [13, 1]]],
    ['a missing field is rejected', '{"format":"kelvorin-eg","values":{"attackRate":1,"decay1Rate":0,"decay1Level":0,"releaseRate":3}}', null],
    ['a text value is rejected', '{"format":"kelvorin-eg","values":{"attackRate":"1","decay1Rate":0,"decay1Level":0,"decay2Rate":0,"releaseRate":3}}', null],
    ['another format is rejected', '{"format":"kelvorin-freq","values":{}}', null],
    ['text that is not JSON is rejected', 'attack 31', null],
    ['an empty clipboard is rejected', '', null],
  ])('%s', (_, text, fields) => {
    const parsed = parseOperatorDoc(EG_DOC, text);
    expect(parsed ? [...parsed] : null).toEqual(fields);
  });

  it('frequency documents carry fixed, range, coarse and fine', () => {
    const doc = parseOperatorDoc(FREQ_DOC, '{"format":"kelvorin-freq","version":1,"values":{"fixed":1,"fixedRange":9,"coarse":-4,"fine":7}}');
    expect(doc && [...doc]).toEqual([[2, 1], [3, 7], [4, 0], [5, 7]]);
  });
});

describe('module documents', () => {
  const lfo = moduleKindParams('lfo');
  const metas = schemaOf([...lfo, ...moduleKindParams('op', 1), ...moduleKindParams('op', 2), ...moduleKindParams('portamento')]);

  it('an LFO panel copied from one instance pastes onto the LFO panel of another', () => {
    const text = buildModuleDoc('lfo', lfo, (i) => (i - 76) / 10);
    const doc = parseModuleDoc(text)!;
    expect(moduleDocWrites(doc, 'lfo', lfo, metas)).toEqual(lfo.map((i) => [i, (i - 76) / 10]));
    expect(moduleDocWrites(doc, 'portamento', moduleKindParams('portamento'), metas)).toBeNull();
  });

  it('an operator copied onto another operator carries its TX81Z values over', () => {
    const op1 = moduleKindParams('op', 1);
    const op2 = moduleKindParams('op', 2);
    const doc = parseModuleDoc(buildModuleDoc('op', op1, (i) => (i === 7 ? 0.5 : 0)))!;
    const writes = new Map(moduleDocWrites(doc, 'op', op2, metas));
    expect(writes.get(19 + 7)).toBeCloseTo(0.5);
    expect(writes.get(19 + 13)).toBe(0); // release rate 1..15 keeps its minimum
  });

  it.each([
    ['entry without a numeric id', '{"format":"kelvorin-module","kind":"lfo","params":[{"id":"78","value":0}]}', null],
    ['empty list', '{"format":"kelvorin-module","kind":"lfo","params":[]}', null],
    ['empty kind', '{"format":"kelvorin-module","kind":"","params":[{"id":1,"value":0}]}', null],
    ['bad values become 0 and others clamp', '{"format":"kelvorin-module","kind":"x","params":[{"id":1.6,"value":"a"},{"id":3,"value":7}]}',
      { kind: 'x', params: [{ id: 2, value: 0 }, { id: 3, value: 1 }] }],
  ])('%s', (_, text, doc) => {
    expect(parseModuleDoc(text)).toEqual(doc);
  });

  it('a list of the wrong length is refused', () => {
    const doc = parseModuleDoc('{"format":"kelvorin-module","kind":"lfo","params":[{"id":78,"value":0}]}')!;
    expect(moduleDocWrites(doc, 'lfo', lfo, metas)).toBeNull();
  });
});

describe('effect chain documents', () => {
  it('copies five slots and pastes them back', () => {
    const slots = Array.from({ length: 5 }, (_, s) => ({ typeNormalized: s / 15, bypass: s % 2, params: [0.1, 2, -1] }));
    const doc = JSON.parse(buildEffectChainDoc(slots));
    expect(doc.format).toBe('drovik-effect-chain');
    expect(doc.slots[1]).toEqual({ type: 1, bypass: true, params: [0.1, 1, 0, 0, 0, 0, 0, 0] });
    const writes = effectChainWrites(parseEffectChainDoc(JSON.stringify(doc))!);
    expect(writes).toHaveLength(5 * 10);
    expect(writes.find(([i]) => i === 107 + 9)).toEqual([116, 1 / 15]);
    expect(writes.find(([i]) => i === 154)).toEqual([154, 1]);
  });

  it('pasting three slots changes slots 0..2 only', () => {
    const text = JSON.stringify({ format: 'kelvorin-effect-chain', slots: [0, 1, 2].map((t) => ({ type: t, params: [] })) });
    const indices = effectChainWrites(parseEffectChainDoc(text)!).map(([i]) => i);
    expect(Math.max(...indices.filter((i) => i < 152))).toBe(108 + 9 * 2 + 7);
    expect(indices.filter((i) => i >= 153)).toEqual([153, 154, 155]);
  });

  it.each([
    ['type out of range clamps, bypass must be exactly true', '{"format":"drovik-effect-chain","slots":[{"type":20.4,"bypass":1,"params":[0.5,"x",null,3]}]}',
      [{ type: 15, bypass: false, params: [0.5, 0, 0, 1, 0, 0, 0, 0] }]],
    ['a slot without params rejects the paste', '{"format":"drovik-effect-chain","slots":[{"type":1,"params":[]},{"type":2}]}', null],
    ['no slots', '{"format":"drovik-effect-chain","slots":[]}', null],
    ['another format', '{"format":"kelvorin-module","slots":[{"type":1,"params":[]}]}', null],
  ])('%s', (_, text, slots) => {
    expect(parseEffectChainDoc(text)).toEqual(slots);
  });
});

describe('applying a paste', () => {
  it('writes each value inside its own gesture', async () => {
    const { installMockHost, removeMockHost } = await import('./mockHost');
    const { applyWithGestures } = await import('../../src/modules/clipboardFormats');
    const posted = installMockHost();
    applyWithGestures([[47, 1], [48, 0.5]]);
    removeMockHost();
    expect(posted.map((m) => `${m.msg}:${m.paramIdx}`)).toEqual(['BPCFUI:47', 'SPVFUI:47', 'EPCFUI:47', 'BPCFUI:48', 'SPVFUI:48', 'EPCFUI:48']);
  });
});

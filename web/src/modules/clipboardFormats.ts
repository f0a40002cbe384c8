// The JSON documents that copy and paste put on the system clipboard.
import { displayMetaOf } from '../params/displayMeta';
import { normalizedFromReal, realFromNormalized } from '../params/conversions';
import { writeWithGesture, type ParamSchemaEntry } from '../params/paramStore';
import { OPERATOR_FIELDS, operatorParamIndex, voiceParamIndex } from '../params/paramTables';

export const CLIPBOARD_VERSION = 1;

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));
const clamp01 = (x: number) => clamp(x, 0, 1);
const isFiniteNumber = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x);
const isObject = (x: unknown): x is Record<string, unknown> => typeof x === 'object' && x !== null && !Array.isArray(x);
const stringify = (doc: unknown) => JSON.stringify(doc, null, 2);

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** A document of operator fields in TX81Z units, keyed by document name, mapped to operator fields. */
export interface OperatorDocLayout {
  format: string;
  fields: ReadonlyArray<[name: string, field: number]>;
}

export const EG_DOC: OperatorDocLayout = {
  format: 'kelvorin-eg',
  fields: [['attackRate', 9], ['decay1Rate', 10], ['decay1Level', 11], ['decay2Rate', 12], ['releaseRate', 13]],
};

export const FREQ_DOC: OperatorDocLayout = {
  format: 'kelvorin-freq',
  fields: [['fixed', 2], ['fixedRange', 3], ['coarse', 4], ['fine', 5]],
};

/** Copy: the operator's values in TX81Z units, from normalised values by operator field. */
export function buildOperatorDoc(docFormat: OperatorDocLayout, normalizedByField: (field: number) => number): string {
  const values: Record<string, number> = {};
  for (const [name, field] of docFormat.fields) {
    const { min, max } = OPERATOR_FIELDS[field];
    const v = clamp01(normalizedByField(field) || 0);
    values[name] = clamp(Math.round(min + v * (max - min)), min, max);
  }
  return stringify({ format: docFormat.format, version: CLIPBOARD_VERSION, values });
}

/** Paste: the values by operator field in TX81Z units, or null when the text is not such a document. */
export function parseOperatorDoc(docFormat: OperatorDocLayout, text: string): Map<number, number> | null {
  const doc = parseJson(text);
  if (!isObject(doc) || doc.format !== docFormat.format || !isObject(doc.values)) return null;
  const out = new Map<number, number>();
  for (const [name, field] of docFormat.fields) {
    const x = doc.values[name];
    if (!isFiniteNumber(x)) return null;
    const { min, max } = OPERATOR_FIELDS[field];
    out.set(field, clamp(Math.round(x), min, max));
  }
  return out;
}

/** The writes that apply pasted operator values to operator 1..4: index and normalised value. */
export function operatorDocWrites(operator: number, values: Map<number, number>): Array<[number, number]> {
  return [...values].map(([field, x]) => {
    const { min, max } = OPERATOR_FIELDS[field];
    return [operatorParamIndex(operator, field), clamp01((x - min) / (max - min))];
  });
}

export const MODULE_KINDS = {
  op: [] as number[], // filled per operator, see moduleKindParams
  algorithm: ['Algorithm', 'Feedback'],
  lfo: ['LfoWave', 'LfoSpeed', 'LfoDelay', 'LfoSync', 'LfoPitchModDepth', 'PitchModSensitivity', 'LfoAmpModDepth', 'AmpModSensitivity'],
  'mod-wheel': ['ModWheelPitch', 'ModWheelAmplitude'],
  'foot-control': ['FootPitch', 'FootAmplitude', 'FootVolume'],
  'breath-control': ['BreathPitch', 'BreathAmplitude', 'BreathPitchBias', 'BreathEgBias'],
  portamento: ['PolyMono', 'PortamentoMode', 'PortamentoTime', 'PortamentoFootSwitch'],
  function: ['PitchBendRange', 'Transpose', 'Sustain', 'ReverbRate', 'Chorus'],
} as const;

export type ModuleKindName = keyof typeof MODULE_KINDS;

/** The parameter indices of a panel; operator panels name their operator 1..4. */
export function moduleKindParams(kind: ModuleKindName, operator = 1): number[] {
  if (kind === 'op') return OPERATOR_FIELDS.map((_, field) => operatorParamIndex(operator, field));
  return (MODULE_KINDS[kind] as readonly string[]).map(voiceParamIndex);
}

export interface ModuleDoc {
  kind: string;
  params: Array<{ id: number; value: number }>;
}

export function buildModuleDoc(kind: string, indices: readonly number[], normalized: (index: number) => number): string {
  const params = indices.map((id) => ({ id, value: clamp01(normalized(id) || 0) }));
  return stringify({ format: 'kelvorin-module', version: CLIPBOARD_VERSION, kind, params });
}

export function parseModuleDoc(text: string): ModuleDoc | null {
  const doc = parseJson(text);
  if (!isObject(doc) || doc.format !== 'kelvorin-module') return null;
  if (typeof doc.kind !== 'string' || doc.kind === '' || !Array.isArray(doc.params) || doc.params.length === 0) return null;
  const params: ModuleDoc['params'] = [];
  for (const p of doc.params) {
    if (!isObject(p) || !isFiniteNumber(p.id)) return null;
    params.push({ id: Math.round(p.id), value: isFiniteNumber(p.value) ? clamp01(p.value) : 0 });
  }
  return { kind: doc.kind, params };
}

/**
 * The writes that paste a module document onto a panel, or null when it does not fit.
 * A value from another index passes through real units, so operator values carry over.
 */
export function moduleDocWrites(
  doc: ModuleDoc,
  targetKind: string,
  targetIndices: readonly number[],
  metas: Record<number, ParamSchemaEntry>,
): Array<[number, number]> | null {
  if (doc.kind !== targetKind || doc.params.length !== targetIndices.length) return null;
  return targetIndices.map((target, i) => {
    const { id: source, value } = doc.params[i];
    let v = value;
    if (source !== target && metas[source] && metas[target]) {
      const real = realFromNormalized(value, metas[source], displayMetaOf(source));
      v = normalizedFromReal(real, metas[target], displayMetaOf(target));
    }
    return [target, clamp01(v)];
  });
}

export interface EffectSlotDoc {
  type: number;
  bypass: boolean;
  params: number[];
}

export function buildEffectChainDoc(
  slots: ReadonlyArray<{ typeNormalized: number; bypass: number; params: ReadonlyArray<number | undefined> }>,
): string {
  const out: EffectSlotDoc[] = slots.map((s) => ({
    type: clamp(Math.round(clamp01(s.typeNormalized || 0) * 15), 0, 15),
    bypass: Math.round(s.bypass || 0) >= 1,
    params: Array.from({ length: 8 }, (_, k) => clamp01(s.params[k] ?? 0)),
  }));
  return stringify({ format: 'drovik-effect-chain', version: CLIPBOARD_VERSION, slots: out });
}

export function parseEffectChainDoc(text: string): EffectSlotDoc[] | null {
  const doc = parseJson(text);
  if (!isObject(doc) || (doc.format !== 'drovik-effect-chain' && doc.format !== 'kelvorin-effect-chain')) return null;
  if (!Array.isArray(doc.slots) || doc.slots.length === 0) return null;
  const slots: EffectSlotDoc[] = [];
  for (const s of doc.slots) {
    if (!isObject(s) || !isFiniteNumber(s.type) || !Array.isArray(s.params)) return null;
    const values = s.params as unknown[];
    slots.push({
      type: clamp(Math.round(s.type), 0, 15),
      bypass: s.bypass === true,
      params: Array.from({ length: 8 }, (_, k) => (isFiniteNumber(values[k]) ? clamp01(values[k]) : 0)),
    });
  }
  return slots;
}

/** Type, eight values and bypass of the first five slots the document has. */
export function effectChainWrites(slots: readonly EffectSlotDoc[]): Array<[number, number]> {
  const writes: Array<[number, number]> = [];
  slots.slice(0, 5).forEach((s, slot) => {
    writes.push([107 + 9 * slot, s.type / 15]);
    s.params.forEach((v, k) => writes.push([108 + 9 * slot + k, v]));
    writes.push([153 + slot, s.bypass ? 1 : 0]);
  });
  return writes;
}

/** Writes pasted values, one whole gesture per parameter, as every paste does. */
export function applyWithGestures(writes: ReadonlyArray<[number, number]>): void {
  for (const [index, v] of writes) writeWithGesture(index, v);
}

// Module identifiers: the texts that name what a control edits and tie it to a learn target.
import { OPERATOR_FIELDS, Param, VOICE_FIELDS, operatorParamIndex } from '../params/paramTables';

export const PRESET_PREV_TARGET = 10000;
export const PRESET_NEXT_TARGET = 10001;
export const PERF_MIXER_TARGET_BASE = 20000;
export const PERF_MIXER_FIELDS = ['pan', 'volume', 'mute', 'solo'] as const;
export type PerfMixerField = (typeof PERF_MIXER_FIELDS)[number];

const hyphenate = (id: string) => id.replace(/_/g, '-');

const NAMED_PARAMS: ReadonlyArray<[string, number]> = [
  ['master-volume', Param.MasterVolume],
  ['master-tune', Param.MasterTune],
  ['patch-volume', Param.PatchVolume],
  ['effect-chain-lock', Param.EffectChainLock],
  ['output-stage', Param.OutputStage],
  ['polyphony', Param.Polyphony],
];

function buildParamIdMaps() {
  const byIndex = new Map<number, string>();
  for (let op = 1; op <= 4; op++) {
    OPERATOR_FIELDS.forEach((f, field) => byIndex.set(operatorParamIndex(op, field), `param:op${op}.${hyphenate(f.id)}`));
  }
  for (const f of VOICE_FIELDS) byIndex.set(f.index, `param:voice.${hyphenate(f.id)}`);
  for (const [name, index] of NAMED_PARAMS) byIndex.set(index, `param:${name}`);
  const byId = new Map([...byIndex].map(([i, id]) => [id, i] as const));
  return { byIndex, byId };
}

const PARAM_IDS = buildParamIdMaps();

export function paramModuleId(index: number): string {
  const id = PARAM_IDS.byIndex.get(index);
  if (!id) throw new Error(`paramModuleId: parameter ${index} has no module identifier`);
  return id;
}

export function assertSlotIdx(slot: number): void {
  if (!Number.isInteger(slot) || slot < 0 || slot > 4) throw new Error(`effect slot ${slot} is outside 0..4`);
}

export function effectParamModuleId(slot: number, k: number): string {
  assertSlotIdx(slot);
  if (!Number.isInteger(k) || k < 0 || k > 7) throw new Error(`effect value ${k} is outside 0..7`);
  return `effect:slot${slot}:p${k}`;
}

export const effectTypeModuleId = (slot: number) => (assertSlotIdx(slot), `effect:slot${slot}:type`);
export const effectBypassModuleId = (slot: number) => (assertSlotIdx(slot), `effect:slot${slot}:bypass`);

export type EffectModuleRef = { slot: number; kind: 'type' } | { slot: number; kind: 'bypass' } | { slot: number; kind: 'param'; k: number };

const EFFECT_ID = /^effect:slot(\d+):(?:(type)|(bypass)|p(\d+))$/;

export function parseEffectParamModuleId(id: string): EffectModuleRef {
  const m = EFFECT_ID.exec(id);
  if (!m) throw new Error(`not an effect module identifier: ${id}`);
  const slot = Number(m[1]);
  if (m[2]) return { slot, kind: 'type' };
  if (m[3]) return { slot, kind: 'bypass' };
  return { slot, kind: 'param', k: Number(m[4]) };
}

export function perfPartModuleId(part: number, field: PerfMixerField): string {
  if (!Number.isInteger(part) || part < 0 || part > 7) throw new Error(`Performance part ${part} is outside 0..7`);
  return `perf:part${part + 1}:${field}`;
}

/** The learn target of an identifier, or null when it has none. */
export function learnTargetOf(id: string): number | null {
  if (id.startsWith('param:')) return PARAM_IDS.byId.get(id) ?? null;
  if (id === 'action:preset-prev') return PRESET_PREV_TARGET;
  if (id === 'action:preset-next') return PRESET_NEXT_TARGET;
  const effect = EFFECT_ID.exec(id);
  if (effect) {
    const ref = parseEffectParamModuleId(id);
    if (ref.slot > 4) return null;
    if (ref.kind === 'type') return 107 + 9 * ref.slot;
    if (ref.kind === 'bypass') return 153 + ref.slot;
    return ref.k <= 7 ? 108 + 9 * ref.slot + ref.k : null;
  }
  const perf = /^perf:part([1-8]):(pan|volume|mute|solo)$/.exec(id);
  if (perf) {
    return PERF_MIXER_TARGET_BASE + (Number(perf[1]) - 1) * 4 + PERF_MIXER_FIELDS.indexOf(perf[2] as PerfMixerField);
  }
  return null;
}

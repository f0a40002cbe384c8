// What the effect chain's clicks and drops write: each value its own host gesture.
import { buildEffectChainDoc, effectChainWrites, parseEffectChainDoc, applyWithGestures } from '../../modules/clipboardFormats';
import { useParamStore } from '../../params/paramStore';
import { EFFECT_SLOTS, EFFECT_VALUES_PER_SLOT, slotBypassIndex, slotParamIndex, slotTypeIndex } from '../../params/paramTables';
import { effectTypeDef, reorderedSlots, TYPE_VALUE_STEPS } from '../../effects/effectTable';

const valueOf = (index: number) => useParamStore.getState().values[index] ?? 0;

/** The slot's parameters in the order a slot is written: type, the eight values, bypass. */
export const slotIndices = (slot: number) => [
  slotTypeIndex(slot),
  ...Array.from({ length: EFFECT_VALUES_PER_SLOT }, (_, k) => slotParamIndex(slot, k)),
  slotBypassIndex(slot),
];

/** The type value, then each of the new type's defaults; values it does not name keep theirs. */
export function chooseTypeWrites(slot: number, type: number): Array<[number, number]> {
  return [[slotTypeIndex(slot), type / TYPE_VALUE_STEPS], ...effectTypeDef(type).knobs.map((d): [number, number] => [slotParamIndex(slot, d.k), d.def])];
}

export function chooseType(slot: number, type: number): void {
  applyWithGestures(chooseTypeWrites(slot, type));
}

export const isBypassed = (v: number | undefined) => Math.round(v ?? 0) >= 1;

export function toggleBypass(slot: number): void {
  applyWithGestures([[slotBypassIndex(slot), isBypassed(valueOf(slotBypassIndex(slot))) ? 0 : 1]]);
}

/** Dropping slot `from` on `to`: every slot whose content changes is written whole, in slot order. */
export function moveSlotWrites(from: number, to: number, values: (index: number) => number = valueOf): Array<[number, number]> {
  if (from === to) return [];
  const copy = Array.from({ length: EFFECT_SLOTS }, (_, s) => slotIndices(s).map(values));
  const order = reorderedSlots(from, to, EFFECT_SLOTS);
  const writes: Array<[number, number]> = [];
  order.forEach((source, slot) => {
    if (source === slot) return;
    slotIndices(slot).forEach((index, i) => writes.push([index, copy[source][i]]));
  });
  return writes;
}

export function moveSlot(from: number, to: number): void {
  applyWithGestures(moveSlotWrites(from, to));
}

export function buildChainDoc(): string {
  return buildEffectChainDoc(
    Array.from({ length: EFFECT_SLOTS }, (_, s) => ({
      typeNormalized: valueOf(slotTypeIndex(s)),
      bypass: valueOf(slotBypassIndex(s)),
      params: Array.from({ length: EFFECT_VALUES_PER_SLOT }, (_, k) => valueOf(slotParamIndex(s, k))),
    })),
  );
}

/** Pastes a chain document; false when the text is none. A shorter chain changes only its slots. */
export function applyChainDoc(text: string): boolean {
  const slots = parseEffectChainDoc(text);
  if (!slots) return false;
  applyWithGestures(effectChainWrites(slots));
  return true;
}

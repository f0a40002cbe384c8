import { PAGE_PARAM_COUNT, Param, voiceParamRow } from './paramTables';

export type Curve = 'log' | 'cube' | 'square';

/** How a parameter is shown and stepped. Steps are in real units. */
export interface DisplayMeta {
  decimals?: number;
  wheelStep?: number;
  wheelFineStep?: number;
  enumLabels?: readonly string[];
  displayOffset?: number;
  bipolar?: boolean;
  unit?: string;
  quantizeSteps?: number;
  curve?: Curve;
  /** The grid the plug-in snaps to, in real units; every value the page writes lies on it. */
  step?: number;
}

const OFF_ON = ['Off', 'On'] as const;

function buildDisplayMeta(): ReadonlyMap<number, DisplayMeta> {
  const map = new Map<number, DisplayMeta>();
  for (let i = 0; i < 104; i++) {
    const row = voiceParamRow(i)!;
    const d: DisplayMeta = { decimals: 0, wheelStep: 1, wheelFineStep: 1, step: 1 };
    if (row.labels) d.enumLabels = row.labels;
    if (row.offset !== 0) {
      d.displayOffset = row.offset;
      d.bipolar = row.min + row.offset < 0;
    }
    map.set(i, d);
  }
  // The plug-in keeps the volumes on a 0.5 dB grid, so a finer wheel step would be snapped away.
  map.set(Param.MasterVolume, { decimals: 1, wheelStep: 1, wheelFineStep: 0.5, unit: 'dB', step: 0.5 });
  map.set(Param.MasterTune, { decimals: 0, wheelStep: 1, wheelFineStep: 1, unit: '', bipolar: true, step: 1 });
  map.set(Param.PatchVolume, { decimals: 1, wheelStep: 1, wheelFineStep: 0.5, unit: 'dB', bipolar: true, step: 0.5 });
  for (let slot = 0; slot < 5; slot++) {
    map.set(107 + 9 * slot, { quantizeSteps: 16, step: 1 });
  }
  for (const i of [Param.EffectChainLock, 153, 154, 155, 156, 157, Param.OutputStage]) {
    map.set(i, { quantizeSteps: 2, enumLabels: OFF_ON, step: 1 });
  }
  map.set(Param.Polyphony, { quantizeSteps: 4, enumLabels: ['8', '16', '24', '32'], step: 1 });
  return map;
}

export const DISPLAY_META = buildDisplayMeta();

export function displayMetaOf(index: number): DisplayMeta | undefined {
  return index >= 0 && index < PAGE_PARAM_COUNT ? DISPLAY_META.get(index) : undefined;
}

/** The effect values have no display entry (the effect table shows them) but a grid of 0.001. */
const EFFECT_VALUE_GRID: DisplayMeta = { step: 0.001 };

/** What `setFromUI` snaps a parameter's values with. */
export function gridMetaOf(index: number): DisplayMeta | undefined {
  if (index >= 108 && index <= 151 && (index - 107) % 9 !== 0) return EFFECT_VALUE_GRID;
  return displayMetaOf(index);
}

import { rangeCaption, valueText } from '../params/conversions';
import { displayMetaOf } from '../params/displayMeta';
import { normalizedOf, useParamSlice, useParamStore, type ParamSchemaEntry, type ParamState } from '../params/paramStore';
import { typedToNormalized } from './typedValue';
import type { TypedEntry } from './ValueEntryPopover';
import { wheelStepOf } from './wheelStep';

export interface ParamView {
  meta: ParamSchemaEntry | undefined;
  value: number;
  text: string;
  bipolar: boolean;
  resetValue: number;
  wheelStep(fine: boolean): number;
  /** Present only for a parameter with a schema entry and no enumeration labels. */
  entry?: TypedEntry;
}

/** What a host-parameter control shows of the store as it is now. */
export function paramViewOf(index: number, s: ParamState = useParamStore.getState()): ParamView {
  const meta = s.metas[index];
  const stored = s.values[index];
  const real = s.realValues[index];
  const d = displayMetaOf(index);
  const value = stored ?? 0;
  const text = meta ? valueText(d, value, real ?? meta.min) : '–';
  const entry: TypedEntry | undefined =
    meta && !d?.enumLabels?.length
      ? { initialText: text.split('\n')[0], rangeCaption: rangeCaption(meta, d), parse: (t) => typedToNormalized(t, meta, d) }
      : undefined;
  return {
    meta,
    value,
    text,
    bipolar: !!d?.bipolar,
    resetValue: meta ? normalizedOf(meta, index, meta.default) : 0,
    wheelStep: (fine) => wheelStepOf(fine, meta, d),
    entry,
  };
}

/** What every host-parameter control reads: value, value text, reset, wheel step and typed entry. */
export function useParamView(index: number): ParamView {
  useParamSlice(index, (s) => s.metas[index]);
  useParamSlice(index, (s) => s.values[index]);
  useParamSlice(index, (s) => s.realValues[index]);
  return paramViewOf(index);
}

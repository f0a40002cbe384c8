import { shallow } from 'zustand/shallow';
import { useParamSlice } from '../../params/paramStore';
import { OPERATOR_FIELDS, operatorParamIndex } from '../../params/paramTables';

/** An operator field's value in TX81Z units from a normalised value. */
export function fieldInt(field: number, v: number | undefined): number {
  const { min, max } = OPERATOR_FIELDS[field];
  return Math.min(max, Math.max(min, Math.round(min + (v ?? 0) * (max - min))));
}

export const fieldNormalized = (field: number, x: number) => {
  const { min, max } = OPERATOR_FIELDS[field];
  return Math.min(1, Math.max(0, (x - min) / (max - min)));
};

/** Several fields of one operator in TX81Z units; redraws only when one of them changes. */
export function useOperatorInts(op: number, fields: readonly number[]): number[] {
  return useParamSlice(
    fields.map((f) => operatorParamIndex(op, f)),
    (s) => fields.map((f) => fieldInt(f, s.values[operatorParamIndex(op, f)])),
    shallow,
  );
}

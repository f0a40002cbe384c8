import type { ReactNode } from 'react';
import { effectParamModuleId } from '../modules/moduleIds';
import { slotParamIndex } from '../params/paramTables';
import { useParamSlice } from '../params/paramStore';
import { Knob } from './Knob';
import { clamp01, FALLBACK_WHEEL_FINE_STEP, FALLBACK_WHEEL_STEP } from './wheelStep';
import { parseTypedNumber } from './typedValue';

/** How one effect knob converts: supplied by the effect table, generic here. */
export interface EffectKnobConversion {
  /** The value text of a normalised value. */
  text(v: number): string;
  /** The normalised value of a real value (the inverse conversion). */
  fromReal(x: number): number;
  defaultValue: number;
  /** Drawn from the centre (gains, pans). */
  centred?: boolean;
  /** Knobs with options (lists) offer no typed entry. */
  options?: readonly string[];
  rangeCaption?: string;
}

export interface EffectKnobProps {
  slot: number;
  /** The value's offset 0..7 within the slot. */
  k: number;
  /**
   * The knob's place among the slot's visible knobs, 0-based. It names the knob for MIDI learn:
   * the plug-in reads an effect learn target as "the n-th visible knob" of the slot.
   */
  position: number;
  size: number;
  caption: ReactNode;
  conversion: EffectKnobConversion;
  color?: string;
  captionFontPx?: number;
}

/** A knob of the selected effect slot, on the slot's value k. */
export function EffectKnob({ slot, k, position, size, caption, conversion, color, captionFontPx }: EffectKnobProps) {
  const index = slotParamIndex(slot, k);
  const value = useParamSlice(index, (s) => s.values[index]) ?? conversion.defaultValue;
  const text = conversion.text(value);
  const typed = !conversion.options?.length;
  return (
    <Knob
      paramIdx={index}
      moduleId={effectParamModuleId(slot, position)}
      moduleKind="effect-param"
      size={size}
      value={value}
      valueText={text}
      caption={caption}
      captionFontPx={captionFontPx}
      bipolar={conversion.centred}
      color={color}
      resetValue={conversion.defaultValue}
      wheelStep={(fine) => (fine ? FALLBACK_WHEEL_FINE_STEP : FALLBACK_WHEEL_STEP)}
      entry={
        typed
          ? {
              initialText: text.split('\n')[0],
              rangeCaption: conversion.rangeCaption ?? '',
              parse: (t) => {
                const x = parseTypedNumber(t);
                return x === null ? null : clamp01(conversion.fromReal(x));
              },
            }
          : undefined
      }
    />
  );
}

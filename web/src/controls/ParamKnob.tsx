import { memo } from 'react';
import { paramModuleId } from '../modules/moduleIds';
import { useLayoutStore } from '../theme/layoutStore';
import { HintPopover } from '../views/HintPopover';
import { Knob } from './Knob';
import { useParamView } from './paramBinding';
import { useParamName } from '../texts/paramNames';

export interface ParamKnobProps {
  index: number;
  /** Base size in px; the knob grows with the layout scale. */
  size?: number;
  caption?: string;
  color?: string;
  captionFontPx?: number;
  /**
   * Named by the parameter's own name ("OP2 AR") rather than by the caption ("AR"): the envelope
   * knobs repeat their captions on each operator, and a screen reader would not say which.
   */
  named?: boolean;
}

export const knobDiameter = (size: number, uiScale: number) => Math.round(size * (1 + 0.3 * uiScale));

/**
 * A knob on a host parameter; without a schema entry it is drawn disabled and does nothing.
 * Memoised: a strip that renders again (an operator switched, fixed frequency chosen) leaves
 * the knobs whose values did not change alone.
 */
export const ParamKnob = memo(function ParamKnob({ index, size = 38, caption, color, captionFontPx, named }: ParamKnobProps) {
  const uiScale = useLayoutStore((s) => s.uiScale);
  const p = useParamView(index);
  const name = useParamName(index, p.meta?.name);
  return (
    <Knob
      paramIdx={index}
      moduleId={paramModuleId(index)}
      size={knobDiameter(size, uiScale)}
      value={p.value}
      valueText={p.text}
      caption={<HintPopover paramIdx={index} label={named ? name : undefined}>{caption ?? p.meta?.name ?? ''}</HintPopover>}
      captionFontPx={captionFontPx}
      label={named ? name : undefined}
      bipolar={p.bipolar}
      disabled={!p.meta}
      color={color}
      resetValue={p.resetValue}
      wheelStep={p.wheelStep}
      entry={p.entry}
    />
  );
});

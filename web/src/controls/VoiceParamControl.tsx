import { DETUNE_CHOICES, EG_SHIFT_CHOICES, FIRST_VOICE_INDEX, OPERATOR_FIELD_COUNT, OPERATOR_SWITCH_CHOICES, voiceParamRow } from '../params/paramTables';
import { ParamKnob } from './ParamKnob';
import { ToggleColumn } from './ToggleColumn';
import { VolumeSlider } from './VolumeSlider';

const ENVELOPE_FIELDS = new Set([9, 10, 11, 12, 13]);
export const ENVELOPE_KNOB_SIZE = 20;

const SUSTAIN = 98;
const PORTA_FOOT_SWITCH = 97;

/** The columns whose choices stand in their own order, top to bottom. */
const COLUMNS: Record<number, { labels: readonly string[]; order: readonly number[] }> = {
  0: { labels: OPERATOR_SWITCH_CHOICES, order: [1, 0] },
  6: { labels: DETUNE_CHOICES, order: [6, 5, 4, 3, 2, 1, 0] },
  14: { labels: EG_SHIFT_CHOICES, order: [3, 2, 1, 0] },
};

/**
 * The control a voice parameter gets: the envelope rates are knobs, lists are toggle columns
 * (an Off/On list a single switch), every other value a slider.
 */
export function VoiceParamControl({ index, sliderHeight }: { index: number; sliderHeight: number }) {
  const row = voiceParamRow(index);
  if (!row) return null;
  const field = index < FIRST_VOICE_INDEX ? index % OPERATOR_FIELD_COUNT : -1;
  if (field >= 0 && ENVELOPE_FIELDS.has(field)) return <ParamKnob index={index} size={ENVELOPE_KNOB_SIZE} caption={row.short} />;
  if (index === SUSTAIN) {
    // The unit's foot switch does one of the two: Sustain or Portamento.
    return <ToggleColumn index={SUSTAIN} labels={['Sustain', 'Porta']} valueOrder={[1, 0]} linkedInverse={PORTA_FOOT_SWITCH} caption="Foot SW" />;
  }
  if (index === PORTA_FOOT_SWITCH) return null; // written by the foot switch column
  const column = field >= 0 ? COLUMNS[field] : undefined;
  if (column) return <ToggleColumn index={index} labels={column.labels} valueOrder={column.order} caption={row.short} />;
  if (row.labels) {
    const offOn = row.labels.length === 2 && row.labels[0] === 'Off' && row.labels[1] === 'On';
    return <ToggleColumn index={index} labels={offOn ? [row.short] : row.labels} caption={offOn ? undefined : row.short} />;
  }
  return <VolumeSlider index={index} height={sliderHeight} caption={row.short} />;
}

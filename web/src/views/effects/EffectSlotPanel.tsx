import Box from '@mui/material/Box';
import { shallow } from 'zustand/shallow';
import { EffectKnob, type EffectKnobConversion } from '../../controls/EffectKnob';
import { useParamSlice } from '../../params/paramStore';
import { slotBypassIndex, slotParamIndex, slotTypeIndex } from '../../params/paramTables';
import {
  effectTypeDef,
  effectTypeIndex,
  knobNormalized,
  knobRangeCaption,
  knobText,
  visibleKnobs,
  type EffectKnobDef,
} from '../../effects/effectTable';
import { COLORS } from '../../theme/theme';
import { HintPopover } from '../HintPopover';
import { isBypassed } from './effectChainActions';

export const EFFECT_KNOB_PX = 36;
export const PANEL_COLUMNS = 8;
const SLOT_KNOBS = [0, 1, 2, 3, 4, 5, 6, 7];

/** The effect knob's conversion, from its row of the effect table. */
export function conversionOf(d: EffectKnobDef): EffectKnobConversion {
  return {
    text: (v) => knobText(d, v),
    fromReal: (x) => knobNormalized(d, x),
    defaultValue: d.def,
    centred: d.centre !== undefined,
    options: d.choices,
    rangeCaption: knobRangeCaption(d),
  };
}

/** The selected slot's visible knobs in eight equal columns. */
export function EffectSlotPanel({ slot }: { slot: number }) {
  // Only this slot's values, read when one of them changes: a selector on the whole store ran at
  // every value a host pushed, for any parameter.
  const indices = [slotTypeIndex(slot), slotBypassIndex(slot), ...SLOT_KNOBS.map((k) => slotParamIndex(slot, k))];
  const [typeValue, bypassValue, ...knobValues] = useParamSlice(
    indices,
    (s) => [s.values[indices[0]] ?? 0, s.values[indices[1]], ...indices.slice(2).map((i) => s.values[i] ?? 0)],
    shallow,
  );
  const type = effectTypeDef(effectTypeIndex(typeValue));
  const bypassed = isBypassed(bypassValue);
  const knobs = visibleKnobs(type, (k) => knobValues[k] ?? 0);
  return (
    <Box
      data-effect-slot-panel={slot}
      sx={{
        flex: 1,
        minHeight: 0,
        display: 'grid',
        gridTemplateColumns: `repeat(${PANEL_COLUMNS}, minmax(0, 1fr))`,
        alignItems: 'start',
        pt: '4px',
        color: COLORS.ink,
        opacity: bypassed ? 0.45 : 1,
      }}
    >
      {knobs.length === 0 ? (
        <Box data-empty-slot="" sx={{ gridColumn: '1 / -1', alignSelf: 'center', textAlign: 'center', fontStyle: 'italic', fontSize: 11 }}>
          {`— slot ${slot + 1}: ${type.name} —`}
        </Box>
      ) : (
        knobs.map((d, position) => (
          <Box key={`${type.id}:${d.k}`} data-effect-knob={d.k} sx={{ display: 'flex', justifyContent: 'center', minWidth: 0 }}>
            <EffectKnob
              slot={slot}
              k={d.k}
              position={position}
              size={EFFECT_KNOB_PX}
              caption={<HintPopover topic={d.hint}>{d.label}</HintPopover>}
              captionFontPx={9}
              conversion={conversionOf(d)}
              color={COLORS.ink}
            />
          </Box>
        ))
      )}
    </Box>
  );
}

import { shallow } from 'zustand/shallow';
import { EffectKnob, type EffectKnobConversion } from '../../controls/EffectKnob';
import { knobDiameter } from '../../controls/ParamKnob';
import { installStaticStyle } from '../../controls/staticStyle';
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
import { useLayoutStore } from '../../theme/layoutStore';
import { COLORS } from '../../theme/theme';
import { HintPopover } from '../HintPopover';
import { isBypassed } from './effectChainActions';

export const EFFECT_KNOB_PX = 36;
export const PANEL_COLUMNS = 8;
const SLOT_KNOBS = [0, 1, 2, 3, 4, 5, 6, 7];

// A type with a two-line caption ("Pre-\nDelay") gives every caption two lines, the text at
// their foot, so that the dials stand in one line.
installStaticStyle(
  'effect-slot-panel',
  `.kv-slot-panel { flex: 1; min-height: 0; display: grid; grid-template-columns: repeat(${PANEL_COLUMNS}, minmax(0, 1fr)); align-items: start; padding-top: 4px; color: ${COLORS.ink}; }
.kv-slot-panel-two-lines .kv-knob-caption { min-height: 2.3em; display: flex; flex-direction: column; justify-content: flex-end; }
.kv-slot-knob { display: flex; justify-content: center; min-width: 0; }
.kv-slot-empty { grid-column: 1 / -1; align-self: center; text-align: center; font-style: italic; font-size: 11px; }`,
);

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
  const size = knobDiameter(EFFECT_KNOB_PX, useLayoutStore((s) => s.uiScale));
  const twoLines = knobs.some((d) => d.label.includes('\n'));
  return (
    <div
      data-effect-slot-panel={slot}
      className={twoLines ? 'kv-slot-panel kv-slot-panel-two-lines' : 'kv-slot-panel'}
      // Faded while bypassed: the knobs then act on nothing heard.
      data-inactive={bypassed ? '' : undefined}
      style={bypassed ? { opacity: 0.45 } : undefined}
    >
      {knobs.length === 0 ? (
        <div data-empty-slot="" className="kv-slot-empty">
          {`— slot ${slot + 1}: ${type.name} —`}
        </div>
      ) : (
        knobs.map((d, position) => (
          <div key={`${type.id}:${d.k}`} data-effect-knob={d.k} className="kv-slot-knob">
            <EffectKnob
              slot={slot}
              k={d.k}
              position={position}
              size={size}
              caption={<HintPopover topic={d.hint}>{d.label}</HintPopover>}
              captionFontPx={9}
              conversion={conversionOf(d)}
              color={COLORS.ink}
            />
          </div>
        ))
      )}
    </div>
  );
}

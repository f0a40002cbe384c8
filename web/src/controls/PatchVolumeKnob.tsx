import { paramModuleId } from '../modules/moduleIds';
import { Param } from '../params/paramTables';
import { useParamSlice } from '../params/paramStore';
import { useLayoutStore } from '../theme/layoutStore';
import { Knob } from './Knob';
import { knobDiameter } from './ParamKnob';
import { useParamView } from './paramBinding';

export const PATCH_VOLUME_KNOB_PX = 36;

/** The patch volume text: one decimal, "+" from 0 dB up. */
export function patchVolumeText(v: number, min: number, max: number): string {
  const db = min + Math.min(1, Math.max(0, v)) * (max - min);
  const shown = Number(db.toFixed(1)) || 0; // no "-0.0"
  return `${shown >= 0 ? '+' : ''}${shown.toFixed(1)} dB`;
}

/** The patch's own volume, bipolar around 0 dB, in the effect panel; it grows as the knobs beside it do. */
export function PatchVolumeKnob() {
  const index = Param.PatchVolume;
  const p = useParamView(index);
  const meta = useParamSlice(index, (s) => s.metas[index]);
  const uiScale = useLayoutStore((s) => s.uiScale);
  const text = meta ? patchVolumeText(p.value, meta.min, meta.max) : '–';
  return (
    <Knob
      paramIdx={index}
      moduleId={paramModuleId(index)}
      size={knobDiameter(PATCH_VOLUME_KNOB_PX, uiScale)}
      value={p.value}
      valueText={text}
      caption={'PATCH\nVOLUME'}
      bipolar
      disabled={!meta}
      resetValue={0.5}
      wheelStep={p.wheelStep}
      entry={p.entry && { ...p.entry, initialText: text.replace(' dB', '') }}
    />
  );
}

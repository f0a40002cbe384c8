import { memo, type CSSProperties } from 'react';
import { useTheme } from '@mui/material/styles';
import { useSharedTooltip } from '../../controls/SharedTooltip';
import { installStaticStyle } from '../../controls/staticStyle';
import { paramModuleId } from '../../modules/moduleIds';
import { ModuleControl } from '../../modules/moduleRegistry';
import { writeWithGesture } from '../../params/paramStore';
import { OPERATOR_FIELDS, operatorParamIndex } from '../../params/paramTables';
import { COLORS } from '../../theme/theme';
import { waveShape } from '../../voice/operatorShapes';
import { useOperatorInts } from './operatorValues';
import { useText } from '../../texts/translate';
import { useParamName } from '../../texts/paramNames';

const WAVEFORM = 1;
const NAMES = OPERATOR_FIELDS[WAVEFORM].labels!;

/** Each wave form's polyline in a 30 x 15 box. */
const WAVE_PATHS = NAMES.map((_, w) =>
  waveShape(w)
    .map((d, k) => `${((k / 128) * 30).toFixed(2)},${(7.5 - d * 6.5).toFixed(2)}`)
    .join(' '),
);

// A pushed wave form flips two of the eight buttons: static classes and memoised buttons keep the
// others, and the component library's style processing, out of it.
installStaticStyle(
  'waveform-select',
  `.kv-waves { display: grid; grid-template-columns: repeat(2, 1fr); grid-template-rows: repeat(4, minmax(0, 1fr)); gap: 2px; height: 100%; min-height: 0; }
@supports (overflow-clip-margin: 3px) { .kv-waves { contain: paint; overflow-clip-margin: 3px; } }
.kv-wave { min-height: 0; padding: 1px; display: flex; align-items: center; justify-content: center; border-radius: 3px; cursor: pointer; border: 1px solid rgba(0,0,0,0.25); background: rgba(0,0,0,0.18); color: ${COLORS.lightOnDark}; }
.kv-wave[aria-pressed="true"] { border-color: var(--kv-wave-on); background: rgba(0,0,0,0.55); color: var(--kv-wave-on); }
.kv-wave:focus-visible { outline: 2px solid ${COLORS.accent}; }`,
);

const WaveButton = memo(function WaveButton({ w, on, index }: { w: number; on: boolean; index: number }) {
  const text = useText();
  const name = NAMES[w];
  const tip = useSharedTooltip(name, 500);
  return (
    <button
      {...tip}
      type="button"
      className="kv-wave"
      aria-label={text('nameWaveForm', { name })}
      aria-pressed={on}
      data-page-keys="Enter Space"
      onClick={() => writeWithGesture(index, w / 7)}
    >
      <svg viewBox="0 0 30 15" width="100%" height="100%" style={{ maxWidth: 30, maxHeight: 15 }} aria-hidden>
        <line x1="0" x2="30" y1="7.5" y2="7.5" stroke="currentColor" strokeOpacity={0.25} strokeWidth={0.5} />
        <polyline points={WAVE_PATHS[w]} fill="none" stroke="currentColor" strokeWidth={1.3} />
      </svg>
    </button>
  );
});

/** Eight buttons, each drawing its wave; the selected one is framed in the primary colour. */
export const WaveformSelect = memo(function WaveformSelect({ op }: { op: number }) {
  const [selected] = useOperatorInts(op, [WAVEFORM]);
  const index = operatorParamIndex(op, WAVEFORM);
  const primary = useTheme().palette.primary.main;
  const groupName = useParamName(index, `OP${op} Wave Form`);
  return (
    <ModuleControl id={paramModuleId(index)}>
      <div data-waveform-select={op} role="group" aria-label={groupName} className="kv-waves" style={{ '--kv-wave-on': primary } as CSSProperties}>
        {NAMES.map((name, w) => (
          <WaveButton key={name} w={w} on={w === selected} index={index} />
        ))}
      </div>
    </ModuleControl>
  );
});

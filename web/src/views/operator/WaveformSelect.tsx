import { memo } from 'react';
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import { PAINT_CONTAINED } from '../../controls/paintContainment';
import { paramModuleId } from '../../modules/moduleIds';
import { ModuleControl } from '../../modules/moduleRegistry';
import { writeWithGesture } from '../../params/paramStore';
import { OPERATOR_FIELDS, operatorParamIndex } from '../../params/paramTables';
import { COLORS } from '../../theme/theme';
import { waveShape } from '../../voice/operatorShapes';
import { useOperatorInts } from './operatorValues';

const WAVEFORM = 1;
const NAMES = OPERATOR_FIELDS[WAVEFORM].labels!;

/** Each wave form's polyline in a 30 x 15 box. */
const WAVE_PATHS = NAMES.map((_, w) =>
  waveShape(w)
    .map((d, k) => `${((k / 128) * 30).toFixed(2)},${(7.5 - d * 6.5).toFixed(2)}`)
    .join(' '),
);

/** Eight buttons, each drawing its wave; the selected one is framed in the primary colour. */
export const WaveformSelect = memo(function WaveformSelect({ op }: { op: number }) {
  const [selected] = useOperatorInts(op, [WAVEFORM]);
  const index = operatorParamIndex(op, WAVEFORM);
  return (
    <ModuleControl id={paramModuleId(index)}>
      <Box data-waveform-select={op} sx={{ display: 'grid', gridTemplateColumns: 'repeat(2, 1fr)', gridTemplateRows: 'repeat(4, minmax(0, 1fr))', gap: '2px', height: '100%', minHeight: 0, ...PAINT_CONTAINED }}>
        {NAMES.map((name, w) => (
          <Tooltip key={name} title={name} disableInteractive enterDelay={500}>
            <Box
              component="button"
              type="button"
              aria-label={`Wave form ${name}`}
              aria-pressed={w === selected}
              data-page-keys="Enter Space"
              onClick={() => writeWithGesture(index, w / 7)}
              sx={{
                minHeight: 0,
                p: '1px',
                display: 'flex',
                alignItems: 'center',
                justifyContent: 'center',
                borderRadius: '3px',
                cursor: 'pointer',
                border: '1px solid',
                borderColor: w === selected ? 'primary.main' : 'rgba(0,0,0,0.25)',
                background: w === selected ? 'rgba(0,0,0,0.55)' : 'rgba(0,0,0,0.18)',
                color: w === selected ? 'primary.main' : COLORS.lightOnDark,
                '&:focus-visible': { outline: `2px solid ${COLORS.accent}` },
              }}
            >
              <svg viewBox="0 0 30 15" width="100%" height="100%" style={{ maxWidth: 30, maxHeight: 15 }} aria-hidden>
                <line x1="0" x2="30" y1="7.5" y2="7.5" stroke="currentColor" strokeOpacity={0.25} strokeWidth={0.5} />
                <polyline points={WAVE_PATHS[w]} fill="none" stroke="currentColor" strokeWidth={1.3} />
              </svg>
            </Box>
          </Tooltip>
        ))}
      </Box>
    </ModuleControl>
  );
});

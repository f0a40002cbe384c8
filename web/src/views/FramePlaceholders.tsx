// The frame's regions as disabled stand-ins until their own views fill them.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Slider from '@mui/material/Slider';
import { moduleKindParams, type ModuleKindName } from '../modules/clipboardFormats';
import { COLORS } from '../theme/theme';
import { ParamReadout } from './ParamReadout';

const OP_COLORS = ['#e5484d', '#f5a524', '#30a46c', '#3e9bd6'];

function Caption({ children }: { children: string }) {
  return <Box sx={{ fontSize: 11, fontWeight: 600, letterSpacing: 0.5, color: COLORS.ink }}>{children}</Box>;
}

export function PresetBarPlaceholder({ disabled }: { disabled: boolean }) {
  return (
    <Box data-preset-bar="" sx={{ display: 'flex', gap: 1, alignItems: 'center' }}>
      <Button size="small" variant="contained" disabled={disabled}>Single</Button>
      <Button size="small" variant="outlined" disabled={disabled}>Performance</Button>
      <Box sx={{ flex: 1, height: 30, borderRadius: 1, background: 'rgba(255,255,255,0.8)', color: COLORS.ink, px: 1.5, display: 'flex', alignItems: 'center', opacity: disabled ? 0.6 : 1 }}>
        Init
      </Box>
      <Button size="small" variant="outlined" disabled={disabled}>◀</Button>
      <Button size="small" variant="outlined" disabled={disabled}>▶</Button>
    </Box>
  );
}

const PANELS: ReadonlyArray<[string, ModuleKindName]> = [
  ['ALGORITHM', 'algorithm'],
  ['LFO', 'lfo'],
  ['MOD WHEEL', 'mod-wheel'],
  ['PORTAMENTO', 'portamento'],
  ['FUNCTION', 'function'],
  ['FOOT CONTROL', 'foot-control'],
  ['BREATH CONTROL', 'breath-control'],
];

function Readouts({ indices }: { indices: number[] }) {
  return (
    <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 0.75, color: COLORS.ink, mt: 0.25 }}>
      {indices.map((i) => (
        <ParamReadout key={i} index={i} />
      ))}
    </Box>
  );
}

export function EditingAreaPlaceholder({ disabled, performance }: { disabled: boolean; performance: boolean }) {
  if (performance) {
    return <Box data-performance-editor="" sx={{ flex: 1, borderRadius: 1.5, background: 'rgba(216,220,222,0.85)' }} />;
  }
  return (
    <Box data-editing-area="" sx={{ flex: 1, display: 'flex', gap: 1.25, minHeight: 0, opacity: disabled ? 0.75 : 1 }}>
      <Box data-voice-column="" sx={{ width: 300, display: 'flex', flexDirection: 'column', gap: 0.75 }}>
        {PANELS.map(([caption, kind]) => (
          <Box key={kind} data-panel={kind} sx={{ flex: 1, borderRadius: 1, background: 'rgba(216,220,222,0.88)', px: 1, py: 0.5 }}>
            <Caption>{caption}</Caption>
            <Readouts indices={moduleKindParams(kind)} />
          </Box>
        ))}
      </Box>
      <Box data-operator-area="" sx={{ flex: 1, display: 'flex', flexDirection: 'column', gap: 0.75 }}>
        {OP_COLORS.map((c, i) => (
          <Box key={c} sx={{ flex: 1, borderRadius: 1, background: 'rgba(216,220,222,0.88)', borderLeft: `6px solid ${c}`, px: 1, py: 0.5 }}>
            <Caption>{`OP${i + 1}`}</Caption>
            <Readouts indices={moduleKindParams('op', i + 1)} />
          </Box>
        ))}
      </Box>
    </Box>
  );
}

export function BottomRowPlaceholder({ disabled }: { disabled: boolean }) {
  return (
    <Box data-wheels="" sx={{ display: 'flex', gap: 1.5, px: 1, alignItems: 'stretch' }}>
      {['BEND', 'MOD', 'VOL'].map((w) => (
        <Box key={w} sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 0.5, color: '#cdd5da', fontSize: 10 }}>
          <Slider orientation="vertical" disabled={disabled} defaultValue={w === 'BEND' ? 50 : w === 'VOL' ? 100 : 0} sx={{ height: 80 }} aria-label={w} />
          {w}
        </Box>
      ))}
    </Box>
  );
}

// The frame's regions as stand-ins until their own views fill them: the voice panels show a
// control for every voice parameter, laid out plainly.
import Box from '@mui/material/Box';
import Slider from '@mui/material/Slider';
import { useState } from 'react';
import { hostBridge } from '../bridge/hostBridge';
import { moduleKindParams, type ModuleKindName } from '../modules/clipboardFormats';
import { COLORS } from '../theme/theme';
import { VoiceParamControl } from '../controls/VoiceParamControl';
import { lerpScale, useLayoutStore } from '../theme/layoutStore';

const OP_COLORS = ['#e5484d', '#f5a524', '#30a46c', '#3e9bd6'];

function Caption({ children }: { children: string }) {
  return <Box sx={{ fontSize: 11, fontWeight: 600, letterSpacing: 0.5, color: COLORS.ink }}>{children}</Box>;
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

function Controls({ indices }: { indices: number[] }) {
  const sliderHeight = Math.round(lerpScale(56, 72, useLayoutStore((st) => st.uiScale)));
  return (
    <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 0.75, alignItems: 'flex-start', color: COLORS.ink, mt: 0.25 }}>
      {indices.map((i) => (
        <VoiceParamControl key={i} index={i} sliderHeight={sliderHeight} />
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
      <Box data-voice-column="" sx={{ width: 300, display: 'flex', flexDirection: 'column', gap: 0.75, overflowY: 'auto' }}>
        {PANELS.map(([caption, kind]) => (
          <Box key={kind} data-panel={kind} sx={{ flex: '0 0 auto', borderRadius: 1, background: 'rgba(216,220,222,0.88)', px: 1, py: 0.5 }}>
            <Caption>{caption}</Caption>
            <Controls indices={moduleKindParams(kind)} />
          </Box>
        ))}
      </Box>
      <Box data-operator-area="" sx={{ flex: 1, display: 'flex', flexDirection: 'column', gap: 0.75, overflowY: 'auto' }}>
        {OP_COLORS.map((c, i) => (
          <Box key={c} data-operator={i + 1} sx={{ flex: '0 0 auto', borderRadius: 1, background: 'rgba(216,220,222,0.88)', borderLeft: `6px solid ${c}`, px: 1, py: 0.5 }}>
            <Caption>{`OP${i + 1}`}</Caption>
            <Controls indices={moduleKindParams('op', i + 1)} />
          </Box>
        ))}
      </Box>
    </Box>
  );
}

const WHEELS = [
  { name: 'BEND', rest: 0.5, springs: true, send: (v: number) => hostBridge.sendPitchBend(v) },
  { name: 'MOD', rest: 0, springs: false, send: (v: number) => hostBridge.sendModWheel(v) },
  { name: 'VOL', rest: 1, springs: false, send: (v: number) => hostBridge.sendVolumeWheel(v) },
] as const;

function Wheel({ wheel, disabled }: { wheel: (typeof WHEELS)[number]; disabled: boolean }) {
  const [value, setValue] = useState<number>(wheel.rest);
  return (
    <Box sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 0.5, color: '#cdd5da', fontSize: 10 }}>
      <Slider
        orientation="vertical"
        disabled={disabled}
        min={0}
        max={1}
        step={0.001}
        value={value}
        onChange={(_, v) => {
          setValue(v as number);
          wheel.send(v as number);
        }}
        onChangeCommitted={() => {
          // The bend wheel springs back to its centre when let go.
          if (!wheel.springs) return;
          setValue(wheel.rest);
          wheel.send(wheel.rest);
        }}
        sx={{ height: 80 }}
        aria-label={wheel.name}
      />
      {wheel.name}
    </Box>
  );
}

export function BottomRowPlaceholder({ disabled }: { disabled: boolean }) {
  return (
    <Box data-wheels="" sx={{ display: 'flex', gap: 1.5, px: 1, alignItems: 'stretch' }}>
      {WHEELS.map((w) => (
        <Wheel key={w.name} wheel={w} disabled={disabled} />
      ))}
    </Box>
  );
}

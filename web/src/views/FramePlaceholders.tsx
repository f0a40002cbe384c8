// The frame's regions as stand-ins until their own views fill them.
import Box from '@mui/material/Box';
import Slider from '@mui/material/Slider';
import { useState } from 'react';
import { hostBridge } from '../bridge/hostBridge';
import { VoiceColumn } from './voice/VoiceColumn';
import { OperatorArea } from './operator/OperatorArea';
import { PerformanceEditor } from './performance/PerformanceEditor';

export function EditingAreaPlaceholder({ disabled, performance }: { disabled: boolean; performance: boolean }) {
  if (performance) {
    return <PerformanceEditor />;
  }
  return (
    <Box data-editing-area="" sx={{ flex: 1, display: 'flex', gap: 1.25, minHeight: 0, opacity: disabled ? 0.75 : 1 }}>
      <VoiceColumn />
      <OperatorArea />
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

// The frame's regions as stand-ins until their own views fill them.
import Box from '@mui/material/Box';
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

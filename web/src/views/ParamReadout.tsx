import Box from '@mui/material/Box';
import { valueText } from '../params/conversions';
import { displayMetaOf } from '../params/displayMeta';
import { useParamSlice } from '../params/paramStore';
import { voiceParamRow } from '../params/paramTables';
import { MONO_FONT } from '../theme/theme';
import { HintPopover } from './HintPopover';

/** A parameter's caption and its value as the TX81Z shows it; a dash until the host has sent the schema. */
export function ParamReadout({ index, caption, topic }: { index: number; caption?: string; topic?: string }) {
  const meta = useParamSlice(index, (s) => s.metas[index]);
  const v = useParamSlice(index, (s) => s.values[index]);
  const real = useParamSlice(index, (s) => s.realValues[index]);
  const row = voiceParamRow(index);
  const text = meta && v !== undefined ? valueText(displayMetaOf(index), v, real ?? meta.min) : '–';
  return (
    <Box sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', minWidth: 34 }}>
      <Box sx={{ fontSize: 9.5, lineHeight: 1.15, fontWeight: 600, whiteSpace: 'nowrap' }}>
        {topic ? (
          <HintPopover topic={topic}>{caption}</HintPopover>
        ) : (
          <HintPopover paramIdx={index}>{caption ?? row?.short ?? meta?.name ?? String(index)}</HintPopover>
        )}
      </Box>
      <Box data-param-readout={index} sx={{ fontFamily: MONO_FONT, fontSize: 12, whiteSpace: 'pre-line', textAlign: 'center' }}>
        {text}
      </Box>
    </Box>
  );
}

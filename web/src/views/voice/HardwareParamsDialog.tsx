import type { CSSProperties } from 'react';
import Box from '@mui/material/Box';
import Popover from '@mui/material/Popover';
import { ToggleColumn } from '../../controls/ToggleColumn';
import { VolumeSlider } from '../../controls/VolumeSlider';
import { operatorParamIndex, voiceParamIndex } from '../../params/paramTables';
import { HintPopover } from '../HintPopover';
import { PanelFrame } from '../panel/PanelFrame';
import { useModuleCopyPaste } from '../panel/moduleCopyPaste';
import { PANEL_STRIP } from './panelStyle';
import { useText } from '../../texts/translate';

const EG_BIAS_SENS_FIELD = 17;
const BODY_HEIGHT = 200;
/** Body minus the strip, the padding, a two-line caption, the thumb and the value line. */
const SLIDER_HEIGHT = BODY_HEIGHT - 16 - 8 - 24 - 18 - 16;

const row: CSSProperties = { gap: '6px', alignItems: 'flex-end', justifyContent: 'space-around' };
const slider = (key: string, caption: string) => <VolumeSlider key={key} index={voiceParamIndex(key)} height={SLIDER_HEIGHT} caption={caption} />;

/** The hardware compatibility parameters, opened upward from their button. */
export function HardwareParamsDialog({ anchor, onClose }: { anchor: HTMLElement | null; onClose: () => void }) {
  const text = useText();
  const footCopy = useModuleCopyPaste('foot-control', 'foot control');
  const breathCopy = useModuleCopyPaste('breath-control', 'breath control');
  return (
    <Popover
      open={!!anchor}
      anchorEl={anchor}
      onClose={onClose}
      anchorOrigin={{ vertical: 'top', horizontal: 'center' }}
      transformOrigin={{ vertical: 'bottom', horizontal: 'center' }}
      slotProps={{ paper: { 'data-hardware-dialog': '', sx: { background: '#2a343b', color: '#e0e0e0', p: 1, mt: -0.75 } } as object }}
    >
      <Box sx={{ display: 'flex', alignItems: 'baseline', gap: 1, mb: 0.75 }}>
        <Box sx={{ fontWeight: 700, fontSize: 13 }}>
          <HintPopover topic="hardwareParams">Hardware Params</HintPopover>
        </Box>
        <Box sx={{ fontSize: 11, color: 'text.secondary', flex: 1 }}>TX81Z hardware / SysEx compatibility</Box>
        <Box
          component="button"
          type="button"
          aria-label={text('dialogClose')}
          onClick={onClose}
          sx={{ border: 'none', background: 'transparent', color: 'inherit', cursor: 'pointer', fontSize: 14, lineHeight: 1 }}
        >
          ✕
        </Box>
      </Box>
      <Box data-hardware-body="" sx={{ display: 'flex', gap: '4px', height: BODY_HEIGHT }}>
        <PanelFrame title="FOOT CONTROL" moduleId="foot-control" strip={PANEL_STRIP} copyPaste={footCopy} bodyStyle={row}>
          {slider('FootPitch', 'Pitch\nRange')}
          {slider('FootAmplitude', 'Amp\nRange')}
          {slider('FootVolume', 'Volume\nRange')}
        </PanelFrame>
        <PanelFrame title="BREATH CONTROL" moduleId="breath-control" strip={PANEL_STRIP} copyPaste={breathCopy} bodyStyle={row}>
          {slider('BreathPitch', 'Pitch\nRange')}
          {slider('BreathAmplitude', 'Amp\nRange')}
          {slider('BreathPitchBias', 'Pitch\nBias')}
          {slider('BreathEgBias', 'EG\nBias')}
        </PanelFrame>
        <PanelFrame title="BREATH EG BIAS SENS" strip={PANEL_STRIP} bodyStyle={row}>
          {[1, 2, 3, 4].map((op) => (
            <VolumeSlider key={op} index={operatorParamIndex(op, EG_BIAS_SENS_FIELD)} height={SLIDER_HEIGHT} caption={`\nOP${op}`} />
          ))}
        </PanelFrame>
        <PanelFrame title="FOOT SW / REVERB" strip={PANEL_STRIP} bodyStyle={row}>
          <Box sx={{ alignSelf: 'center' }}>
            <ToggleColumn
              index={voiceParamIndex('Sustain')}
              labels={['Sustain', 'Porta']}
              valueOrder={[1, 0]}
              linkedInverse={voiceParamIndex('PortamentoFootSwitch')}
              caption="Foot SW"
            />
          </Box>
          {slider('ReverbRate', 'Reverb\nRate')}
        </PanelFrame>
      </Box>
      <Box data-hardware-footer="" sx={{ fontSize: 11, color: 'text.secondary', mt: 0.75 }}>
        Stored in the voice and included in SysEx dumps, like every other parameter.
      </Box>
    </Popover>
  );
}

import { useState } from 'react';
import Box from '@mui/material/Box';
import ButtonBase from '@mui/material/ButtonBase';
import CssBaseline from '@mui/material/CssBaseline';
import Tooltip from '@mui/material/Tooltip';
import { ThemeProvider } from '@mui/material/styles';
import logoUrl from '../assets/logo.png';
import { GlobalDialog } from '../dialog/GlobalDialog';
import { useParamStore } from '../params/paramStore';
import { useHostStateStore } from '../stores/hostStateStore';
import { brushedMetalStyle, effectPanelStyle } from '../theme/backgrounds';
import { theme } from '../theme/theme';
import { EditingAreaPlaceholder } from './FramePlaceholders';
import { MasterTuneControl, PolyphonySelect } from './frame/MasterControls';
import { MasterVolume } from './frame/MasterVolume';
import { WheelGroup } from './frame/PerformanceWheel';
import { LicensesDialog } from './frame/LicensesDialog';
import { ResizeGrip } from './frame/ResizeGrip';
import { UpdateChip } from './frame/UpdateChip';
import { PresetBar } from './presets/PresetBar';
import { PresetBrowser } from './presets/PresetBrowser';
import { LanguageSwitch } from './LanguageSwitch';
import { SysExMenu } from './sysex/SysExMenu';
import { EffectChainView } from './effects/EffectChainView';
import { OverlayContainerProvider } from './learn/overlayContainer';
import { MidiLearnOverlay } from './learn/MidiLearnOverlay';

function WaitingBox() {
  return (
    <Box
      data-waiting-schema=""
      sx={{ border: '1px dashed rgba(255,255,255,0.45)', borderRadius: 1, p: 1, color: 'rgba(255,255,255,0.8)', fontSize: 13, textAlign: 'center' }}
    >
      waiting for parameter schema from host...
    </Box>
  );
}

function Header() {
  const [aboutOpen, setAboutOpen] = useState(false);
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', height: 34 }}>
      <img src={logoUrl} alt="Kelvorin" style={{ height: 19 }} />
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
        <UpdateChip />
        <Tooltip title="Licenses">
          <ButtonBase
            data-about-caption=""
            data-page-keys="Enter Space"
            onClick={() => setAboutOpen(true)}
            sx={{ fontSize: 12, color: 'rgba(255,255,255,0.75)', borderRadius: '3px', px: 0.5, '&:hover': { color: '#fff' }, '&:focus-visible': { outline: '2px solid #4fc3f7' } }}
          >
            Kelvorin
          </ButtonBase>
        </Tooltip>
      </Box>
      <LicensesDialog open={aboutOpen} onClose={() => setAboutOpen(false)} />
    </Box>
  );
}

/** The root view: header, main panel with the editing areas, and the bottom row. */
export function SynthFrame() {
  const hasSchema = useParamStore((s) => s.isInitialized);
  const performanceActive = useHostStateStore((s) => s.performanceActive);
  return (
    <ThemeProvider theme={theme}>
      <CssBaseline />
      <GlobalDialog />
      <Box
        data-synth-frame=""
        sx={{ width: '100vw', height: '100vh', overflow: 'auto', px: 2, pb: 2, pt: 0, display: 'flex', flexDirection: 'column' }}
      >
        <Header />
        <OverlayContainerProvider>
          <Box
            data-main-panel=""
            sx={{ ...brushedMetalStyle, flex: 1, borderRadius: 2, p: 1.5, display: 'flex', flexDirection: 'column', gap: 1.25, minHeight: 0 }}
          >
            {!hasSchema && <WaitingBox />}
            <PresetBar disabled={!hasSchema} />
            <Box data-browser-area="" sx={{ position: 'relative', flex: 1, minHeight: 0, display: 'flex' }}>
              <EditingAreaPlaceholder disabled={!hasSchema} performance={performanceActive} />
              <PresetBrowser />
            </Box>
            <Box sx={{ display: 'flex', gap: 1.25, minHeight: 115 }}>
              <WheelGroup />
              <Box data-effect-panel="" sx={{ ...effectPanelStyle, flex: 1, borderRadius: 1.5, display: 'flex', p: 1, gap: 1 }}>
                <EffectChainView />
                <Box data-effect-side="" sx={{ width: 143, display: 'flex', flexDirection: 'column', justifyContent: 'space-between', gap: 0.75 }}>
                  <MasterTuneControl />
                  <PolyphonySelect />
                  <SysExMenu />
                  <LanguageSwitch />
                </Box>
              </Box>
              <MasterVolume />
            </Box>
          </Box>
          <MidiLearnOverlay />
        </OverlayContainerProvider>
      </Box>
      <ResizeGrip />
    </ThemeProvider>
  );
}

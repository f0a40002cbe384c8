import Box from '@mui/material/Box';
import CssBaseline from '@mui/material/CssBaseline';
import Tooltip from '@mui/material/Tooltip';
import { ThemeProvider } from '@mui/material/styles';
import logoUrl from '../assets/logo.png';
import { GlobalDialog } from '../dialog/GlobalDialog';
import { useParamStore } from '../params/paramStore';
import { useHostStateStore } from '../stores/hostStateStore';
import { brushedMetalStyle, effectPanelStyle } from '../theme/backgrounds';
import { COLORS, theme } from '../theme/theme';
import { BottomRowPlaceholder, EditingAreaPlaceholder } from './FramePlaceholders';
import { PresetBar } from './presets/PresetBar';
import { PresetBrowser } from './presets/PresetBrowser';
import { Param } from '../params/paramTables';
import { HintPopover } from './HintPopover';
import { LanguageSwitch } from './LanguageSwitch';
import { ParamReadout } from './ParamReadout';
import { EffectChainView } from './effects/EffectChainView';
import { MasterVolumeSlider } from '../controls/MasterVolumeSlider';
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
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', height: 34 }}>
      <img src={logoUrl} alt="Kelvorin" style={{ height: 19 }} />
      <Tooltip title="Licenses">
        <Box component="span" sx={{ fontSize: 12, color: 'rgba(255,255,255,0.75)', cursor: 'pointer' }}>
          Kelvorin
        </Box>
      </Tooltip>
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
              <BottomRowPlaceholder disabled={!hasSchema} />
              <Box data-effect-panel="" sx={{ ...effectPanelStyle, flex: 1, borderRadius: 1.5, display: 'flex', p: 1, gap: 1 }}>
                <EffectChainView />
                <Box data-effect-side="" sx={{ width: 143, display: 'flex', flexDirection: 'column', justifyContent: 'space-between', gap: 0.75 }}>
                  <Box sx={{ display: 'flex', justifyContent: 'space-around', color: COLORS.ink }}>
                    <ParamReadout index={Param.MasterTune} caption="MASTER TUNE" topic="masterTune" />
                    <ParamReadout index={Param.Polyphony} caption="POLYPHONY" topic="polyphony" />
                  </Box>
                  <Box sx={{ fontSize: 10, fontWeight: 600, color: COLORS.ink }}>
                    <HintPopover topic="sysex">SYSEX</HintPopover>
                  </Box>
                  <LanguageSwitch />
                </Box>
              </Box>
              <Box data-master-volume="" sx={{ width: 72, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'flex-end', color: COLORS.lightOnDark }}>
                <MasterVolumeSlider height={70} />
              </Box>
            </Box>
          </Box>
          <MidiLearnOverlay />
        </OverlayContainerProvider>
      </Box>
    </ThemeProvider>
  );
}

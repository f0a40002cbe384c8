import { useState } from 'react';
import Box from '@mui/material/Box';
import ButtonBase from '@mui/material/ButtonBase';
import CssBaseline from '@mui/material/CssBaseline';
import Tooltip from '@mui/material/Tooltip';
import { ThemeProvider } from '@mui/material/styles';
import logoUrl from '../assets/logo.png';
import { SharedTooltipHost } from '../controls/SharedTooltip';
import { useOpenedOnce } from '../controls/useOpenedOnce';
import { GlobalDialog } from '../dialog/GlobalDialog';
import { hasHostBridge } from '../bridge/channel';
import { EditorGeometry } from '../bridge/tags';
import { useParamStore } from '../params/paramStore';
import { useHostStateStore } from '../stores/hostStateStore';
import { brushedMetalStyle, effectPanelStyle } from '../theme/backgrounds';
import { useLayoutStore } from '../theme/layoutStore';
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
import './panelLayers';

const HEADER_H = 34;
const FRAME_PAD = 16;
// The panel keeps its content's height and at least the smallest window's width: a window too
// small for it scrolls the frame rather than squeezing the panel until the bottom row covers
// the editing areas.
const PANEL_MIN_W = EditorGeometry.minWidth - 2 * FRAME_PAD;
// The Single view's least height: below it the operator strips' sliders, toggle buttons and
// envelope graphs would be squeezed past reading, so the frame scrolls instead. The Performance
// editor scrolls inside itself.
const SINGLE_MIN_H = 420;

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
  const aboutOpened = useOpenedOnce(aboutOpen);
  return (
    <Box data-frame-header="" sx={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', height: HEADER_H, minWidth: PANEL_MIN_W, flexShrink: 0 }}>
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
      {aboutOpened && <LicensesDialog open={aboutOpen} onClose={() => setAboutOpen(false)} />}
    </Box>
  );
}

/** The root view: header, main panel with the editing areas, and the bottom row. */
export function SynthFrame() {
  const hasSchema = useParamStore((s) => s.isInitialized);
  const performanceActive = useHostStateStore((s) => s.performanceActive);
  const zoom = useLayoutStore((s) => s.zoom);
  // With a host the whole frame waits for the schema behind the splash, and is built once with
  // the host's state that comes with it: built first with defaults and again with the state, it
  // made every start slower. The empty element keeps the start-up trap from taking the page for
  // one that failed. A plain browser has no splash to wait behind.
  if (!hasSchema && hasHostBridge()) return <div data-wait="" />;
  return (
    <ThemeProvider theme={theme}>
      <CssBaseline />
      <GlobalDialog />
      <SharedTooltipHost />
      <Box
        data-synth-frame=""
        // A large window draws the page laid out at a smaller size, scaled up as one.
        style={zoom > 1 ? { width: `${100 / zoom}vw`, height: `${100 / zoom}vh`, transform: `scale(${zoom})`, transformOrigin: '0 0' } : undefined}
        sx={{ width: '100vw', height: '100vh', overflow: 'auto', px: `${FRAME_PAD}px`, pb: `${FRAME_PAD}px`, pt: 0, display: 'flex', flexDirection: 'column' }}
      >
        <Header />
        <OverlayContainerProvider>
          <Box
            data-main-panel=""
            sx={{ ...brushedMetalStyle, flex: 1, borderRadius: 2, p: 1.5, display: 'flex', flexDirection: 'column', gap: 1.25, minHeight: 'auto', minWidth: PANEL_MIN_W }}
          >
            {!hasSchema && <WaitingBox />}
            <PresetBar disabled={!hasSchema} />
            {/* Sized by the panel alone: its sliders take their height from its measured one. */}
            <Box data-browser-area="" sx={{ position: 'relative', flex: 1, minHeight: performanceActive ? 0 : SINGLE_MIN_H, display: 'flex', contain: 'size' }}>
              <EditingAreaPlaceholder disabled={!hasSchema} performance={performanceActive} />
              <PresetBrowser />
            </Box>
            <Box data-bottom-row="" sx={{ display: 'flex', gap: 1.25, minHeight: 115, flexShrink: 0 }}>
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

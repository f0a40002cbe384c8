import { useState, type CSSProperties } from 'react';
import Box from '@mui/material/Box';
import ButtonBase from '@mui/material/ButtonBase';
import CssBaseline from '@mui/material/CssBaseline';
import Tooltip from '@mui/material/Tooltip';
import { ThemeProvider } from '@mui/material/styles';
import logoUrl from '../assets/logo.png';
import { SharedTooltipHost } from '../controls/SharedTooltip';
import { installStaticStyle } from '../controls/staticStyle';
import { useOpenedOnce } from '../controls/useOpenedOnce';
import { GlobalDialog } from '../dialog/GlobalDialog';
import { hasHostBridge } from '../bridge/channel';
import { EditorGeometry } from '../bridge/tags';
import { useParamStore } from '../params/paramStore';
import { useHostStateStore } from '../stores/hostStateStore';
import { BRUSHED_METAL_CSS, EFFECT_PANEL_CSS } from '../theme/backgrounds';
import { lerpScale, useLayoutStore } from '../theme/layoutStore';
import { theme } from '../theme/theme';
import { EditingAreaPlaceholder } from './FramePlaceholders';
import { MasterTuneControl, PolyphonySelect } from './frame/MasterControls';
import { MasterVolume } from './frame/MasterVolume';
import { WheelGroup } from './frame/PerformanceWheel';
import { LicensesDialog } from './frame/LicensesDialog';
import { useText } from '../texts/translate';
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

const FRAME_PAD = 16;
// The panel keeps its content's height and at least the smallest window's width: a window too
// small for it scrolls the frame rather than squeezing the panel until the bottom row covers
// the editing areas.
const PANEL_MIN_W = EditorGeometry.minWidth - 2 * FRAME_PAD;
// The Single view's least height, reached only below the smallest window (a plain browser):
// below it the operator strips' sliders, toggle buttons and envelope graphs would be squeezed
// past reading, so the frame scrolls instead. The Performance editor scrolls inside itself.
const SINGLE_MIN_H = 370;

/**
 * The frame's own spacing: what fits the whole editor into the smallest window at scale 0,
 * growing with the layout scale to the default window's (34, 12 and 10 px at 1420 x 900).
 */
export function frameSpacing(uiScale: number) {
  return {
    headerPx: Math.round(lerpScale(26, 32, uiScale)),
    panelPadPx: Math.round(lerpScale(8, 11, uiScale)),
    panelGapPx: Math.round(lerpScale(6, 9, uiScale)),
  };
}

// The frame's boxes are built once at every start: static classes spare them the component
// library's style processing. The sizes that grow with the layout scale come in as variables.
installStaticStyle(
  'synth-frame',
  `.kv-frame { width: 100vw; height: 100vh; overflow: auto; padding: 0 ${FRAME_PAD}px ${FRAME_PAD}px; display: flex; flex-direction: column; }
.kv-frame-header { display: flex; align-items: center; justify-content: space-between; height: var(--header-h); min-width: ${PANEL_MIN_W}px; flex-shrink: 0; }
.kv-frame-header-end { display: flex; align-items: center; gap: 8px; }
.kv-main-panel { ${BRUSHED_METAL_CSS} flex: 1; border-radius: 16px; padding: var(--panel-pad); display: flex; flex-direction: column; gap: var(--panel-gap); min-height: auto; min-width: ${PANEL_MIN_W}px; }
.kv-browser-area { position: relative; flex: 1; display: flex; contain: size; }
.kv-bottom-row { display: flex; gap: 10px; min-height: 115px; flex-shrink: 0; }
.kv-effect-panel { ${EFFECT_PANEL_CSS} flex: 1; border-radius: 12px; display: flex; padding: var(--effect-pad); gap: 8px; }
.kv-effect-side { width: 143px; display: flex; flex-direction: column; justify-content: space-between; gap: 2px; }`,
);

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
  const text = useText();
  const [aboutOpen, setAboutOpen] = useState(false);
  const aboutOpened = useOpenedOnce(aboutOpen);
  return (
    <div data-frame-header="" className="kv-frame-header">
      <img src={logoUrl} alt="Kelvorin" style={{ height: 19 }} />
      <div className="kv-frame-header-end">
        <UpdateChip />
        <Tooltip title={text('nameLicenses')}>
          <ButtonBase
            data-about-caption=""
            data-page-keys="Enter Space"
            onClick={() => setAboutOpen(true)}
            sx={{ fontSize: 12, color: '#eef1f3', borderRadius: '3px', px: 0.5, '&:hover': { color: '#fff', textDecoration: 'underline' }, '&:focus-visible': { outline: '2px solid #4fc3f7' } }}
          >
            Kelvorin
          </ButtonBase>
        </Tooltip>
      </div>
      {aboutOpened && <LicensesDialog open={aboutOpen} onClose={() => setAboutOpen(false)} />}
    </div>
  );
}

/** The root view: header, main panel with the editing areas, and the bottom row. */
export function SynthFrame() {
  const hasSchema = useParamStore((s) => s.isInitialized);
  const performanceActive = useHostStateStore((s) => s.performanceActive);
  const zoom = useLayoutStore((s) => s.zoom);
  const uiScale = useLayoutStore((s) => s.uiScale);
  const spacing = frameSpacing(uiScale);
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
      <div
        data-synth-frame=""
        className="kv-frame"
        style={{
          '--header-h': `${spacing.headerPx}px`,
          '--panel-pad': `${spacing.panelPadPx}px`,
          '--panel-gap': `${spacing.panelGapPx}px`,
          '--effect-pad': `${Math.round(lerpScale(5, 7, uiScale))}px`,
          // A large window draws the page laid out at a smaller size, scaled up as one.
          ...(zoom > 1 && { width: `${100 / zoom}vw`, height: `${100 / zoom}vh`, transform: `scale(${zoom})`, transformOrigin: '0 0' }),
        } as CSSProperties}
      >
        <Header />
        <OverlayContainerProvider>
          <div data-main-panel="" className="kv-main-panel">
            {!hasSchema && <WaitingBox />}
            <PresetBar disabled={!hasSchema} />
            {/* Sized by the panel alone: its sliders take their height from its measured one. */}
            <div data-browser-area="" className="kv-browser-area" style={{ minHeight: performanceActive ? 0 : SINGLE_MIN_H }}>
              <EditingAreaPlaceholder disabled={!hasSchema} performance={performanceActive} />
              <PresetBrowser />
            </div>
            <div data-bottom-row="" className="kv-bottom-row">
              <WheelGroup />
              <div data-effect-panel="" className="kv-effect-panel">
                <EffectChainView />
                <div data-effect-side="" className="kv-effect-side">
                  <MasterTuneControl />
                  <PolyphonySelect />
                  <SysExMenu />
                  <LanguageSwitch />
                </div>
              </div>
              <MasterVolume />
            </div>
          </div>
          <MidiLearnOverlay />
        </OverlayContainerProvider>
      </div>
      <ResizeGrip />
    </ThemeProvider>
  );
}

import { useRef, useState, type CSSProperties, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import { ToggleColumn } from '../../controls/ToggleColumn';
import { sliderThumbHeight } from '../../controls/VolumeSlider';
import type { ModuleKindName } from '../../modules/clipboardFormats';
import { operatorParamIndex, voiceParamIndex } from '../../params/paramTables';
import { captionSizes, useLayoutStore } from '../../theme/layoutStore';
import { installStaticStyle } from '../../controls/staticStyle';
import { COLORS } from '../../theme/theme';
import { voiceColumnWidth } from '../../voice/voiceColumnWidth';
import { HintPopover } from '../HintPopover';
import { LfoWavePicture } from '../WaveIcon';
import { PanelFrame, STRIP_HEIGHT } from '../panel/PanelFrame';
import { useModuleCopyPaste } from '../panel/moduleCopyPaste';
import { AreaSlider, SliderHeightBox } from '../panel/sliderHeight';
import { AlgorithmPanel } from './AlgorithmPanel';
import { HardwareParamsDialog } from './HardwareParamsDialog';
import { PANEL_STRIP } from './panelStyle';
import { useText } from '../../texts/translate';

const AME_FIELD = 18;
const ROW_GAP = 3;
const VALUE_LINE = 14;
const BODY_PADDING = 6 + 2;

const idx = voiceParamIndex;

// Static classes keep the column's stacks and captions out of the component library's style
// processing at start.
installStaticStyle(
  'voice-column',
  `.kv-stacked-pair { align-self: stretch; display: flex; flex-direction: column; gap: 3px; min-height: 0; }
.kv-voice-stack { display: flex; flex-direction: column; align-items: center; align-self: center; }
.kv-voice-caption { font-size: var(--caption-px, 9.5px); line-height: 1.15; font-weight: 600; white-space: pre; text-align: center; letter-spacing: -0.02em; }`,
);
const bodyRow: CSSProperties = { gap: '2px', alignItems: 'flex-end', justifyContent: 'space-between', paddingLeft: '1px', paddingRight: '1px' };
// The bottom row's three panels hold few controls under wide captions ("Transpose" beside
// "Bend Range"): their captions keep apart by a wider gap, paid for by the panels' padding.
const sparseBodyRow: CSSProperties = { ...bodyRow, gap: '4px', paddingLeft: '3px', paddingRight: '3px' };

function Panel({ kind, title, children, style, joinLeft, sparse }: { kind: ModuleKindName; title: string; children: ReactNode; style?: CSSProperties; joinLeft?: boolean; sparse?: boolean }) {
  const copyPaste = useModuleCopyPaste(kind, kind.replace('-', ' '));
  return (
    <PanelFrame title={title} moduleId={kind} strip={PANEL_STRIP} copyPaste={copyPaste} joinLeft={joinLeft} style={style} bodyStyle={sparse ? sparseBodyRow : bodyRow}>
      {children}
    </PanelFrame>
  );
}

/** Two toggle columns over each other, sharing the height in proportion to choices + 0.5. */
function StackedPair({ top, bottom }: { top: [number, ReactNode]; bottom: [number, ReactNode] }) {
  return (
    <div data-stacked-pair="" className="kv-stacked-pair">
      <div data-stack-cell="" style={{ flex: `${top[0] + 0.5} 1 0`, minHeight: 0 }}>{top[1]}</div>
      <div data-stack-cell="" style={{ flex: `${bottom[0] + 0.5} 1 0`, minHeight: 0 }}>{bottom[1]}</div>
    </div>
  );
}

function AmpEnableColumn() {
  return (
    <div data-amp-enable="" className="kv-voice-stack" style={{ gap: '2px' }}>
      <div data-caption="" className="kv-voice-caption">
        <HintPopover paramIdx={operatorParamIndex(1, AME_FIELD)}>{'Amp\nEnable'}</HintPopover>
      </div>
      {[1, 2, 3, 4].map((op) => (
        <ToggleColumn key={op} index={operatorParamIndex(op, AME_FIELD)} labels={[`OP${op}`]} />
      ))}
    </div>
  );
}

function HardwareOpener() {
  const text = useText();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const open = !!anchor;
  return (
    <div className="kv-voice-stack" data-hint-topic="hardwareParams" style={{ gap: '3px' }}>
      <div data-caption="" className="kv-voice-caption">
        <HintPopover topic="hardwareParams">{'Hardware\nParams'}</HintPopover>
      </div>
      <Box
        ref={button}
        component="button"
        type="button"
        data-hardware-opener=""
        data-page-keys="Enter Space"
        aria-label={text('nameOpenHardwareParams')}
        aria-expanded={open}
        onClick={() => setAnchor(open ? null : button.current)}
        sx={{
          fontFamily: 'inherit',
          fontSize: 10,
          fontWeight: 600,
          px: '6px',
          py: '2px',
          lineHeight: 1.1,
          whiteSpace: 'nowrap',
          cursor: 'pointer',
          borderRadius: '3px',
          color: open ? 'primary.main' : COLORS.ink,
          border: '1px solid',
          borderColor: open ? 'primary.main' : 'rgba(0,0,0,0.35)',
          background: open ? 'rgba(216,35,50,0.14)' : 'rgba(255,255,255,0.55)',
          '&:focus-visible': { outline: `2px solid ${COLORS.accent}` },
        }}
      >
        Open
        <br />▲
      </Box>
      <HardwareParamsDialog anchor={anchor} onClose={() => setAnchor(null)} />
    </div>
  );
}

/** The voice parameters that are not per operator, in three rows of equal height. */
export function VoiceColumn() {
  const uiScale = useLayoutStore((s) => s.uiScale);
  const fontScale = useLayoutStore((s) => s.fontScale);
  const width = voiceColumnWidth(uiScale, fontScale);
  const { twoLineBlockPx, smallCaptionPx } = captionSizes(fontScale);
  const sliderHeightOf = (height: number) => {
    const rowH = (height - 2 * ROW_GAP) / 3;
    return Math.max(12, Math.floor(rowH - STRIP_HEIGHT - 2 - BODY_PADDING - twoLineBlockPx - sliderThumbHeight(uiScale) - VALUE_LINE));
  };
  const slider = (key: string, caption: string) => <AreaSlider key={key} index={idx(key)} caption={caption} />;
  const wave = (label: string) => <LfoWavePicture wave={label} />;

  return (
    <SliderHeightBox
      sliderHeightOf={sliderHeightOf}
      data-voice-column=""
      sx={{
        flex: `0 ${width.shrinks ? 1 : 0} ${width.preferred}px`,
        minWidth: width.min,
        maxWidth: width.max,
        minHeight: 0,
        display: 'grid',
        gridTemplateRows: 'repeat(3, minmax(0, 1fr))',
        gridTemplateColumns: 'minmax(0, 1fr)',
        gap: `${ROW_GAP}px`,
        // The captions of the controls inside grow with the font scale.
        '--caption-px': `${smallCaptionPx}px`,
      }}
    >
      <Panel kind="algorithm" title="ALGORITHM">
        <AlgorithmPanel />
      </Panel>
      <Panel kind="lfo" title="LFO">
        <StackedPair
          top={[4, <ToggleColumn index={idx('LfoWave')} labels={['Saw Up', 'Square', 'Triangle', 'S/Hold']} caption="Wave Form" renderLabel={wave} fill />]}
          bottom={[2, <ToggleColumn index={idx('LfoSync')} labels={['On', 'Off']} valueOrder={[1, 0]} caption="Sync" fill />]}
        />
        {slider('LfoSpeed', '\nSpeed')}
        {slider('LfoDelay', '\nDelay')}
        {slider('LfoPitchModDepth', 'Pitch\nDepth')}
        {slider('PitchModSensitivity', 'Pitch\nSens')}
        {slider('LfoAmpModDepth', 'Amp\nDepth')}
        {slider('AmpModSensitivity', 'Amp\nSens')}
        <AmpEnableColumn />
      </Panel>
      <div data-voice-row="3" style={{ display: 'flex', minHeight: 0 }}>
        <Panel kind="mod-wheel" title="MOD WHEEL" sparse style={{ flex: '1 1 0', minWidth: 'auto' }}>
          {slider('ModWheelPitch', 'Pitch\nRange')}
          {slider('ModWheelAmplitude', 'Amp\nRange')}
        </Panel>
        <Panel kind="portamento" title="PORTAMENT" joinLeft sparse style={{ flex: '1 1 0', minWidth: 'auto' }}>
          <StackedPair
            top={[2, <ToggleColumn index={idx('PolyMono')} labels={['Poly', 'Mono']} caption={'Mono/\nPoly'} fill />]}
            bottom={[2, <ToggleColumn index={idx('PortamentoMode')} labels={['Full Time', 'Fingered']} caption="Porta Mode" fill />]}
          />
          {slider('PortamentoTime', 'Porta\nTime')}
        </Panel>
        <Panel kind="function" title="FUNCTION" joinLeft sparse style={{ flex: '2 1 0', minWidth: 'auto' }}>
          {slider('PitchBendRange', 'Bend\nRange')}
          {slider('Transpose', '\nTranspose')}
          <HardwareOpener />
        </Panel>
      </div>
    </SliderHeightBox>
  );
}

import { memo, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { ThemeProvider } from '@mui/material/styles';
import { ParamKnob } from '../../controls/ParamKnob';
import { useSharedTooltip } from '../../controls/SharedTooltip';
import { ToggleColumn } from '../../controls/ToggleColumn';
import { installStaticStyle } from '../../controls/staticStyle';
import { sliderThumbHeight } from '../../controls/VolumeSlider';
import { ModuleControl } from '../../modules/moduleRegistry';
import { applyWithGestures, buildOperatorDoc, EG_DOC, FREQ_DOC, operatorDocWrites, parseOperatorDoc, type OperatorDocLayout } from '../../modules/clipboardFormats';
import { useParamSlice, useParamStore, writeWithGesture } from '../../params/paramStore';
import { DETUNE_CHOICES, EG_SHIFT_CHOICES, OPERATOR_SWITCH_CHOICES, operatorParamIndex, voiceParamIndex } from '../../params/paramTables';
import { captionSizes, useLayoutStore } from '../../theme/layoutStore';
import { theme, themeWithPrimary } from '../../theme/theme';
import { useText } from '../../texts/translate';
import { algorithmIndexOf } from '../../voice/algorithms';
import { HintPopover } from '../HintPopover';
import { CopyPasteButtons } from '../panel/CopyPasteButtons';
import { useModuleCopyPaste } from '../panel/moduleCopyPaste';
import { useRestReveal } from '../panel/PanelFrame';
import { AreaSlider, SliderHeightContext } from '../panel/sliderHeight';
import { useElementSize, watchLayout } from '../panel/useElementSize';
import { operatorColors } from '../voice/operatorColors';
import { EnvelopeGraph } from './EnvelopeGraph';
import { FrequencyDisplay } from './FrequencyDisplay';
import { fieldInt } from './operatorValues';
import { CarrierLane, LANE_WIDTH, ModulationLane } from './RoutingLanes';
import { WaveformSelect } from './WaveformSelect';

/** The 13 columns: base width in px at uiScale 0 (0 for the envelope, which takes the rest). */
const COLUMNS: ReadonlyArray<{ base: number; caption: string; field?: number; topic?: string }> = [
  { base: 46, caption: '' },
  { base: 56, caption: 'Wave Form', field: 1 },
  { base: 66, caption: 'Freq', topic: 'opFreq' },
  { base: 30, caption: 'Fixed\nRange', field: 3 },
  { base: 32, caption: 'Coarse', field: 4 },
  { base: 30, caption: 'Fine', field: 5 },
  { base: 32, caption: 'Detune', field: 6 },
  { base: 32, caption: 'Output', field: 7 },
  { base: 38, caption: 'Velocity\nSens', field: 8 },
  { base: 0, caption: 'Envelope Generator', topic: 'opEnvelope' },
  { base: 36, caption: 'EG\nShift', field: 14 },
  { base: 36, caption: 'Rate\nScaling', field: 15 },
  { base: 36, caption: 'Level\nScaling', field: 16 },
];
const MIN_ENVELOPE = 120;
const COLUMN_GAP = 2;
const STRIP_GAP = 3;
const VALUE_LINE = 14;
const STRIP_PADDING = 6;

const gridColumns = (uiScale: number) =>
  COLUMNS.map((c) => (c.base ? `${Math.round(c.base * (1 + 0.3 * uiScale))}px` : `minmax(${MIN_ENVELOPE}px, 1fr)`)).join(' ');

const ALGORITHM = voiceParamIndex('Algorithm');
const FEEDBACK = voiceParamIndex('Feedback');
const THEMES = [1, 2, 3, 4].map((op) => themeWithPrimary(theme, operatorColors(op).ink));
// Constant props, so that the memoised controls skip a strip's new render.
const SWITCH_ORDER = [1, 0] as const;
const RATIO_FIXED = ['Ratio', 'Fixed'] as const;
const DETUNE_ORDER = [6, 5, 4, 3, 2, 1, 0] as const;
const EG_SHIFT_ORDER = [3, 2, 1, 0] as const;
const ENVELOPE_KNOBS = ['AR', 'D1R', 'D1L', 'D2R', 'RR'] as const;

function useOperatorDocButtons(op: number, doc: OperatorDocLayout, what: 'envelope' | 'frequency') {
  const text = useText();
  return useMemo(() => ({
    build: () => buildOperatorDoc(doc, (field) => useParamStore.getState().values[operatorParamIndex(op, field)]),
    apply: (pasted: string) => {
      const values = parseOperatorDoc(doc, pasted);
      if (!values) return false;
      applyWithGestures(operatorDocWrites(op, values));
      return true;
    },
    copyLabel: text(what === 'envelope' ? 'nameEnvelopeCopy' : 'nameFrequencyCopy', { op }),
    pasteLabel: text(what === 'envelope' ? 'nameEnvelopePaste' : 'nameFrequencyPaste', { op }),
    copyTooltip: text(what === 'envelope' ? 'egCopy' : 'freqCopy'),
    pasteTooltip: text(what === 'envelope' ? 'egPaste' : 'freqPaste'),
    restOpacity: 0.7,
    statusMs: 1100,
  }), [op, doc, what, text]);
}

/** A cell whose copy and paste icons show while the pointer is over it. */
function HoverCell({ buttons, children, style }: { buttons: ReturnType<typeof useOperatorDocButtons>; children: ReactNode; style?: CSSProperties }) {
  const [over, setOver] = useState(false);
  return (
    <div onPointerEnter={() => setOver(true)} onPointerLeave={() => setOver(false)} className="kv-hover-cell" style={style}>
      {children}
      {/* After the cell's controls, so that Tab reaches those first. */}
      <div className="kv-hover-cell-icons">
        <CopyPasteButtons {...buttons} color="#e0e0e0" size={10} hidden={!over} />
      </div>
    </div>
  );
}

const Badge = memo(function Badge({ op }: { op: number }) {
  const colors = operatorColors(op);
  const copyPaste = useModuleCopyPaste('op', `OP${op}`, op);
  const reveal = useRestReveal();
  return (
    <div data-badge={op} className="kv-badge">
      <div data-badge-label="" className="kv-badge-label" onPointerEnter={reveal.onEnter} onPointerLeave={reveal.onLeave} style={{ border: `1px solid ${colors.ink}`, background: `${colors.ink}2e`, color: colors.text }}>
        OP{op}
        <div className="kv-badge-icons">
          <CopyPasteButtons {...copyPaste} color={colors.ink} restOpacity={0.6} statusMs={900} size={10} hidden={!reveal.revealed} />
        </div>
      </div>
      <ToggleColumn index={operatorParamIndex(op, 0)} labels={OPERATOR_SWITCH_CHOICES} valueOrder={SWITCH_ORDER} />
    </div>
  );
});

// Four strips of some twenty cells each, drawn again when an operator is switched or its ratio
// becomes fixed: static classes keep that, and the first render, out of the component library's
// style processing. The strip and its slider cells are faded when switched off; isolated, each has
// its own stacking context already, so a fade no longer makes the browser lay out the whole page.
installStaticStyle(
  'operator-strip',
  `.kv-strip { display: grid; column-gap: ${COLUMN_GAP}px; align-items: stretch; min-height: 0; padding: ${STRIP_PADDING / 2}px; border-radius: 4px; color: #e0e0e0; isolation: isolate; }
.kv-strip-cell { min-height: 0; }
.kv-strip-column { min-height: 0; display: flex; justify-content: center; }
.kv-strip-slider { display: flex; justify-content: center; align-items: flex-end; min-width: 0; isolation: isolate; }
.kv-strip-knobs { display: flex; justify-content: space-around; }
.kv-hover-cell { position: relative; min-width: 0; min-height: 0; display: flex; flex-direction: column; }
.kv-hover-cell-icons { position: absolute; top: 0; right: 0; z-index: 2; }
.kv-op-area { flex: 1; min-width: 0; display: flex; flex-direction: column; gap: 3px; font-family: inherit; }
.kv-op-header-lanes { padding-left: ${LANE_WIDTH}px; padding-right: ${LANE_WIDTH}px; }
.kv-op-header { display: grid; column-gap: ${COLUMN_GAP}px; padding-left: ${STRIP_PADDING / 2 + 1}px; padding-right: ${STRIP_PADDING / 2 + 1}px; align-items: end; color: #e0e0e0; }
.kv-op-lanes { flex: 1; min-height: 0; display: flex; }
.kv-op-strips { flex: 1; min-width: 0; display: grid; grid-template-rows: repeat(4, minmax(0, 1fr)); gap: ${STRIP_GAP}px; }
.kv-badge { display: flex; flex-direction: column; align-items: center; gap: 3px; min-width: 0; }
.kv-badge-label { width: 100%; border-radius: 3px; text-align: center; font-weight: 700; font-size: 12px; line-height: 16px; }
.kv-badge-icons { display: flex; justify-content: center; }
.kv-strip-caption { font-size: var(--caption-px, 9.5px); line-height: 1.15; font-weight: 600; white-space: pre; text-align: center; letter-spacing: -0.02em; min-width: 0; }`,
);

function OperatorStrip({ op, columns }: { op: number; columns: string }) {
  const colors = operatorColors(op);
  const enabled = useParamSlice(operatorParamIndex(op, 0), (s) => fieldInt(0, s.values[operatorParamIndex(op, 0)]) === 1);
  const fixed = useParamSlice(operatorParamIndex(op, 2), (s) => fieldInt(2, s.values[operatorParamIndex(op, 2)]) === 1);
  const egButtons = useOperatorDocButtons(op, EG_DOC, 'envelope');
  const freqButtons = useOperatorDocButtons(op, FREQ_DOC, 'frequency');
  const idx = (field: number) => operatorParamIndex(op, field);
  const slider = (field: number, style?: CSSProperties, inactive?: boolean) => (
    <div data-column={field} data-inactive={inactive ? '' : undefined} className="kv-strip-slider" style={style}>
      <AreaSlider index={idx(field)} color={colors.ink} />
    </div>
  );
  const toggleSwitch = () => writeWithGesture(idx(0), enabled ? 0 : 1);
  return (
    <ThemeProvider theme={THEMES[op - 1]}>
      <ModuleControl id={`op-${op}`} kind="section">
        <div
          data-operator={op}
          data-strip-enabled={enabled ? 'on' : 'off'}
          onContextMenu={(e) => {
            // The right button switches the operator; the page has no context menu.
            e.preventDefault();
            toggleSwitch();
          }}
          className="kv-strip"
          style={{ gridTemplateColumns: columns, background: `${colors.background}13`, border: `1px solid ${colors.line}99`, opacity: enabled ? 1 : 0.45 }}
        >
          <Badge op={op} />
          <div data-column={1} className="kv-strip-cell">
            <WaveformSelect op={op} />
          </div>
          <HoverCell buttons={freqButtons} style={{ gap: 3, justifyContent: 'center', alignItems: 'center' }}>
            <FrequencyDisplay op={op} />
            <ToggleColumn index={idx(2)} labels={RATIO_FIXED} />
          </HoverCell>
          {/* Faded while the ratio sets the frequency: the range then acts on nothing. */}
          {slider(3, { opacity: fixed ? 1 : 0.45 }, !fixed)}
          {slider(4)}
          {slider(5)}
          <div data-column={6} className="kv-strip-column">
            <ToggleColumn index={idx(6)} labels={DETUNE_CHOICES} valueOrder={DETUNE_ORDER} fill buttonWidth={26} />
          </div>
          {slider(7)}
          {slider(8)}
          <HoverCell buttons={egButtons} style={{ gap: 2 }}>
            <EnvelopeGraph op={op} />
            <div data-envelope-knobs="" className="kv-strip-knobs">
              {ENVELOPE_KNOBS.map((caption, k) => (
                <ParamKnob key={caption} index={idx(9 + k)} size={20} color={colors.ink} caption={caption} named />
              ))}
            </div>
          </HoverCell>
          <EgShiftColumn op={op} />
          {slider(15)}
          {slider(16)}
        </div>
      </ModuleControl>
    </ThemeProvider>
  );
}

const EgShiftColumn = memo(function EgShiftColumn({ op }: { op: number }) {
  const text = useText();
  const tip = useSharedTooltip(text('op1FixedOff'));
  const column = <ToggleColumn index={operatorParamIndex(op, 14)} labels={EG_SHIFT_CHOICES} valueOrder={EG_SHIFT_ORDER} fill />;
  if (op !== 1) return <div data-column={14} className="kv-strip-column">{column}</div>;
  // The unit keeps OP1's EG shift off; the column shows it and takes nothing.
  return (
    <div data-column={14} data-fixed-off="" aria-label={text('op1FixedOff')} {...tip} className="kv-strip-column" style={{ opacity: 0.35 }}>
      <div style={{ pointerEvents: 'none', height: '100%' }} inert>
        {column}
      </div>
    </div>
  );
});

function HeaderRow({ columns }: { columns: string }) {
  return (
    <div data-operator-header="" className="kv-op-header" style={{ gridTemplateColumns: columns }}>
      {COLUMNS.map((c, i) => (
        <div key={i} data-caption="" className="kv-strip-caption">
          {c.caption && <HintPopover paramIdx={c.field !== undefined ? operatorParamIndex(1, c.field) : undefined} topic={c.topic}>{c.caption}</HintPopover>}
        </div>
      ))}
    </div>
  );
}

/** The strips' vertical centres within their box, re-measured when any of them resizes. */
function useStripCentres(box: React.RefObject<HTMLDivElement | null>): number[] {
  const [centres, setCentres] = useState<number[]>([]);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    // Layout offsets are in CSS pixels whatever the page zoom.
    return watchLayout([el, ...el.querySelectorAll('[data-operator]')], () => {
      const next = [...el.querySelectorAll<HTMLElement>('[data-operator]')].map((s) => s.offsetTop - el.offsetTop + s.offsetHeight / 2);
      return () => setCentres((old) => (old.length === next.length && old.every((c, i) => Math.abs(c - next[i]) < 0.5) ? old : next));
    });
  }, [box]);
  return centres;
}

/** Four operator strips with the routing lanes on both sides. */
export function OperatorArea() {
  const uiScale = useLayoutStore((s) => s.uiScale);
  const fontScale = useLayoutStore((s) => s.fontScale);
  const columns = useMemo(() => gridColumns(uiScale), [uiScale]);
  return (
    <div data-operator-area="" className="kv-op-area" style={{ '--caption-px': `${captionSizes(fontScale).smallCaptionPx}px` } as CSSProperties}>
      <div className="kv-op-header-lanes">
        <HeaderRow columns={columns} />
      </div>
      <StripsBetweenLanes uiScale={uiScale}>
        {[1, 2, 3, 4].map((op) => (
          <OperatorStrip key={op} op={op} columns={columns} />
        ))}
      </StripsBetweenLanes>
    </div>
  );
}

/**
 * The strips' box, which measures itself, between the lanes drawn from its measurements. A new
 * size redraws the lanes and the strips' sliders, not the strips (they come in as children).
 */
function StripsBetweenLanes({ uiScale, children }: { uiScale: number; children: ReactNode }) {
  const strips = useRef<HTMLDivElement>(null);
  const { height } = useElementSize(strips);
  const centres = useStripCentres(strips);
  const algorithm = algorithmIndexOf(useParamSlice(ALGORITHM, (s) => s.values[ALGORITHM]) ?? 0);
  const feedback = useParamSlice(FEEDBACK, (s) => Math.round((s.values[FEEDBACK] ?? 0) * 7));
  const stripH = (height - 3 * STRIP_GAP) / 4;
  const sliderHeight = Math.max(10, Math.floor(stripH - STRIP_PADDING - 2 - sliderThumbHeight(uiScale) - VALUE_LINE));
  return (
    <div className="kv-op-lanes">
      <ModulationLane algorithm={algorithm} feedback={feedback} centres={centres} height={height} />
      <div ref={strips} data-operator-strips="" className="kv-op-strips">
        <SliderHeightContext.Provider value={sliderHeight}>{children}</SliderHeightContext.Provider>
      </div>
      <CarrierLane algorithm={algorithm} centres={centres} height={height} />
    </div>
  );
}

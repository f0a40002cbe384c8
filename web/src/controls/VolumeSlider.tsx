import { memo, useLayoutEffect, useMemo, useRef, useState, type PointerEvent } from 'react';
import { paramModuleId } from '../modules/moduleIds';
import { displayMetaOf } from '../params/displayMeta';
import { ModuleControl } from '../modules/moduleRegistry';
import { lerpScale, screenScale, smallLabelPx, useLayoutStore } from '../theme/layoutStore';
import { MONO_FONT, THUMB_FOCUS_RING } from '../theme/theme';
import { HintPopover } from '../views/HintPopover';
import { createDoubleClickDetector } from './doubleClick';
import { useGestureWriter, writeAlone } from './gestureWriter';
import { DEAD_ZONE_PX, FAINT_PAINT as FAINT } from './Knob';
import { RangeSlider } from './RangeSlider';
import { charsIn, FixedText, writeFixedText } from './FixedText';
import { installStaticStyle } from './staticStyle';
import { useParamListener, useParamSlice } from '../params/paramStore';
import { paramViewOf, type ParamView } from './paramBinding';
import { useWheel } from './useWheel';
import { EntryForParam } from './ValueEntryPopover';
import { clamp01, isFine, wheelDirection } from './wheelStep';
import { useParamName } from '../texts/paramNames';

/** A scale mark, its position measured from the top (0..1). */
export interface ScaleMark {
  pos: number;
  major?: boolean;
  label?: string;
}
export type LabelSide = 'both' | 'left' | 'right' | 'none';

/** "10" at the top, "5" in the middle, "0" at the bottom, minor marks at every tenth. */
export const DEFAULT_MARKS: readonly ScaleMark[] = Array.from({ length: 11 }, (_, i) => {
  const label = i === 0 ? '10' : i === 5 ? '5' : i === 10 ? '0' : undefined;
  return { pos: i / 10, major: !!label, label };
});

export const sliderWidth = (uiScale: number, minWidth = 0) => Math.max(Math.round(24 * (1 + 0.3 * uiScale)), minWidth);
export const sliderThumbHeight = (uiScale: number) => lerpScale(18, 26, uiScale);
const THUMB_W = 15;
const SLIDER_KEYS = 'ArrowUp ArrowDown ArrowLeft ArrowRight Home End PageUp PageDown';
const RAIL_W = 6;

export interface VolumeSliderProps {
  index: number;
  /** Track height in px. */
  height: number;
  caption?: string;
  minWidth?: number;
  color?: string;
  marks?: readonly ScaleMark[];
  labelSide?: LabelSide;
  /** The unit on the value line instead of a second line. */
  unitInline?: boolean;
}

const MARK_INK = 'rgba(255,255,255,0.35)';
// Half the rail's gap between a mark's left and right ticks.
const MARK_GAP = 5;
const CAP_SHADOW = '0 1px 2px rgba(0,0,0,0.6)';
const CAP_ROOM = 6;

installStaticStyle(
  'volume-slider',
  `.kv-vslider { display: flex; flex-direction: column; align-items: center; }
@supports (overflow-clip-margin: 3px) { .kv-vslider { contain: paint; overflow-clip-margin: 3px; } }
.kv-vslider-caption { font-size: var(--caption-px, 9.5px); line-height: 1.15; font-weight: 600; white-space: pre; text-align: center; letter-spacing: -0.02em; }
.kv-vslider-track { position: relative; display: flex; justify-content: center; }
.kv-vslider-fill { position: absolute; top: 0; left: calc(50% - ${RAIL_W / 2}px); width: ${RAIL_W}px; border-radius: 8px; z-index: 1; pointer-events: none; }
.kv-vslider-centre { position: absolute; height: 2px; width: 12px; left: calc(50% - 6px); z-index: 1; pointer-events: none; }
.kv-vslider-caps { position: absolute; left: calc(50% - ${THUMB_W / 2 + CAP_ROOM}px); width: ${THUMB_W + 2 * CAP_ROOM}px; z-index: 2; pointer-events: none; contain: strict; }
.kv-vslider-caps-back { height: 100%; padding: ${CAP_ROOM}px; box-sizing: border-box; background: ${FAINT}; }
.kv-vslider-cap { border-radius: 3px; background: linear-gradient(rgba(244,246,247,0.99), rgba(185,193,198,0.99)); box-shadow: ${CAP_SHADOW}; }
.kv-vslider-track:has(.kv-slider-input:focus-visible) > .kv-vslider-caps .kv-vslider-cap { box-shadow: ${THUMB_FOCUS_RING}, ${CAP_SHADOW}; }
.kv-vslider-rail { width: ${RAIL_W}px; border-radius: 12px; background: rgba(0,0,0,0.45); }
.kv-vslider-hit { position: absolute; left: 50%; width: ${THUMB_W}px; margin-left: ${-THUMB_W / 2}px; z-index: 2; }
.kv-vslider-value { min-width: 100%; background: ${FAINT}; font-family: ${MONO_FONT}; font-size: 11px; line-height: 1.15; white-space: pre-line; text-align: center; }`,
);

/** The fill between two positions of the track (0 at the bottom), over a faint rest. */
function fillGradient(from: number, to: number, color: string): string {
  const a = `${(from * 100).toFixed(3)}%`;
  const b = `${(to * 100).toFixed(3)}%`;
  return `linear-gradient(to top, ${FAINT} ${a}, ${color} ${a}, ${color} ${b}, ${FAINT} ${b})`;
}

// Ticks longer than the others by half a pixel mark the labelled values.
const MAJOR_LEN = 5.5;
const MINOR_LEN = 5;
const TICKS_W = 2 * (MARK_GAP + MAJOR_LEN);

/** One mark's two ticks as a background layer of the scale's box: a 1 px band with the rail's gap left clear. */
function tickLayer(m: ScaleMark, height: number): string {
  const len = m.major ? MAJOR_LEN : MINOR_LEN;
  const ink = `linear-gradient(to right, ${MARK_INK} ${len}px, transparent ${len}px calc(100% - ${len}px), ${MARK_INK} calc(100% - ${len}px))`;
  return `${ink} ${MAJOR_LEN - len}px ${m.pos * height}px / ${2 * (MARK_GAP + len)}px 1px no-repeat`;
}

// The whole scale is one box whose background draws every tick, and a box per label: the page
// has about forty sliders, and a positioned box per mark made the marks most of the page's
// boxes, each walked again by every paint of a frame in which a slider moved. Memoised, so a
// new value does not render them again.
const Marks = memo(function Marks({ marks, side, height, labelPx }: { marks: readonly ScaleMark[]; side: LabelSide; height: number; labelPx: number }) {
  const labelRoom = TICKS_W / 2 + 2 * MARK_GAP + 2;
  return (
    <div
      aria-hidden
      data-slider-marks=""
      style={{
        position: 'absolute',
        left: `calc(50% - ${TICKS_W / 2}px)`,
        top: 0,
        height: height + 1,
        width: TICKS_W,
        pointerEvents: 'none',
        background: marks.map((m) => tickLayer(m, height)).join(', '),
      }}
    >
      {marks.flatMap((m, i) =>
        m.label
          ? (['left', 'right'] as const)
              .filter((s) => side === 'both' || side === s)
              .map((s) => (
                <div
                  key={`${i}${s}`}
                  style={{
                    position: 'absolute',
                    top: m.pos * height - (labelPx + 1) / 2,
                    fontFamily: MONO_FONT,
                    fontSize: labelPx,
                    lineHeight: `${labelPx + 1}px`,
                    whiteSpace: 'nowrap',
                    ...(s === 'left' ? { right: labelRoom } : { left: labelRoom }),
                  }}
                >
                  {m.label}
                </div>
              ))
          : [],
      )}
    </div>
  );
});

/** What the slider's elements show of its value. */
function valueLook(p: ParamView, height: number, color: string, unitInline: boolean | undefined) {
  const [line, unit] = p.text.split('\n');
  const shownText = unit !== undefined && unitInline ? `${line} ${unit}` : p.text;
  const sliderValue = clamp01(p.value);
  return {
    shownText,
    fill: fillGradient(p.bipolar ? Math.min(sliderValue, 0.5) : 0, p.bipolar ? Math.max(sliderValue, 0.5) : sliderValue, color),
    centre: Math.abs(p.value - 0.5) < 0.0001 ? color : 'rgba(255,255,255,0.35)',
    capTop: (1 - sliderValue) * height,
  };
}

/**
 * The vertical slider of a host parameter. A new value is written straight into the elements
 * that show it (fill, cap, input and value text), without a render: the host pushes values at
 * 50 Hz, and rendering the slider for each showed in every frame. A render (a new schema, size
 * or scale, the typed entry) shows the value the store holds then, and writes it again after.
 */
export function VolumeSlider({ index, height, caption, minWidth, color = '#4fc3f7', marks = DEFAULT_MARKS, labelSide = 'none', unitInline }: VolumeSliderProps) {
  const uiScale = useLayoutStore((s) => s.uiScale);
  const fontScale = useLayoutStore((s) => s.fontScale);
  useParamSlice(index, (s) => s.metas[index]);
  const p = paramViewOf(index);
  const name = useParamName(index, p.meta?.name);
  const now = () => paramViewOf(index);
  const writer = useGestureWriter(index);
  const clicks = useMemo(() => createDoubleClickDetector(), []);
  const root = useRef<HTMLDivElement>(null);
  const press = useRef<{ x: number; y: number; reset: boolean } | null>(null);
  const capDrag = useRef<{ y: number; start: number } | null>(null);
  // An arrow, Page or Home/End key is a step of its own: it goes out at once, so a second key
  // within the same frame starts from it (a drag sends at most once per frame).
  const keyStep = useRef(false);
  const [entryAnchor, setEntryAnchor] = useState<HTMLElement | null>(null);
  const d = displayMetaOf(index);
  const disabled = !p.meta;
  const n = d?.quantizeSteps ?? 0;
  const span = p.meta ? p.meta.max - p.meta.min : 1;
  const gridStep = n > 1 ? 1 / (n - 1) : d?.step && span > 0 ? d.step / span : 0.001;

  useWheel(root, (e) => {
    if (disabled) return;
    const dir = wheelDirection(e.deltaY);
    if (!dir) return;
    e.preventDefault();
    const q = now();
    writeAlone(index, clamp01(q.value + dir * q.wheelStep(isFine(e))));
  });

  const openEntry = () => {
    if (p.entry && root.current) setEntryAnchor(root.current);
  };
  /** A press inside the drawn cap: it grabs the cap where it is instead of moving it to the pointer. */
  const onCap = (e: PointerEvent<HTMLDivElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    const k = screenScale(e.currentTarget, r);
    const capCentre = r.top + (1 - clamp01(now().value)) * height * k;
    return Math.abs(e.clientY - capCentre) <= (k * thumbH) / 2 && Math.abs(e.clientX - (r.left + r.width / 2)) <= (k * THUMB_W) / 2;
  };
  // Ctrl or Meta takes the press away from the slider: it can only reset. A press on the cap is
  // taken too: it drags from the value it has.
  const onPointerDownCapture = (e: PointerEvent<HTMLDivElement>) => {
    const reset = e.ctrlKey || e.metaKey;
    keyStep.current = false;
    press.current = { x: e.clientX, y: e.clientY, reset };
    const grab = !reset && !disabled && e.button === 0 && onCap(e);
    if (reset || grab) {
      e.stopPropagation();
      e.preventDefault();
    }
    if (grab) {
      e.currentTarget.setPointerCapture(e.pointerId);
      capDrag.current = { y: e.clientY, start: now().value };
    }
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const drag = capDrag.current;
    if (!drag || height <= 0) return;
    const v = clamp01(Math.round(clamp01(drag.start - (e.clientY - drag.y) / height) / gridStep) * gridStep);
    if (v === now().value) return;
    writer.begin();
    writer.write(v);
  };
  const endCapDrag = () => {
    if (!capDrag.current) return;
    capDrag.current = null;
    writer.end(false);
  };
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    endCapDrag();
    const pr = press.current;
    press.current = null;
    if (!pr || disabled) return;
    const near = Math.hypot(e.clientX - pr.x, e.clientY - pr.y) <= DEAD_ZONE_PX;
    if (pr.reset) {
      if (near) writeAlone(index, now().resetValue);
      clicks.reset();
    } else if (near && clicks.click(e.clientX, e.clientY)) {
      openEntry();
    }
  };

  const width = sliderWidth(uiScale, minWidth);
  const thumbH = sliderThumbHeight(uiScale);
  const look = valueLook(p, height, color, unitInline);
  const roomCh = charsIn(width, 11);

  const fill = useRef<HTMLDivElement>(null);
  const centreMark = useRef<HTMLDivElement>(null);
  const cap = useRef<HTMLDivElement>(null);
  const valueBox = useRef<HTMLSpanElement>(null);
  const writeValue = () => {
    const q = now();
    const l = valueLook(q, height, color, unitInline);
    if (fill.current) fill.current.style.background = l.fill;
    if (centreMark.current) centreMark.current.style.background = l.centre;
    if (cap.current) cap.current.style.marginTop = `${l.capTop}px`;
    const input = root.current?.querySelector<HTMLInputElement>('.kv-slider-input');
    if (input) {
      input.value = String(q.value);
      input.setAttribute('aria-valuenow', String(q.value));
      input.setAttribute('aria-valuetext', l.shownText.replace('\n', ' '));
    }
    if (valueBox.current) writeFixedText(valueBox.current, l.shownText, 1.15, roomCh);
  };
  useParamListener(index, writeValue);
  // A render compares with what it rendered last, not with what was written since.
  useLayoutEffect(writeValue);

  return (
    <ModuleControl id={paramModuleId(index)}>
      <div data-volume-slider={index} className="kv-vslider" style={{ minWidth: width }}>
        {caption !== undefined && (
          <div data-caption="" className="kv-vslider-caption">
            <HintPopover paramIdx={index}>{caption}</HintPopover>
          </div>
        )}
        <div
          ref={root}
          data-slider-track=""
          className="kv-vslider-track"
          onPointerDownCapture={onPointerDownCapture}
          onKeyDownCapture={(e) => {
            if (e.key !== 'Enter') keyStep.current = true;
            else if (p.entry) {
              e.preventDefault();
              openEntry();
            }
          }}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={endCapDrag}
          style={{ height, width, margin: `${thumbH / 2}px 0` }}
        >
          <Marks marks={marks} side={labelSide} height={height} labelPx={smallLabelPx(fontScale)} />
          {/* The fill and the thumb are drawn by boxes of constant size over the whole track:
              the fill as a gradient, the thumb as an in-flow box moved by its margin inside a
              faint full-height background. The browser keeps the bounds of what each piece of
              the page paints; a thumb and fill moved and resized with every value changed them
              and made it rebuild the layers of the whole page on every frame while a host
              pushed values. The slider's own hit area stays invisible and still, for the
              pointer. Both are inline styles: a class per value would add a style rule for
              every value an automation passes through. */}
          <div
            aria-hidden
            data-slider-fill=""
            className="kv-vslider-fill"
            ref={fill}
            style={{ height, background: look.fill }}
          />
          {p.bipolar && <div ref={centreMark} aria-hidden data-slider-centre="" className="kv-vslider-centre" style={{ top: height / 2 - 1, background: look.centre }} />}
          {/* Room for the cap's shadow at both ends: all it paints stays inside, so the box
              contains its own layout and paint and a moved cap lays out nothing else. The faint
              background is painted inside the box, with the cap: what the box paints then keeps
              its bounds wherever the cap is, where the cap alone moved them with every value. */}
          <div aria-hidden className="kv-vslider-caps" style={{ top: -thumbH / 2 - CAP_ROOM, height: height + thumbH + 2 * CAP_ROOM }}>
            <div className="kv-vslider-caps-back">
              <div
                ref={cap}
                data-slider-cap=""
                className="kv-vslider-cap"
                // Not quite opaque: the browser also keeps where each piece of the page is known
                // to be opaque, and a moving opaque cap changed that on every value.
                style={{ height: thumbH, marginTop: look.capTop, opacity: disabled ? 0.5 : 1 }}
              />
            </div>
          </div>
          <RangeSlider
            vertical
            className="kv-vslider-rail"
            style={{ height }}
            min={0}
            max={1}
            step={gridStep}
            value={p.value}
            current={() => now().value}
            disabled={disabled}
            label={caption?.replace('\n', ' ') ?? name ?? String(index)}
            valueText={look.shownText.replace('\n', ' ')}
            pageKeys={p.entry ? `${SLIDER_KEYS} Enter` : SLIDER_KEYS}
            onChange={(v) => {
              writer.begin();
              writer.write(v);
            }}
            onChangeCommitted={() => {
              writer.end(keyStep.current);
              keyStep.current = false;
            }}
          >
            {/* The pointer's target: the cap's width, over the whole track and half a cap past
                both ends. */}
            <span className="kv-vslider-hit" style={{ top: -thumbH / 2, bottom: -thumbH / 2 }} />
          </RangeSlider>
        </div>
        <div data-value-text="" className="kv-vslider-value" onClick={openEntry} style={{ cursor: p.entry ? 'text' : 'default' }}>
          <FixedText ref={valueBox} text={look.shownText} lineEm={1.15} roomCh={roomCh} />
        </div>
        {p.entry && entryAnchor && <EntryForParam index={index} entry={p.entry} anchorEl={entryAnchor} onClose={() => setEntryAnchor(null)} />}
      </div>
    </ModuleControl>
  );
}

// The value controls of the Performance views: step boxes, sliders with a readout, option lists
// and read-only boxes. Each reports (value, final); the caller holds and throttles.
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { useMemo, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from 'react';
import { createDoubleClickDetector } from '../../controls/doubleClick';
import { HorizontalSlider } from '../../controls/HorizontalSlider';
import { useWheel } from '../../controls/useWheel';
import { ValueEntryPopover } from '../../controls/ValueEntryPopover';
import { installStaticStyle } from '../../controls/staticStyle';
import { parseStepText } from '../../performance/stepText';
import { isFine, wheelDirection } from '../../controls/wheelStep';
import { lerpScale, useLayoutStore } from '../../theme/layoutStore';
import { COLORS, MONO_FONT } from '../../theme/theme';

export const ERROR_COLOR = '#f57c00';
const STEP_BOX_KEYS = 'ArrowUp ArrowDown PageUp PageDown Home End Enter';
export const STEP_BOX_DRAG_PX = 4;

/** Box height, font size and the width factor (font / 12) at the current font scale. */
export function perfSizes(fontScale: number) {
  const fontPx = lerpScale(12, 13, fontScale);
  return { fontPx, boxH: lerpScale(26, 29, fontScale), k: fontPx / 12 };
}
export const usePerfSizes = () => perfSizes(useLayoutStore((s) => s.fontScale));

const clampInt = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.round(v)));

// Eight rows of five step boxes, two sliders and, with the hardware columns, three lists: each
// host push draws them again, so they draw with static classes and inline sizes rather than the
// component library's style processing.
installStaticStyle(
  'perf-controls',
  `.kv-perf-tip { display: flex; min-width: 0; width: 100%; }
.kv-perf-box { box-sizing: border-box; width: 100%; min-width: 0; display: flex; align-items: center; justify-content: center; padding-left: 3px; padding-right: 3px; border-radius: 4px; border: 1px solid rgba(0,0,0,0.35); background: rgba(255,255,255,0.82); color: ${COLORS.ink}; font-family: ${MONO_FONT}; white-space: nowrap; overflow: hidden; }
.kv-perf-box:focus-visible { outline: 2px solid ${COLORS.accent}; outline-offset: 1px; }
.kv-perf-step { touch-action: none; }
.kv-perf-step-error { color: ${ERROR_COLOR}; border-color: ${ERROR_COLOR}; font-weight: 700; }
.kv-perf-option { font-weight: 400; line-height: normal; }
.kv-perf-option > span { overflow: hidden; text-overflow: ellipsis; }
.kv-perf-static { opacity: 0.55; background: rgba(255,255,255,0.5); }
.kv-perf-readout { flex-shrink: 0; padding-left: 0; padding-right: 0; }
.kv-perf-slider { display: flex; align-items: center; width: 100%; min-width: 0; }
.kv-perf-slider-hit { position: relative; flex: 1; min-width: 0; display: flex; align-items: center; padding-left: 7px; padding-right: 7px; }
.kv-perf-slider-track { position: relative; width: 100%; height: 100%; display: flex; align-items: center; }
.kv-perf-slider-fill { position: absolute; height: 4px; border-radius: 8px; z-index: 1; pointer-events: none; }`,
);

/**
 * A tooltip that also works around disabled content. Without a title (undefined) there is none;
 * a null title keeps an empty one in place for a tooltip that comes and goes, so the control is
 * not drawn anew, and does not lose the focus, when it comes.
 */
function Tip({ title, children }: { title?: string | null; children: ReactNode }) {
  if (title === undefined) return <>{children}</>;
  return (
    <Tooltip title={title} disableInteractive>
      <span className="kv-perf-tip">{children}</span>
    </Tooltip>
  );
}

export interface StepValueBoxProps {
  value: number;
  min: number;
  max: number;
  format?: (v: number) => string;
  onChange: (v: number, final: boolean) => void;
  resetValue?: number;
  /** Pointer travel per step; upward is larger. */
  dragPx?: number;
  label: string;
  error?: boolean;
  /** Null: no tooltip now, but one may come (see Tip). */
  tooltip?: string | null;
  /** Drawn after the value text (a warning sign). */
  suffix?: string;
  disabled?: boolean;
  /** The step of Page Up and Page Down; a tenth of the range when not given. */
  pageStep?: number;
  /** Reads a typed text as a value (null: invalid); without it, the shown texts and numbers. */
  parse?: (text: string) => number | null;
  /** The hint topic that the hint key opens. */
  hint?: string;
}

/**
 * An integer box: drag vertically, wheel, the arrows, Home, End, Page Up and Down with keyboard
 * focus, Enter for a typed value, double-click to reset.
 */
export function StepValueBox(props: StepValueBoxProps) {
  const { value, min, max, format = String, label, error, tooltip, suffix, disabled } = props;
  const { boxH, fontPx } = usePerfSizes();
  const clicks = useMemo(() => createDoubleClickDetector(), []);
  const drag = useRef<{ id: number; y: number; start: number; last: number; moved: boolean } | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const [entryAnchor, setEntryAnchor] = useState<HTMLElement | null>(null);
  const latest = useRef(props);
  latest.current = props;

  const setTo = (v: number) => {
    const p = latest.current;
    const next = clampInt(v, p.min, p.max);
    if (next !== p.value) p.onChange(next, true);
  };
  const stepBy = (delta: number) => setTo(latest.current.value + delta);
  useWheel(root, (e) => {
    if (latest.current.disabled) return;
    const dir = wheelDirection(e.deltaY);
    if (!dir) return;
    e.preventDefault();
    stepBy(dir);
  });

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (disabled || e.button !== 0) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { id: e.pointerId, y: e.clientY, start: value, last: value, moved: false };
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    const steps = Math.trunc((d.y - e.clientY) / (latest.current.dragPx ?? STEP_BOX_DRAG_PX));
    const next = clampInt(d.start + steps, latest.current.min, latest.current.max);
    if (next === d.last) return;
    d.last = next;
    d.moved = true;
    latest.current.onChange(next, false);
  };
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    drag.current = null;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    if (d.moved) {
      clicks.reset();
      latest.current.onChange(d.last, true);
      return;
    }
    const reset = latest.current.resetValue;
    if (clicks.click(e.clientX, e.clientY) && reset !== undefined && reset !== latest.current.value) latest.current.onChange(reset, true);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (disabled) return;
    const page = props.pageStep ?? Math.max(1, Math.ceil((max - min) / 10));
    switch (e.key) {
      case 'ArrowUp':
      case 'ArrowDown':
        stepBy(e.key === 'ArrowUp' ? 1 : -1);
        break;
      case 'PageUp':
      case 'PageDown':
        stepBy(e.key === 'PageUp' ? page : -page);
        break;
      case 'Home':
        setTo(min);
        break;
      case 'End':
        setTo(max);
        break;
      case 'Enter':
        setEntryAnchor(root.current);
        break;
      default:
        return;
    }
    e.preventDefault();
  };

  const text = format(value);
  return (
    <>
    <Tip title={tooltip}>
      <div
        ref={root}
        role="spinbutton"
        tabIndex={disabled ? -1 : 0}
        aria-label={label}
        aria-valuenow={value}
        aria-valuemin={min}
        aria-valuemax={max}
        aria-valuetext={text}
        aria-disabled={disabled || undefined}
        aria-invalid={error || undefined}
        data-page-keys={disabled ? undefined : STEP_BOX_KEYS}
        data-step-box=""
        data-hint-topic={props.hint}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        onKeyDown={onKeyDown}
        className={error ? 'kv-perf-box kv-perf-step kv-perf-step-error' : 'kv-perf-box kv-perf-step'}
        style={{ height: boxH, fontSize: fontPx, cursor: disabled ? 'default' : 'ns-resize', opacity: disabled ? 0.45 : 1 }}
      >
        {text}
        {suffix}
      </div>
    </Tip>
      <ValueEntryPopover
        anchorEl={entryAnchor}
        initialText={text}
        rangeCaption={`${format(min)}..${format(max)}`}
        onCommit={(typed) => {
          const p = latest.current;
          const v = (p.parse ?? ((t: string) => parseStepText(t, p.min, p.max, p.format ?? String)))(typed);
          if (v === null) return false;
          setTo(v);
          return true;
        }}
        onClose={() => setEntryAnchor(null)}
      />
    </>
  );
}

export interface PerformanceSliderProps {
  value: number;
  min: number;
  max: number;
  resetValue: number;
  onChange: (v: number, final: boolean) => void;
  format?: (v: number) => string;
  bipolar?: boolean;
  /** Readout width at font 12 px. */
  readoutW?: number;
  label: string;
  color?: string;
  /** The hint topic that the hint key opens. */
  hint?: string;
}

const RAIL = { opacity: 1, background: 'rgba(0,0,0,0.45)' };

/** A horizontal integer slider with its readout; a bipolar one fills from its centre. */
export function PerformanceSlider(props: PerformanceSliderProps) {
  const { value, min, max, format = String, bipolar, readoutW = 30, label, color = COLORS.accent } = props;
  const { boxH, fontPx, k } = usePerfSizes();
  const root = useRef<HTMLDivElement>(null);
  const dragging = useRef(false);
  const press = useRef<{ x: number; y: number } | null>(null);
  const resetOnCommit = useRef(false);
  const clicks = useMemo(() => createDoubleClickDetector(), []);
  const latest = useRef(props);
  latest.current = props;

  useWheel(root, (e) => {
    const dir = wheelDirection(e.deltaY);
    if (!dir) return;
    e.preventDefault();
    const p = latest.current;
    const step = isFine(e) ? 1 : Math.max(1, Math.round((p.max - p.min) / 50));
    const next = clampInt(p.value + dir * step, p.min, p.max);
    if (next !== p.value) p.onChange(next, true);
  });

  const pos = (v: number) => ((v - min) / (max - min)) * 100;
  const centre = pos((min + max) / 2);
  return (
    <div data-perf-slider="" data-hint-topic={props.hint} className="kv-perf-slider" style={{ gap: `${Math.round(4 * k)}px`, height: boxH }}>
      <div
        ref={root}
        className="kv-perf-slider-hit"
        onPointerDownCapture={(e) => {
          dragging.current = true;
          press.current = { x: e.clientX, y: e.clientY };
        }}
        onPointerUp={(e) => {
          // The slider commits after this handler runs; a double-click turns that commit into the reset.
          const pr = press.current;
          press.current = null;
          if (pr && Math.hypot(e.clientX - pr.x, e.clientY - pr.y) <= 3 && clicks.click(e.clientX, e.clientY)) resetOnCommit.current = true;
        }}
        style={{ height: boxH }}
      >
        <div className="kv-perf-slider-track">
          {bipolar && (
            <div
              aria-hidden
              data-slider-fill=""
              className="kv-perf-slider-fill"
              style={{ background: color, left: `${Math.min(centre, pos(value))}%`, width: `${Math.abs(pos(value) - centre)}%` }}
            />
          )}
          <HorizontalSlider
            color={color}
            track={!bipolar}
            rootStyle={{ padding: 0 }}
            railStyle={RAIL}
            thumbStyle={{ width: 12, height: Math.round(boxH * 0.6), borderRadius: '3px', background: 'linear-gradient(#f4f6f7, #b9c1c6)', zIndex: 2 }}
            min={min}
            max={max}
            step={1}
            value={value}
            label={label}
            valueText={format(value)}
            onChange={(v) => {
              // Keys change the value through the committed call alone: one final request.
              if (dragging.current) latest.current.onChange(v, false);
            }}
            onChangeCommitted={(v) => {
              dragging.current = false;
              const reset = resetOnCommit.current;
              resetOnCommit.current = false;
              latest.current.onChange(reset ? latest.current.resetValue : v, true);
            }}
            pageKeys="ArrowUp ArrowDown ArrowLeft ArrowRight Home End PageUp PageDown"
          />
        </div>
      </div>
      <div data-slider-readout="" className="kv-perf-box kv-perf-readout" style={{ height: boxH, fontSize: fontPx, width: Math.round(readoutW * k) }}>
        {format(value)}
      </div>
    </div>
  );
}

export interface OptionItem {
  value: number;
  label: string;
  disabled?: boolean;
}

export interface OptionBoxProps {
  value: number;
  options: readonly OptionItem[];
  onChange: (v: number) => void;
  label: string;
  tooltip?: string;
  disabled?: boolean;
  /** Dimmed and inert, but still showing its tooltip. */
  dimmed?: boolean;
  /** The hint topic that the hint key opens. */
  hint?: string;
}

/** Shows the current choice; a click, Enter or Space opens the list. */
export function OptionBox({ value, options, onChange, label, tooltip, disabled, dimmed, hint }: OptionBoxProps) {
  const { boxH, fontPx } = usePerfSizes();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const current = options.find((o) => o.value === value);
  const inert = disabled || dimmed;
  return (
    <>
      <Tip title={tooltip}>
        <button
          type="button"
          aria-label={label}
          aria-haspopup="listbox"
          aria-expanded={!!anchor}
          aria-disabled={inert || undefined}
          data-page-keys="Enter Space"
          data-option-box=""
          data-hint-topic={hint}
          tabIndex={inert ? -1 : 0}
          onClick={(e) => {
            if (!inert) setAnchor(e.currentTarget);
          }}
          className="kv-perf-box kv-perf-option"
          style={{ height: boxH, fontSize: fontPx, cursor: inert ? 'default' : 'pointer', opacity: dimmed ? 0.45 : disabled ? 0.6 : 1 }}
        >
          <span>{current?.label ?? String(value)}</span>
        </button>
      </Tip>
      <Menu anchorEl={anchor} open={!!anchor} onClose={() => setAnchor(null)} slotProps={{ list: { dense: true, role: 'listbox', 'aria-label': label } as object }}>
        {options.map((o) => (
          <MenuItem
            key={o.value}
            role="option"
            selected={o.value === value}
            disabled={o.disabled}
            onClick={() => {
              setAnchor(null);
              if (o.value !== value) onChange(o.value);
            }}
            sx={{ fontFamily: MONO_FONT, fontSize: fontPx }}
          >
            {o.label}
          </MenuItem>
        ))}
      </Menu>
    </>
  );
}

/** A value that cannot be edited here, with the reason as tooltip. */
export function StaticValueBox({ text, tooltip, label }: { text: string; tooltip: string; label: string }) {
  const { boxH, fontPx } = usePerfSizes();
  return (
    <Tip title={tooltip}>
      <div aria-label={label} data-static-box="" className="kv-perf-box kv-perf-static" style={{ height: boxH, fontSize: fontPx }}>
        {text}
      </div>
    </Tip>
  );
}

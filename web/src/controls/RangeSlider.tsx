import { useCallback, useEffect, useRef, type CSSProperties, type HTMLAttributes, type KeyboardEvent, type PointerEvent as ReactPointerEvent, type ReactNode, type Ref } from 'react';
import { installStaticStyle } from './staticStyle';

// The input is unseen and of fixed size; contained, a new value lays out its thumb alone, where
// it made the browser lay out the whole page.
installStaticStyle(
  'range-slider',
  `.kv-slider { position: relative; display: inline-block; box-sizing: content-box; cursor: pointer; touch-action: none; -webkit-tap-highlight-color: transparent; }
.kv-slider[data-disabled] { pointer-events: none; cursor: default; }
.kv-slider-input { position: absolute; inset: 0; width: 100%; height: 100%; margin: -1px; padding: 0; border: 0; overflow: hidden; white-space: nowrap; clip: rect(0 0 0 0); clip-path: inset(50%); contain: strict; }`,
);

type RootAttributes = Omit<HTMLAttributes<HTMLSpanElement>, 'onChange' | 'onDoubleClick' | 'onPointerDown' | 'className' | 'style' | 'children'>;

export interface RangeSliderProps extends RootAttributes {
  value: number;
  min: number;
  max: number;
  step: number;
  vertical?: boolean;
  disabled?: boolean;
  /** The accessible name. */
  label: string;
  /** The accessible value text; the number itself when not given. */
  valueText?: string;
  /**
   * The value now, for a caller that writes new values straight into the slider between its
   * renders: the keys and the pointer step from it instead of the value of the last render.
   */
  current?(): number;
  /** The keys the slider keeps from the host while it has the focus. */
  pageKeys: string;
  /** Every change of a press, a drag or a key. */
  onChange(v: number): void;
  /** The end of a press or drag, and after every key step. */
  onChangeCommitted(v: number): void;
  onDoubleClick?(): void;
  className?: string;
  style?: CSSProperties;
  /** What the slider draws (rail, fill, thumb); the pointer and the keys are its own. */
  children?: ReactNode;
  ref?: Ref<HTMLSpanElement>;
}

/** The step of Page Up and Down and of the arrows with Shift, in the value's own units. */
const SHIFT_STEP = 10;

function decimals(n: number): number {
  if (n !== 0 && Math.abs(n) < 1) {
    const [mantissa, exponent] = n.toExponential().split('e-');
    return (mantissa.split('.')[1]?.length ?? 0) + Number(exponent ?? 0);
  }
  return n.toString().split('.')[1]?.length ?? 0;
}

const clamp = (v: number, min: number, max: number) => Math.min(max, Math.max(min, v));

/** The value on the step grid from min, without the float noise of the sum. */
export function roundToStep(v: number, step: number, min: number): number {
  return Number((Math.round((v - min) / step) * step + min).toFixed(Math.max(decimals(step), decimals(min))));
}

/** The value a key gives, or null for a key the slider does not use. */
export function keyedValue(key: string, shift: boolean, value: number, step: number, min: number, max: number): number | null {
  const by = (size: number, dir: number) => clamp(Number((value + dir * size).toFixed(Math.max(decimals(value), decimals(size)))), min, max);
  const size = shift ? SHIFT_STEP : step;
  switch (key) {
    case 'ArrowUp':
    case 'ArrowRight':
      return by(size, 1);
    case 'ArrowDown':
    case 'ArrowLeft':
      return by(size, -1);
    case 'PageUp':
      return by(SHIFT_STEP, 1);
    case 'PageDown':
      return by(SHIFT_STEP, -1);
    case 'Home':
      return min;
    case 'End':
      return max;
    default:
      return null;
  }
}

/**
 * A slider of plain elements with static classes: a press sets the value at the pointer and
 * drags it, and a range input (hidden, for the focus, the keys and assistive technology) steps it.
 */
export function RangeSlider(props: RangeSliderProps) {
  const { value, min, max, step, vertical, disabled, label, valueText, pageKeys, className, style, children, onDoubleClick, onChange: _, onChangeCommitted: __, current: ___, ref, ...rootAttributes } = props;
  const root = useRef<HTMLSpanElement | null>(null);
  // The root is also the caller's (a tooltip's) element.
  const setRoot = useCallback(
    (el: HTMLSpanElement | null) => {
      root.current = el;
      if (typeof ref === 'function') ref(el);
      else if (ref) ref.current = el;
    },
    [ref],
  );
  const input = useRef<HTMLInputElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const valueNow = () => latest.current.current?.() ?? latest.current.value;
  // The open drag: its pointer, the last value it sent, and how to stop listening.
  const drag = useRef<{ pointer: number; last: number | null; stop(): void } | null>(null);
  const focusFrame = useRef(0);

  useEffect(
    () => () => {
      drag.current?.stop();
      cancelAnimationFrame(focusFrame.current);
    },
    [],
  );
  useEffect(() => {
    if (!disabled) return;
    drag.current?.stop();
    if (input.current && document.activeElement === input.current) input.current.blur();
  }, [disabled]);

  const valueAt = (e: { clientX: number; clientY: number }) => {
    const r = root.current!.getBoundingClientRect();
    const share = vertical ? (r.bottom - e.clientY) / r.height : (e.clientX - r.left) / r.width;
    const p = latest.current;
    return clamp(roundToStep(p.min + share * (p.max - p.min), p.step, p.min), p.min, p.max);
  };
  const change = (v: number) => {
    if (drag.current) drag.current.last = v;
    if (v !== valueNow()) latest.current.onChange(v);
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLSpanElement>) => {
    if (disabled || e.defaultPrevented || e.button !== 0 || !root.current) return;
    drag.current?.stop();
    const el = root.current;
    const pointer = e.pointerId;
    const onMove = (m: PointerEvent) => {
      if (m.pointerId !== pointer) return;
      // Another element took the release.
      if (m.buttons === 0) return onUp(m);
      change(valueAt(m));
    };
    const onUp = (u: PointerEvent) => {
      if (u.pointerId !== pointer || !drag.current) return;
      const v = drag.current.last ?? valueAt(u);
      drag.current.stop();
      latest.current.onChangeCommitted(v);
    };
    const stop = () => {
      document.removeEventListener('pointermove', onMove);
      document.removeEventListener('pointerup', onUp);
      if (el.hasPointerCapture(pointer)) el.releasePointerCapture(pointer);
      drag.current = null;
    };
    drag.current = { pointer, last: null, stop };
    // A press on the focused slider keeps its focus; otherwise the focus comes after the
    // press's own default (which would take it away), and without a focus ring.
    if (document.activeElement === input.current) e.preventDefault();
    else {
      cancelAnimationFrame(focusFrame.current);
      focusFrame.current = requestAnimationFrame(() => input.current?.focus({ preventScroll: true, focusVisible: false } as FocusOptions));
    }
    change(valueAt(e));
    try {
      el.setPointerCapture(pointer);
    } catch {
      // A pointer already released: the document listeners still end the drag.
    }
    document.addEventListener('pointermove', onMove, { passive: true });
    document.addEventListener('pointerup', onUp);
  };

  const step1 = (v: number) => {
    const next = clamp(v, min, max);
    if (next !== valueNow()) latest.current.onChange(next);
    latest.current.onChangeCommitted(next);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    const next = keyedValue(e.key, e.shiftKey, valueNow(), step, min, max);
    if (next === null) return;
    e.preventDefault();
    step1(next);
  };

  return (
    <span {...rootAttributes} ref={setRoot} className={className ? `kv-slider ${className}` : 'kv-slider'} style={style} data-disabled={disabled || undefined} onPointerDown={onPointerDown} onDoubleClick={onDoubleClick}>
      {children}
      <input
        ref={input}
        className="kv-slider-input"
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        disabled={disabled}
        aria-label={label}
        aria-valuenow={value}
        aria-valuetext={valueText}
        aria-orientation={vertical ? 'vertical' : 'horizontal'}
        data-page-keys={pageKeys}
        onKeyDown={onKeyDown}
        // Assistive technology sets the value through the input itself.
        onChange={(e) => step1(e.currentTarget.valueAsNumber)}
      />
    </span>
  );
}

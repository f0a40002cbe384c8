import { useId, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from 'react';
import { ModuleControl, type ModuleKind } from '../modules/moduleRegistry';
import { MONO_FONT } from '../theme/theme';
import { createDoubleClickDetector } from './doubleClick';
import { useGestureWriter, writeAlone } from './gestureWriter';
import { KnobDial } from './KnobDial';
import { charsIn, FixedText } from './FixedText';
import { installStaticStyle } from './staticStyle';
import { useWheel } from './useWheel';
import { EntryForParam, type TypedEntry } from './ValueEntryPopover';
import { clamp01, isFine, wheelDirection } from './wheelStep';

export const DRAG_FULL_RANGE_PX = 200;
export const FINE_FACTOR = 0.2;
export const DEAD_ZONE_PX = 3;

export interface KnobProps {
  paramIdx: number;
  moduleId: string;
  moduleKind?: ModuleKind;
  /** Diameter in px. */
  size: number;
  value: number;
  valueText: string;
  caption: ReactNode;
  captionFontPx?: number;
  bipolar?: boolean;
  disabled?: boolean;
  color?: string;
  resetValue: number;
  /** One wheel notch in normalised units. */
  wheelStep(fine: boolean): number;
  /** Without it the knob offers no typed entry. */
  entry?: TypedEntry;
  /** The accessible name; the caption when not given. */
  label?: string;
}

const PAGE_KEYS = 'ArrowUp ArrowDown ArrowLeft ArrowRight Home End Enter';

/** A colour that paints, though no eye can see it: it keeps a box's painted bounds constant. */
export const FAINT_PAINT = 'rgba(0,0,0,0.004)';

// The box of a control's value text spans its column and paints a background no eye can see:
// the browser keeps the bounds of what each piece of the page paints, and a text that grows or
// shrinks with its value changed them, which made it rebuild the layers of the whole page on
// about every other frame while a host pushed values. The root's paint containment: see
// paintContainment.ts. A caption that opens a hint is a button: as a block on the caption's own
// line its box is that line's, where an inline box, as tall as the font's glyphs, reached a
// pixel into the dial under it.
installStaticStyle(
  'knob',
  `.kv-knob { display: flex; flex-direction: column; align-items: center; }
@supports (overflow-clip-margin: 3px) { .kv-knob { contain: paint; overflow-clip-margin: 3px; } }
.kv-knob-caption { font-size: 9.5px; line-height: 1.15; font-weight: 600; white-space: pre-line; text-align: center; }
.kv-knob-caption > .kv-hint { display: inline-block; vertical-align: top; }
.kv-knob-dial { touch-action: none; border-radius: 50%; outline: none; }
.kv-knob-dial:focus-visible { box-shadow: 0 0 0 2px rgba(79,195,247,0.8); }
.kv-knob-value { min-width: 100%; background: ${FAINT_PAINT}; font-family: ${MONO_FONT}; font-size: 11px; line-height: 1.15; white-space: pre-line; text-align: center; }`,
);

/** A rotary control: drag, wheel, Ctrl-click reset, double-click or Enter for typed entry. */
export function Knob(props: KnobProps) {
  const { paramIdx, moduleId, moduleKind = 'param', size, value, valueText, caption, bipolar, disabled, color, entry } = props;
  const writer = useGestureWriter(paramIdx);
  const clicks = useMemo(() => createDoubleClickDetector(), []);
  const drag = useRef<{ id: number; x: number; y: number; start: number; moved: boolean } | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const captionId = useId();
  const [entryAnchor, setEntryAnchor] = useState<HTMLElement | null>(null);
  const latest = useRef(props);
  latest.current = props;

  const openEntry = () => {
    if (entry && root.current) setEntryAnchor(root.current);
  };
  const step = (direction: number, fine: boolean) => {
    const p = latest.current;
    writeAlone(p.paramIdx, clamp01(p.value + direction * p.wheelStep(fine)));
  };

  useWheel(root, (e) => {
    if (disabled) return;
    const dir = wheelDirection(e.deltaY);
    if (!dir) return;
    e.preventDefault();
    step(dir, isFine(e));
  });

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (disabled || e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { id: e.pointerId, x: e.clientX, y: e.clientY, start: value, moved: false };
    writer.begin();
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    const travel = d.y - e.clientY;
    if (!d.moved && Math.abs(travel) < DEAD_ZONE_PX) return;
    d.moved = true;
    const factor = isFine(e) ? FINE_FACTOR : 1;
    writer.write(clamp01(d.start + (travel / DRAG_FULL_RANGE_PX) * factor));
  };
  const onPointerEnd = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    drag.current = null;
    if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    writer.end();
    if (d.moved || e.type === 'pointercancel') return;
    if (e.ctrlKey || e.metaKey) {
      writeAlone(paramIdx, latest.current.resetValue);
      clicks.reset();
    } else if (clicks.click(e.clientX, e.clientY)) {
      openEntry();
    }
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (disabled) return;
    const fine = e.shiftKey;
    switch (e.key) {
      case 'ArrowUp':
      case 'ArrowRight':
        step(1, fine);
        break;
      case 'ArrowDown':
      case 'ArrowLeft':
        step(-1, fine);
        break;
      case 'Home':
        writeAlone(paramIdx, 0);
        break;
      case 'End':
        writeAlone(paramIdx, 1);
        break;
      case 'Enter':
        openEntry();
        break;
      default:
        return;
    }
    e.preventDefault();
  };

  return (
    <ModuleControl id={moduleId} kind={moduleKind}>
      <div data-knob={paramIdx} className="kv-knob" style={{ minWidth: size }}>
        <div data-caption="" id={captionId} className="kv-knob-caption" style={props.captionFontPx === undefined ? undefined : { fontSize: props.captionFontPx }}>
          {caption}
        </div>
        <div
          ref={root}
          role="slider"
          // A screen reader names the knob by the caption it shows, unless given a name.
          aria-labelledby={props.label ? undefined : captionId}
          aria-label={props.label}
          tabIndex={disabled ? -1 : 0}
          aria-disabled={disabled || undefined}
          aria-valuemin={0}
          aria-valuemax={1}
          aria-valuenow={Number(value.toFixed(4))}
          aria-valuetext={valueText.replace('\n', ' ')}
          data-page-keys={disabled ? undefined : PAGE_KEYS}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerEnd}
          onPointerCancel={onPointerEnd}
          onKeyDown={onKeyDown}
          className="kv-knob-dial"
          style={{ width: size, height: size, cursor: disabled ? 'default' : 'ns-resize' }}
        >
          <KnobDial size={size} value={value} bipolar={bipolar} disabled={disabled} color={color} />
        </div>
        <div data-value-text="" className="kv-knob-value">
          <FixedText text={valueText} lineEm={1.15} roomCh={charsIn(size, 11)} />
        </div>
        {entry && entryAnchor && <EntryForParam index={paramIdx} entry={entry} anchorEl={entryAnchor} onClose={() => setEntryAnchor(null)} />}
      </div>
    </ModuleControl>
  );
}

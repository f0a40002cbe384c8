import { memo, useRef, type MouseEvent, type PointerEvent, type ReactNode } from 'react';
import { ModuleControl } from '../modules/moduleRegistry';
import { paramModuleId } from '../modules/moduleIds';
import { useParamSlice, writeWithGesture } from '../params/paramStore';
import { lerpScale, useLayoutStore } from '../theme/layoutStore';
import { COLORS } from '../theme/theme';
import { HintPopover } from '../views/HintPopover';
import { DEAD_ZONE_PX } from './Knob';
import { useSharedTooltips } from './SharedTooltip';
import { installStaticStyle } from './staticStyle';
import { useWheel } from './useWheel';
import { wheelDirection } from './wheelStep';
import { useParamName } from '../texts/paramNames';

export interface ToggleColumnProps {
  index: number;
  /** Button labels top to bottom; one label makes an on/off switch. */
  labels: readonly string[];
  /** The value index of each visual position (detune shows value 6, "+3", at the top). */
  valueOrder?: readonly number[];
  /** A parameter that always holds the inverse (1 - value), written in the same step. */
  linkedInverse?: number;
  /** A caption; a line break in it makes two lines. */
  caption?: string;
  buttonWidth?: number;
  /** Draws a label in place of its text (the text stays the button's name and tooltip). */
  renderLabel?: (label: string) => ReactNode;
  /** The buttons share the column's height instead of their own fixed height. */
  fill?: boolean;
}

// The buttons flip between two looks whenever a value arrives: static classes keep that from
// running the component library's style processing for each of the page's hundred buttons.
installStaticStyle(
  'toggle-column',
  `.kv-toggles { display: flex; flex-direction: column; align-items: center; gap: 2px; }
.kv-toggles-fill { height: 100%; min-height: 0; }
@supports (overflow-clip-margin: 3px) { .kv-toggles { contain: paint; overflow-clip-margin: 3px; } }
.kv-toggles-caption { font-size: var(--caption-px, 9.5px); line-height: 1.15; font-weight: 600; white-space: pre; text-align: center; letter-spacing: -0.02em; }
.kv-toggles-group { display: flex; flex-direction: column; gap: 1px; }
.kv-toggles-fill > .kv-toggles-group { flex: 1; min-height: 0; }
.kv-toggle { padding-left: 3px; padding-right: 3px; font-family: inherit; font-weight: 600; line-height: 1; white-space: nowrap; border: 1px solid rgba(0,0,0,0.35); border-radius: 3px; cursor: pointer; color: ${COLORS.ink}; background: rgba(255,255,255,0.55); }
.kv-toggle:hover { background: rgba(255,255,255,0.8); }
.kv-toggle[aria-pressed="true"] { color: ${COLORS.lightOnDark}; background: ${COLORS.darkFill}; }
.kv-toggle[aria-pressed="true"]:hover { background: ${COLORS.darkFillHover}; }
.kv-toggle:disabled { cursor: default; opacity: 0.5; }
.kv-toggle:focus-visible { outline: 2px solid ${COLORS.accent}; outline-offset: 1px; }
.kv-toggles-fill > .kv-toggles-group > .kv-toggle { flex: 1; min-height: 0; display: flex; align-items: center; justify-content: center; overflow: hidden; }`,
);

/** Writes the column's value and then its linked inverse, each as a gesture of its own. */
function writeToggle(index: number, v: number, linked?: number) {
  writeWithGesture(index, v);
  if (linked !== undefined) writeWithGesture(linked, 1 - v);
}

/** The selected value index of v among n choices. */
export const selectedIndex = (v: number, n: number) => Math.round(Math.min(1, Math.max(0, v)) * (n - 1));

/** Exclusive buttons stacked vertically for a list of a few choices, or one on/off switch. */
export const ToggleColumn = memo(function ToggleColumn({ index, labels, valueOrder, linkedInverse, caption, buttonWidth, renderLabel, fill }: ToggleColumnProps) {
  const meta = useParamSlice(index, (s) => s.metas[index]);
  const name = useParamName(index, meta?.name);
  const fontScale = useLayoutStore((s) => s.fontScale);
  const uiScale = useLayoutStore((s) => s.uiScale);
  const root = useRef<HTMLDivElement>(null);
  const press = useRef<{ x: number; y: number } | null>(null);
  const single = labels.length === 1;
  const n = labels.length;
  const order = valueOrder ?? labels.map((_, i) => i);
  const disabled = !meta;
  // The choice shown, not the value: a value moving within one choice draws nothing new.
  const selected = useParamSlice(index, (s) => {
    const v = s.values[index] ?? 0;
    return single ? (v >= 0.5 ? 0 : -1) : selectedIndex(v, n);
  });
  const on = selected === 0;
  const latest = useRef(selected);
  latest.current = selected;
  const tipFor = useSharedTooltips();

  const choose = (valueIndex: number) => writeToggle(index, valueIndex / (n - 1), linkedInverse);

  useWheel(root, (e) => {
    if (disabled) return;
    const dir = wheelDirection(e.deltaY);
    if (!dir) return;
    e.preventDefault();
    if (single) {
      const want = dir > 0 ? 1 : 0;
      if ((latest.current === 0 ? 1 : 0) !== want) writeToggle(index, want, linkedInverse);
      return;
    }
    const pos = order.indexOf(latest.current);
    const next = Math.min(n - 1, Math.max(0, pos - dir));
    if (next !== pos) choose(order[next]);
  });

  const onPointerDown = (e: PointerEvent) => {
    press.current = { x: e.clientX, y: e.clientY };
  };
  const onClick = (e: MouseEvent, pos: number) => {
    if (disabled || !meta) return;
    if (e.ctrlKey || e.metaKey) {
      // A reset, when the pointer stayed where it was pressed; never a selection.
      const pr = press.current;
      if (pr && Math.hypot(e.clientX - pr.x, e.clientY - pr.y) > DEAD_ZONE_PX) return;
      const def = meta.default - meta.min;
      if (single) writeToggle(index, def >= 0.5 ? 1 : 0, linkedInverse);
      else choose(Math.min(n - 1, Math.max(0, Math.round(def))));
      return;
    }
    if (single) {
      writeToggle(index, on ? 0 : 1, linkedInverse);
      return;
    }
    const valueIndex = order[pos];
    if (valueIndex !== selected) choose(valueIndex);
    else if (n === 2) choose(1 - valueIndex);
  };

  const buttonH = Math.round(lerpScale(15, 19, uiScale));
  const fontPx = lerpScale(9, 10.5, fontScale);
  return (
    <ModuleControl id={paramModuleId(index)}>
      <div data-toggle-column={index} className={fill ? 'kv-toggles kv-toggles-fill' : 'kv-toggles'}>
        {caption !== undefined && (
          <div data-caption="" className="kv-toggles-caption">
            <HintPopover paramIdx={index}>{caption}</HintPopover>
          </div>
        )}
        <div ref={root} role="group" aria-label={caption?.replace('\n', ' ') ?? name} className="kv-toggles-group">
          {labels.map((label, pos) => {
            const on = order[pos] === selected || (single && selected === 0);
            return (
              <button
                key={label}
                type="button"
                className="kv-toggle"
                disabled={disabled}
                aria-pressed={on}
                aria-label={renderLabel ? label : undefined}
                data-page-keys="Enter Space"
                onPointerDown={onPointerDown}
                onClick={(e: MouseEvent) => onClick(e, pos)}
                style={{ minWidth: buttonWidth ?? 30, height: fill ? 'auto' : buttonH, fontSize: fontPx }}
                // A drawn label's text shows in the shared tooltip.
                {...(renderLabel && tipFor(label))}
              >
                {renderLabel ? renderLabel(label) : label}
              </button>
            );
          })}
        </div>
      </div>
    </ModuleControl>
  );
});

// Learn boxes over every visible learnable control while MIDI learn is on, and the CC entry
// under the selected one.
import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent } from 'react';
import Box from '@mui/material/Box';
import Popper from '@mui/material/Popper';
import { NumberField } from '@base-ui/react/number-field';
import { learnTargetOf } from '../../modules/moduleIds';
import { useModuleRegistryStore } from '../../modules/moduleRegistry';
import { useMidiLearnStore } from '../../stores/midiLearnStore';
import { useUiPrefsStore } from '../../stores/uiPrefsStore';
import { COLORS, MONO_FONT } from '../../theme/theme';
import { screenScale } from '../../theme/layoutStore';
import { useOverlayContainer } from './overlayContainer';
import { useText } from '../../texts/translate';

export const LEARN_BOX_GROW_PX = 2;
/** The CC entry takes the controllers that are not channel mode messages. */
export const CC_ENTRY_MAX = 119;
const AMBER = '#ffab00';

export interface LearnBox {
  target: number;
  id: string;
  /** The control's own name, which the box's name repeats; the module id when it has none. */
  name: string;
  x: number;
  y: number;
  w: number;
  h: number;
}

/**
 * Hidden: the element or an ancestor has display none, visibility hidden or opacity 0. Controls
 * share most of their ancestors, so one pass remembers each ancestor's answer.
 */
function isHidden(el: Element | null, seen: Map<Element, boolean>): boolean {
  if (!el || el === document.body) return false;
  const known = seen.get(el);
  if (known !== undefined) return known;
  const cs = getComputedStyle(el);
  const hidden = cs.display === 'none' || cs.visibility === 'hidden' || cs.opacity === '0' || isHidden(el.parentElement, seen);
  seen.set(el, hidden);
  return hidden;
}

/**
 * The element's rectangle, or for a wrapper without a box the union of its descendants'. A child
 * with a box of its own covers its subtree, so only boxless children are descended into.
 */
function boxOf(el: Element): DOMRect | null {
  const r = el.getBoundingClientRect();
  if (r.width > 0 && r.height > 0) return r;
  let [l, t, rt, b] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const child of el.children) {
    const q = boxOf(child);
    if (!q) continue;
    [l, t, rt, b] = [Math.min(l, q.left), Math.min(t, q.top), Math.max(rt, q.right), Math.max(b, q.bottom)];
  }
  return l < rt && t < b ? new DOMRect(l, t, rt - l, b - t) : null;
}

/** The learn boxes of the registered controls, relative to the container, in visual order. */
export function computeLearnBoxes(container: HTMLElement, entries: Map<string, { element: HTMLElement }>): LearnBox[] {
  const origin = container.getBoundingClientRect();
  // The boxes are placed in the container's own pixels, which a zoomed page draws larger.
  const k = screenScale(container, origin);
  const out: LearnBox[] = [];
  const seen = new Map<Element, boolean>();
  for (const [id, { element }] of entries) {
    const target = learnTargetOf(id);
    if (target === null || !element.isConnected || isHidden(element, seen)) continue;
    const r = boxOf(element);
    if (!r) continue;
    const g = LEARN_BOX_GROW_PX;
    const named = element.hasAttribute('aria-label') ? element : element.querySelector('[aria-label]');
    out.push({ target, id, name: named?.getAttribute('aria-label') || id, x: (r.left - origin.left) / k - g, y: (r.top - origin.top) / k - g, w: r.width / k + 2 * g, h: r.height / k + 2 * g });
  }
  return out.sort((a, b) => a.y - b.y || a.x - b.x);
}

function boxColours(assigned: boolean, selected: boolean) {
  if (selected) return { border: AMBER, fill: 'rgba(255,171,0,0.5)', glow: `0 0 8px ${AMBER}` };
  if (assigned) return { border: COLORS.accent, fill: 'rgba(79,195,247,0.52)', glow: 'none' };
  return { border: 'rgba(79,195,247,0.5)', fill: 'rgba(79,195,247,0.45)', glow: 'none' };
}

function CcEntry({ anchor, target, current }: { anchor: HTMLElement; target: number; current: number | undefined }) {
  const text = useText();
  const input = useRef<HTMLInputElement>(null);
  const [value, setValue] = useState<number | null>(current ?? null);
  useEffect(() => {
    const id = requestAnimationFrame(() => input.current?.focus());
    return () => cancelAnimationFrame(id);
  }, []);
  const commit = () => {
    const typed = input.current?.value.trim() ?? '';
    const x = typed === '' ? value : Number(typed);
    if (x === null || !Number.isFinite(x)) return;
    useMidiLearnStore.getState().assignTarget(target, Math.min(CC_ENTRY_MAX, Math.max(0, Math.round(x))));
  };
  const stepSx = { width: 18, border: 'none', background: '#3a4855', color: '#fff', cursor: 'pointer', font: 'inherit' };
  return (
    <Popper
      open
      anchorEl={anchor}
      placement="bottom"
      sx={{ zIndex: 1400 }}
      modifiers={[
        { name: 'offset', options: { offset: [0, 6] } },
        { name: 'flip', options: { fallbackPlacements: ['top', 'right', 'left'], padding: 8, altAxis: false } },
        { name: 'preventOverflow', options: { padding: 8, altAxis: true } },
      ]}
    >
        <Box
          data-cc-entry=""
          className="block-host-shortcuts"
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              commit();
            } else if (e.key === 'Escape') {
              e.preventDefault();
              useMidiLearnStore.getState().selectTarget(target);
            }
          }}
          sx={{ display: 'flex', gap: '4px', alignItems: 'center', p: '5px', borderRadius: 1, background: '#252525', border: `1px solid ${AMBER}`, fontFamily: MONO_FONT, fontSize: 12 }}
        >
          <NumberField.Root value={value} onValueChange={setValue} min={0} max={CC_ENTRY_MAX} step={1} format={{ maximumFractionDigits: 0, useGrouping: false }}>
            <NumberField.Group style={{ display: 'flex', height: 22 }}>
              <NumberField.Decrement aria-label={text('nameCcDown')} style={stepSx}>−</NumberField.Decrement>
              <NumberField.Input ref={input} placeholder="--" aria-label="CC" style={{ width: 40, textAlign: 'center', font: 'inherit', border: 'none', outline: 'none' }} />
              <NumberField.Increment aria-label={text('nameCcUp')} style={stepSx}>+</NumberField.Increment>
            </NumberField.Group>
          </NumberField.Root>
          <Box component="button" type="button" onClick={commit} sx={{ ...stepSx, width: 'auto', px: '6px', height: 22, fontWeight: 700 }}>
            SET
          </Box>
        </Box>
    </Popper>
  );
}

export function MidiLearnOverlay() {
  const text = useText();
  const container = useOverlayContainer();
  const active = useMidiLearnStore((s) => s.active);
  const selected = useMidiLearnStore((s) => s.selectedParamIdx);
  const assignments = useMidiLearnStore((s) => s.assignments);
  // Controls register one by one as the page mounts; only a shown overlay redraws for them.
  const revision = useModuleRegistryStore((s) => (active ? s._revision : 0));
  // The boxes repeat their controls' names, which change with the language.
  const lang = useUiPrefsStore((s) => s.lang);
  const [boxes, setBoxes] = useState<LearnBox[]>([]);
  const boxEls = useRef(new Map<number, HTMLElement>());
  const frame = useRef(0);

  useLayoutEffect(() => {
    const el = container.current;
    if (!active || !el) {
      setBoxes((b) => (b.length ? [] : b));
      return;
    }
    // At most one recomputation per animation frame, however many changes arrive.
    const schedule = () => {
      if (frame.current) return;
      frame.current = requestAnimationFrame(() => {
        frame.current = 0;
        setBoxes(computeLearnBoxes(el, useModuleRegistryStore.getState()._entries));
      });
    };
    schedule();
    const ro = new ResizeObserver(schedule);
    ro.observe(el);
    return () => {
      ro.disconnect();
      cancelAnimationFrame(frame.current);
      frame.current = 0;
    };
  }, [active, container, revision, lang]);

  if (!active) return null;
  // A press on a box is the box's own: no control below starts a gesture.
  const capture = (e: PointerEvent) => {
    e.stopPropagation();
    e.preventDefault();
  };
  const selectedBox = boxes.find((b) => b.target === selected);
  return (
    <Box data-learn-overlay="" sx={{ position: 'absolute', inset: 0, pointerEvents: 'none', zIndex: 20 }}>
      {boxes.map((b) => {
        const cc = assignments[b.target];
        const isSelected = b.target === selected;
        const c = boxColours(cc !== undefined, isSelected);
        return (
          <Box
            key={b.id}
            ref={(el: HTMLElement | null) => {
              if (el) boxEls.current.set(b.target, el);
            }}
            component="button"
            type="button"
            data-learn-box={b.target}
            data-learn-id={b.id}
            data-page-keys="Enter Space"
            aria-label={text('nameLearnBox', { name: b.name })}
            onPointerDown={capture}
            onClick={() => useMidiLearnStore.getState().selectTarget(b.target)}
            style={{ transform: `translate(${b.x}px, ${b.y}px)`, width: b.w, height: b.h }}
            sx={{
              position: 'absolute',
              left: 0,
              top: 0,
              p: 0,
              pointerEvents: 'auto',
              boxSizing: 'border-box',
              border: `1px solid ${c.border}`,
              background: c.fill,
              boxShadow: c.glow,
              borderRadius: '3px',
              cursor: 'pointer',
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
              '&:focus-visible': { outline: `2px solid ${AMBER}` },
            }}
          >
            <Box
              component="span"
              data-learn-pill=""
              sx={{ fontFamily: MONO_FONT, fontSize: 11, lineHeight: '13px', px: '3px', borderRadius: '6px', background: 'rgba(0,0,0,0.65)', color: isSelected || cc !== undefined ? AMBER : '#9aa4aa' }}
            >
              {isSelected ? '?' : cc !== undefined ? cc : '—'}
            </Box>
            {cc !== undefined && (
              <Box
                component="span"
                role="button"
                data-learn-clear=""
                title={text('nameLearnClear')}
                onClick={(e) => {
                  e.stopPropagation();
                  useMidiLearnStore.getState().clearTarget(b.target);
                }}
                sx={{ position: 'absolute', top: -5, right: -5, width: 12, height: 12, borderRadius: '50%', background: '#1a242b', color: '#fff', fontSize: 9, lineHeight: '12px', textAlign: 'center' }}
              >
                ×
              </Box>
            )}
          </Box>
        );
      })}
      {selectedBox && boxEls.current.get(selectedBox.target) && (
        <CcEntry key={selectedBox.target} anchor={boxEls.current.get(selectedBox.target)!} target={selectedBox.target} current={assignments[selectedBox.target]} />
      )}
    </Box>
  );
}

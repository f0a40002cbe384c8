import { useEffect, useRef, useSyncExternalStore, type FocusEvent, type MouseEvent } from 'react';
import Tooltip from '@mui/material/Tooltip';

// Dozens of small buttons on the first screen (wave forms, copy and paste icons) each had a
// library tooltip of their own: several components and hooks per button, built at every start
// for a box that is shown for one button at a time. They share one tooltip instead, opened
// and closed the way the library's own tooltip is (a delay on hover or keyboard focus, none
// right after another one closed, Escape closes it).

interface TipState {
  anchor: HTMLElement | null;
  title: string;
  open: boolean;
  owner: object | null;
}

const DEFAULT_ENTER_MS = 100;
// The library's tooltips open at once while another one closed less than this ago.
const NEXT_WITHOUT_DELAY_MS = 800;

let state: TipState = { anchor: null, title: '', open: false, owner: null };
const listeners = new Set<() => void>();
let enterTimer: ReturnType<typeof setTimeout> | undefined;
// The trigger whose tooltip waits for its delay: it may leave before it is shown.
let waiting: object | null = null;
let recentTimer: ReturnType<typeof setTimeout> | undefined;
let recentlyOpen = false;

function set(next: Partial<TipState>): void {
  state = { ...state, ...next };
  for (const l of listeners) l();
}

function subscribe(l: () => void): () => void {
  listeners.add(l);
  return () => listeners.delete(l);
}

function show(owner: object, anchor: HTMLElement, title: string): void {
  clearTimeout(recentTimer);
  recentlyOpen = true;
  set({ owner, anchor, title, open: true });
}

function enter(owner: object, anchor: HTMLElement, title: string, enterMs: number): void {
  // The pointer moving onto a child of the trigger reports a new hover.
  if (state.open && state.owner === owner && state.anchor === anchor && state.title === title) return;
  clearTimeout(enterTimer);
  waiting = owner;
  if (enterMs > 0 && !recentlyOpen) enterTimer = setTimeout(() => show(owner, anchor, title), enterMs);
  else show(owner, anchor, title);
}

function leave(owner?: object): void {
  if (!owner || waiting === owner) {
    clearTimeout(enterTimer);
    waiting = null;
  }
  if (owner && state.owner !== owner) return;
  if (!state.open) return;
  clearTimeout(recentTimer);
  recentTimer = setTimeout(() => (recentlyOpen = false), NEXT_WITHOUT_DELAY_MS);
  set({ open: false });
}

function focusVisible(el: Element): boolean {
  try {
    return el.matches(':focus-visible');
  } catch {
    return false;
  }
}

export interface SharedTooltipProps {
  onMouseOver(e: MouseEvent<HTMLElement>): void;
  onMouseLeave(): void;
  onFocus(e: FocusEvent<HTMLElement>): void;
  onBlur(): void;
}

// A trigger that goes away while its tooltip is shown takes the tooltip with it.
function useOwner(): object {
  const owner = useRef({}).current;
  useEffect(() => () => leave(owner), [owner]);
  return owner;
}

const handlers = (owner: object, title: string, enterMs: number): SharedTooltipProps => ({
  onMouseOver: (e) => enter(owner, e.currentTarget, title, enterMs),
  onMouseLeave: () => leave(owner),
  // Focus is reported by the element focused, which may be inside the one with the handlers.
  onFocus: (e) => {
    if (focusVisible(e.target)) enter(owner, e.currentTarget, title, enterMs);
  },
  onBlur: () => leave(owner),
});

/**
 * Handlers that show `title` in the shared tooltip for the element they are spread on, after
 * `enterMs` of hover or keyboard focus. The element names itself (aria-label): the tooltip only
 * shows the text, as the library's does for an element with a name of its own.
 */
export function useSharedTooltip(title: string, enterMs = DEFAULT_ENTER_MS): SharedTooltipProps {
  const owner = useOwner();
  // A shown text follows its trigger's, as the library's tooltip does.
  useEffect(() => {
    if (state.owner === owner && state.title !== title) set({ title });
  }, [owner, title]);
  return handlers(owner, title, enterMs);
}

/** The same for a list of elements, each with a fixed text of its own: handlers by the text. */
export function useSharedTooltips(enterMs = DEFAULT_ENTER_MS): (title: string) => SharedTooltipProps {
  const owner = useOwner();
  return (title) => handlers(owner, title, enterMs);
}

/** The one tooltip, placed once in the page. */
export function SharedTooltipHost() {
  const tip = useSyncExternalStore(subscribe, () => state);
  useEffect(() => {
    if (!tip.open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') leave();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [tip.open]);
  return (
    <Tooltip open={tip.open && !!tip.anchor?.isConnected} title={tip.title} disableInteractive slotProps={{ popper: { anchorEl: tip.anchor } }}>
      <span data-shared-tooltip="" aria-hidden style={{ display: 'none' }} />
    </Tooltip>
  );
}

// A pop-up that holds the keyboard focus while it is open: Tab and Shift+Tab go round its controls
// (and those of its opener, when the opener belongs to it), Escape closes it, and the focus moving
// anywhere else (a click, a dialog that takes it) closes it too. Without this the focus walked on
// into the page behind an open menu, which then floated there and no longer heard Escape.
import { useEffect, useRef } from 'react';
import { claimPageKeys } from '../bridge/keys';

const TABBABLE = 'button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex="-1"])';

/** The elements Tab reaches inside the given ones, in their order. */
export function tabbablesIn(roots: readonly (HTMLElement | null)[]): HTMLElement[] {
  const out: HTMLElement[] = [];
  for (const root of roots) {
    if (!root) continue;
    const inside = [root, ...root.querySelectorAll<HTMLElement>(TABBABLE)];
    for (const el of inside) {
      if (!el.matches(TABBABLE) || el.tabIndex < 0 || out.includes(el)) continue;
      if (el.closest('[inert], [aria-hidden="true"]')) continue;
      if (typeof el.checkVisibility === 'function' && !el.checkVisibility({ visibilityProperty: true })) continue;
      out.push(el);
    }
  }
  return out;
}

export interface FocusRealm {
  /** The pop-up's own elements and its opener's, in Tab order; read at each key. */
  elements(): (HTMLElement | null)[];
  /** Escape inside the realm. */
  onEscape(): void;
  /** The focus went to an element outside the realm. */
  onLeave(): void;
}

/** Keeps Tab inside the realm while `active`; Escape and a focus that leaves end it. */
export function useFocusRealm(active: boolean, realm: FocusRealm): void {
  const latest = useRef(realm);
  latest.current = realm;
  useEffect(() => {
    if (!active) return;
    const inRealm = (t: EventTarget | null) => t instanceof Node && latest.current.elements().some((el) => el?.contains(t));
    // In the capture phase at the document: ahead of the page's own handlers (a dialog under a
    // menu must not close with the menu's Escape).
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || !inRealm(e.target)) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        latest.current.onEscape();
        return;
      }
      if (e.key !== 'Tab' || e.ctrlKey || e.metaKey || e.altKey) return;
      const ring = tabbablesIn(latest.current.elements());
      if (ring.length === 0) return;
      e.preventDefault();
      const at = ring.indexOf(document.activeElement as HTMLElement);
      const next = at < 0 ? (e.shiftKey ? ring.length - 1 : 0) : (at + (e.shiftKey ? ring.length - 1 : 1)) % ring.length;
      ring[next].focus();
    };
    // A focus with nowhere to go (a press on a separator, a removed element) is not a leave.
    const onFocusIn = (e: FocusEvent) => {
      if (e.target instanceof Element && e.target !== document.body && !inRealm(e.target)) latest.current.onLeave();
    };
    // Escape stays in the page even on a control focused by a click, whose keys go to the host.
    const release = claimPageKeys((e) => e.key === 'Escape' && inRealm(e.target));
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('focusin', onFocusIn, true);
    return () => {
      release();
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('focusin', onFocusIn, true);
    };
  }, [active]);
}

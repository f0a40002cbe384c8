// Keys go to the host as ForwardKeyEvent so its shortcuts work while the editor has focus;
// browser zoom is blocked in every setting.
import { hasHostBridge } from './channel';
import { hostBridge } from './hostBridge';

const NON_TEXT_INPUTS = new Set(['range', 'checkbox', 'radio', 'button', 'submit', 'reset', 'color', 'file', 'image']);
const BROWSER_NAV_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Enter', 'Escape']);
const TAG_KEYS = new Set(['0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', 'Backspace', 'Delete']);
const DUPLICATE_MS = 200;

export function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest('.block-host-shortcuts')) return true;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) return !NON_TEXT_INPUTS.has((target.getAttribute('type') ?? 'text').toLowerCase());
  return false;
}

export function isZoomKey(e: KeyboardEvent): boolean {
  if (!(e.ctrlKey || e.metaKey)) return false;
  return ['=', '+', '-', '_', '0'].includes(e.key) || ['Equal', 'Minus', 'NumpadAdd', 'NumpadSubtract', 'Numpad0', 'Digit0'].includes(e.code);
}

function staysInBrowser(e: KeyboardEvent): boolean {
  if (e.ctrlKey || e.metaKey || e.altKey || !(e.target instanceof Element)) return false;
  const area = e.target.closest('[data-preset-browser-keys]');
  if (!area) return false;
  if (BROWSER_NAV_KEYS.has(e.key)) return true;
  return area.getAttribute('data-preset-browser-keys') === 'tags' && TAG_KEYS.has(e.key);
}

/** Tab and Shift+Tab move the keyboard focus through the page's controls. */
const isFocusMove = (e: KeyboardEvent) => e.key === 'Tab' && !e.ctrlKey && !e.metaKey && !e.altKey;

/** The name a control lists in `data-page-keys` for a key ("Space" for the space bar). */
const pageKeyName = (e: KeyboardEvent) => (e.key === ' ' ? 'Space' : e.key);

/**
 * A control with keyboard focus keeps the keys it lists in `data-page-keys`. Focus from a
 * pointer press never matches :focus-visible, so after a click every key still goes to the host.
 */
function keyboardFocusedControl(e: KeyboardEvent): HTMLElement | null {
  const t = e.target;
  if (!(t instanceof HTMLElement) || e.ctrlKey || e.metaKey || e.altKey) return null;
  if (!t.hasAttribute('data-page-keys')) return null;
  try {
    return t.matches(':focus-visible') ? t : null;
  } catch {
    return null;
  }
}

function staysWithControl(e: KeyboardEvent): boolean {
  const control = keyboardFocusedControl(e);
  if (!control) return false;
  if (e.key === 'Escape') {
    // Escape gives the keys back to the host.
    if (e.type === 'keydown') control.blur();
    return true;
  }
  // A lone Shift starts Shift+Tab or a fine step of the control's own keys; forwarding it would take the focus away.
  if (e.key === 'Shift') return true;
  return (control.getAttribute('data-page-keys') ?? '').split(/\s+/).includes(pageKeyName(e));
}

/** Keys that a part of the page takes for itself while some state of it lasts. */
type KeyClaim = (e: KeyboardEvent) => boolean;
const claims = new Set<KeyClaim>();

/**
 * Keeps the keys for which `claim` answers true in the page (an open menu's Escape, the hint key
 * on a control with a hint); returns the release.
 */
export function claimPageKeys(claim: KeyClaim): () => void {
  claims.add(claim);
  return () => claims.delete(claim);
}
const claimed = (e: KeyboardEvent) => [...claims].some((c) => c(e));

export function installKeyForwarder(win: Window = window, now: () => number = () => performance.now()): void {
  const isMac = /Mac/.test(win.navigator.userAgent);
  const lastSent = new Map<string, number>();
  const onKey = (e: KeyboardEvent) => {
    if (!hasHostBridge()) return;
    if (e.defaultPrevented && !isZoomKey(e)) return;
    if (e.isComposing || isTextEntry(e.target) || staysInBrowser(e)) return;
    if (isFocusMove(e) || claimed(e) || staysWithControl(e)) return;
    const modalOpen = !!win.document.querySelector('.MuiModal-root');
    if (modalOpen && !(e.code === 'Space' && !e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey)) return;

    const id = `${e.type}:${e.code}`;
    const exemptRepeat = !isMac && e.type === 'keydown' && e.repeat;
    if (!exemptRepeat) {
      const last = lastSent.get(id);
      if (last !== undefined && now() - last < DUPLICATE_MS) {
        e.stopImmediatePropagation();
        if (!isMac) e.preventDefault();
        return;
      }
    }
    if (!exemptRepeat) {
      const at = now();
      lastSent.set(id, at);
      win.setTimeout(() => {
        if (lastSent.get(id) === at) lastSent.delete(id);
      }, DUPLICATE_MS);
    }
    const keyCode = e.keyCode > 0 ? e.keyCode : e.which || 0;
    hostBridge.forwardHostKeyEvent({
      type: e.type,
      key: e.key,
      code: e.code,
      keyCode,
      repeat: e.repeat,
      altKey: e.altKey,
      ctrlKey: e.ctrlKey,
      shiftKey: e.shiftKey,
      metaKey: e.metaKey,
    });
    e.preventDefault();
    e.stopPropagation();
  };
  win.addEventListener('keydown', onKey, true);
  win.addEventListener('keyup', onKey, true);
}

export function installZoomBlocker(win: Window = window): void {
  win.addEventListener(
    'wheel',
    (e) => {
      if (e.ctrlKey || e.metaKey) e.preventDefault();
    },
    { passive: false },
  );
  win.addEventListener(
    'keydown',
    (e) => {
      if (isZoomKey(e)) {
        e.preventDefault();
        e.stopPropagation();
      }
    },
    true,
  );
  for (const name of ['gesturestart', 'gesturechange', 'gestureend']) win.addEventListener(name, (e) => e.preventDefault());
}

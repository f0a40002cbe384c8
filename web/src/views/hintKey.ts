// F1 on a focused control opens the hint of what it edits, at the control: the hint its caption
// opens on a click. Captions register themselves by their hint; a control names its hint by the
// parameter of its module identifier, or by a topic in `data-hint-topic`.
import { useEffect, useRef } from 'react';
import { claimPageKeys } from '../bridge/keys';
import { learnTargetOf } from '../modules/moduleIds';
import { hintEntry, type HintEntry } from '../texts/hints';

export const HINT_KEY = 'F1';

type Opener = (anchor: HTMLElement) => void;
const openers = new Map<HintEntry, Opener[]>();
const captions = new WeakMap<Element, HintEntry>();

/**
 * Lets F1 open this caption's hint (at the focused control) while the caption is shown; returns
 * the caption element's ref.
 */
export function useHintOpener(entry: HintEntry | undefined, open: Opener): (el: HTMLElement | null) => void {
  const latest = useRef(open);
  latest.current = open;
  useEffect(() => {
    if (!entry) return;
    const opener: Opener = (anchor) => latest.current(anchor);
    openers.set(entry, [...(openers.get(entry) ?? []), opener]);
    return () => {
      const rest = (openers.get(entry) ?? []).filter((o) => o !== opener);
      if (rest.length) openers.set(entry, rest);
      else openers.delete(entry);
    };
  }, [entry]);
  return (el) => {
    if (el && entry) captions.set(el, entry);
  };
}

/**
 * The hint of the control that holds `el`: a caption's own, a topic, else its parameter's;
 * undefined when there is none.
 */
export function hintOfControl(el: Element): HintEntry | undefined {
  const caption = el.closest('[data-hint]') ?? el.closest('[data-knob]')?.querySelector('[data-hint]');
  if (caption && captions.has(caption)) return captions.get(caption);
  const topic = el.closest('[data-hint-topic]')?.getAttribute('data-hint-topic');
  if (topic) return hintEntry(undefined, topic);
  const id = el.closest('[data-module-id^="param:"]')?.getAttribute('data-module-id');
  const index = id ? learnTargetOf(id) : null;
  return index === null ? undefined : hintEntry(index);
}

function openerFor(target: EventTarget | null): Opener | undefined {
  if (!(target instanceof HTMLElement)) return undefined;
  const entry = hintOfControl(target);
  return entry && openers.get(entry)?.[0];
}

const isHintKey = (e: KeyboardEvent) => e.key === HINT_KEY && !e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey;

let installed = false;
/** Installs the key once; a control without a hint leaves F1 to the host. */
export function installHintKey(doc: Document | undefined = globalThis.document): void {
  // Modules that import the hint (unit tests in Node) may have no document.
  if (installed || !doc) return;
  installed = true;
  claimPageKeys((e) => isHintKey(e) && !!openerFor(e.target));
  doc.addEventListener('keydown', (e) => {
    if (!isHintKey(e)) return;
    const open = openerFor(e.target);
    if (!open) return;
    e.preventDefault();
    open(e.target as HTMLElement);
  });
}

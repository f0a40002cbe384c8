import { useEffect, useState, type RefObject } from 'react';
import { flushSync } from 'react-dom';

export interface Size {
  width: number;
  height: number;
}

// Every measured box shares one resize observer. Its first report for a box comes after the
// browser's own layout and before the paint, where reading sizes costs nothing; the boxes' first
// sizes are rendered there together and at once, so the first frame already shows them.
// Measuring in the mount effect instead made the browser lay out the whole page in the middle of
// the first commit. Later reports are measured at the next frame, at most once per frame.
// A watcher's measure reads the layout and returns what it changes; in a report every read is
// done before any change, since a change in between would make the next read lay out the page.
export type Measure = () => (() => void) | void;

interface Watcher {
  measure: Measure;
  reported: boolean;
  frame: number;
}

const watchers = new Map<Element, Set<Watcher>>();
let observer: ResizeObserver | null = null;

function onResize(entries: ResizeObserverEntry[]): void {
  const first = new Set<Watcher>();
  for (const entry of entries) {
    for (const w of watchers.get(entry.target) ?? []) {
      if (first.has(w)) continue;
      if (!w.reported) {
        w.reported = true;
        first.add(w);
      } else if (!w.frame) {
        w.frame = requestAnimationFrame(() => {
          w.frame = 0;
          w.measure()?.();
        });
      }
    }
  }
  if (first.size === 0) return;
  const changes = [...first].map((w) => w.measure());
  flushSync(() => changes.forEach((change) => change?.()));
}

/**
 * Calls `measure` when the browser has laid out `targets` for the first time and, at the next
 * frame, whenever any of them resizes. Returns the function that stops it.
 */
export function watchLayout(targets: Element[], measure: Measure): () => void {
  const w: Watcher = { measure, reported: false, frame: 0 };
  observer ??= new ResizeObserver(onResize);
  for (const t of targets) {
    const set = watchers.get(t);
    if (set) {
      set.add(w);
      // Observed anew, the box is reported again, so the newcomer has its first report too.
      observer.unobserve(t);
    } else watchers.set(t, new Set([w]));
    observer.observe(t);
  }
  return () => {
    for (const t of targets) {
      const set = watchers.get(t);
      if (!set?.delete(w) || set.size > 0) continue;
      watchers.delete(t);
      observer?.unobserve(t);
    }
    if (w.frame) cancelAnimationFrame(w.frame);
  };
}

/** An element's content size, from its first layout on, updated at most once per frame as it resizes. */
export function useElementSize(ref: RefObject<HTMLElement | null>): Size {
  const [size, setSize] = useState<Size>({ width: 0, height: 0 });
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    return watchLayout([el], () => {
      const width = el.clientWidth;
      const height = el.clientHeight;
      return () => setSize((s) => (s.width === width && s.height === height ? s : { width, height }));
    });
  }, [ref]);
  return size;
}

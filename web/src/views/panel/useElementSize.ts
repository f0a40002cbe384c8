import { useEffect, useState, type RefObject } from 'react';
import { flushSync } from 'react-dom';

export interface Size {
  width: number;
  height: number;
}

// Every measured box shares one resize observer, which reports after the browser's layout and
// before its paint, where reading sizes costs nothing. A box's first size is rendered there and
// at once, all boxes together, so the first frame already shows it: measuring in the mount effect
// made the browser lay out the whole page in the middle of the first commit. What that render
// resizes in turn (the algorithm drawing's cell, once the columns beside it took their heights)
// is reported again before the same paint, and rendered at once too, so that the first frame is
// the finished one. Later sizes are rendered as usual, after the frame.
// A watcher's measure reads the layout and returns what it changes; in a report every read is
// done before any change, since a change in between would make the next read lay out the page.
export type Measure = () => (() => void) | void;

interface Watcher {
  measure: Measure;
  reported: boolean;
}

const watchers = new Map<Element, Set<Watcher>>();
let observer: ResizeObserver | null = null;
// Set from a report with first sizes until the end of that rendering update (no task runs inside
// one, so a zero timer ends it).
let settling = false;

function onResize(entries: ResizeObserverEntry[]): void {
  const reported = new Set<Watcher>();
  for (const entry of entries) for (const w of watchers.get(entry.target) ?? []) reported.add(w);
  const reads = [...reported].map((w) => ({ w, change: w.measure() }));
  if (!settling && reads.some((r) => !r.w.reported)) {
    settling = true;
    setTimeout(() => (settling = false), 0);
  }
  const now = settling ? reads : reads.filter((r) => !r.w.reported);
  for (const r of reads) {
    if (!settling && r.w.reported) r.change?.();
    r.w.reported = true;
  }
  if (now.length > 0) flushSync(() => now.forEach((r) => r.change?.()));
}

/**
 * Calls `measure` when the browser has laid out `targets` for the first time and whenever any
 * of them resizes. Returns the function that stops it.
 */
export function watchLayout(targets: Element[], measure: Measure): () => void {
  const w: Watcher = { measure, reported: false };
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
  };
}

/** An element's content size, from its first layout on, updated as it resizes. */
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

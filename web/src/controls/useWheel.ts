import { useEffect, useRef, type RefObject } from 'react';

/**
 * A wheel listener that may prevent the page from scrolling (React's own wheel handlers are
 * passive). The handler is read at event time, so it always sees the current value.
 */
export function useWheel(ref: RefObject<HTMLElement | null>, handler: (e: WheelEvent) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => latest.current(e);
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [ref]);
}

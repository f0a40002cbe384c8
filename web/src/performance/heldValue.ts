// What a Performance control shows: the value the user set, until the plug-in's snapshot reports
// the same value or 1.5 s have passed, then the snapshot's. So a rejected edit falls back by itself.
import { useCallback, useEffect, useRef, useState } from 'react';

export const HOLD_MS = 1500;

export function useHeldValue(snapshot: number): [number, (v: number) => void] {
  const [held, setHeld] = useState<number | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const clear = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setHeld(null);
  }, []);

  const hold = useCallback((v: number) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      setHeld(null);
    }, HOLD_MS);
    setHeld(v);
  }, []);

  // A snapshot that agrees ends the hold at once.
  useEffect(() => {
    if (held !== null && held === snapshot) clear();
  }, [held, snapshot, clear]);

  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  return [held ?? snapshot, hold];
}

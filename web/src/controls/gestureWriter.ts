import { useEffect, useMemo } from 'react';
import { useParamStore } from '../params/paramStore';

export interface GestureWriter {
  /** Opens the host gesture (once). */
  begin(): void;
  /** Queues a value; the newest one goes out once per animation frame. */
  write(v: number): void;
  /** Sends what is pending and closes the gesture when one is open. */
  end(): void;
  readonly open: boolean;
}

/**
 * Wraps one parameter's edits in a host gesture. Pointer events can come several times per
 * frame; only the newest value of a frame is sent, and the release sends what is still pending,
 * so the plug-in ends on the same value as if every move were sent.
 */
export function createGestureWriter(index: number): GestureWriter {
  let open = false;
  let pending: number | null = null;
  let frame = 0;
  const flush = () => {
    frame = 0;
    if (pending === null) return;
    const v = pending;
    pending = null;
    useParamStore.getState().setFromUI(index, v);
  };
  return {
    get open() {
      return open;
    },
    begin() {
      if (open) return;
      open = true;
      useParamStore.getState().beginGesture(index);
    },
    write(v) {
      pending = v;
      if (!frame) frame = requestAnimationFrame(flush);
    },
    end() {
      if (frame) cancelAnimationFrame(frame);
      flush();
      if (!open) return;
      open = false;
      useParamStore.getState().endGesture(index);
    },
  };
}

/** A gesture writer for a mounted control; a control removed mid-gesture still ends it. */
export function useGestureWriter(index: number): GestureWriter {
  const writer = useMemo(() => createGestureWriter(index), [index]);
  useEffect(() => () => writer.end(), [writer]);
  return writer;
}

/** Wheel notches and resets of knobs and sliders are single writes without a gesture. */
export function writeAlone(index: number, v: number): void {
  useParamStore.getState().setFromUI(index, v);
}

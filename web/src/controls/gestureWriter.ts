import { useEffect, useMemo } from 'react';
import { useParamStore } from '../params/paramStore';

export interface GestureWriter {
  /** Opens the host gesture (once). */
  begin(): void;
  /** Queues a value; the newest one goes out once per animation frame. */
  write(v: number): void;
  /** Sends what is pending and closes the gesture when one is open (with the next frame when
   *  this frame already sent a value, unless `now`: a discrete step, a key press or a wheel
   *  notch, is an edit of its own and goes out at once, so the next step starts from it). */
  end(now?: boolean): void;
  readonly open: boolean;
}

/**
 * Wraps one parameter's edits in a host gesture. Pointer events can come several times per
 * frame; only the newest value of a frame is sent, and the release sends what is still pending,
 * so the plug-in ends on the same value as if every move were sent. A parameter is sent at most
 * once per frame: a release that comes after this frame's value already went out leaves the
 * last value (and the gesture's end) to the next frame.
 */
export function createGestureWriter(index: number): GestureWriter {
  let open = false;
  let pending: number | null = null;
  let frame = 0;
  // Set when a value went out; cleared by the next frame.
  let sentThisFrame = false;
  let clearFrame = 0;
  // A release is waiting for the next frame to send the last value and close the gesture.
  let closing = false;
  const send = () => {
    if (pending === null) return;
    const v = pending;
    pending = null;
    useParamStore.getState().setFromUI(index, v);
    sentThisFrame = true;
    if (!clearFrame)
      clearFrame = requestAnimationFrame(() => {
        clearFrame = 0;
        sentThisFrame = false;
      });
  };
  const close = () => {
    closing = false;
    if (!open) return;
    open = false;
    useParamStore.getState().endGesture(index);
  };
  const onFrame = () => {
    frame = 0;
    send();
    if (closing) close();
  };
  return {
    get open() {
      return open;
    },
    begin() {
      // A new press before a waiting release went out carries on the same gesture.
      closing = false;
      if (open) return;
      open = true;
      useParamStore.getState().beginGesture(index);
    },
    write(v) {
      pending = v;
      if (!frame) frame = requestAnimationFrame(onFrame);
    },
    end(now = false) {
      if (pending !== null && sentThisFrame && !now) {
        // The frame already scheduled for the pending value sends it and then closes.
        closing = true;
        return;
      }
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
      send();
      close();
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

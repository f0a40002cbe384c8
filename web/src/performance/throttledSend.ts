// Edits of one field go to the plug-in at most once per 40 ms while a gesture runs, and the last
// value of every gesture always goes out.

export const THROTTLE_MS = 40;

interface Slot {
  last: number;
  timer: ReturnType<typeof setTimeout> | null;
  pending: (() => void) | null;
}

export interface Throttle {
  /** Runs `send` now or later; a final value runs at once and replaces a waiting one. */
  send(key: string, final: boolean, send: () => void): void;
  /** Drops every waiting value (leaving Performance mode); finals have gone out already. */
  cancelAll(): void;
}

export function createThrottle(now: () => number = () => performance.now()): Throttle {
  const slots = new Map<string, Slot>();
  const fire = (slot: Slot, send: () => void) => {
    slot.last = now();
    send();
  };
  return {
    send(key, final, send) {
      let slot = slots.get(key);
      if (!slot) {
        slot = { last: -Infinity, timer: null, pending: null };
        slots.set(key, slot);
      }
      if (final) {
        if (slot.timer) clearTimeout(slot.timer);
        slot.timer = null;
        slot.pending = null;
        fire(slot, send);
        return;
      }
      const since = now() - slot.last;
      if (!slot.timer && since >= THROTTLE_MS) {
        fire(slot, send);
        return;
      }
      // Only the newest waiting value matters: it goes out when the 40 ms are up.
      slot.pending = send;
      if (!slot.timer) {
        const s = slot;
        s.timer = setTimeout(() => {
          s.timer = null;
          const p = s.pending;
          s.pending = null;
          if (p) fire(s, p);
        }, Math.max(0, THROTTLE_MS - since));
      }
    },
    cancelAll() {
      for (const slot of slots.values()) {
        if (slot.timer) clearTimeout(slot.timer);
        slot.timer = null;
        slot.pending = null;
      }
    },
  };
}

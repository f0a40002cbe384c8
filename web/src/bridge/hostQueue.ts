// The host evaluates one script per value or message: 320 "SPVFD" calls, the schema and
// half a dozen state messages at start, and at 50 Hz a tick's worth while the idle pass
// runs. Handled one script at a time, each became a render of its own, with a frame drawn
// in between. The receive functions queue them instead, and one task later the queue is
// handled in arrival order, so everything the host sent in one burst is one render.
//
// The handling task comes from a message channel: it runs after the scripts the host has
// already queued, and unlike a timer it is not held back by a paused or faked clock.

type HostCall = () => void;

const queue: HostCall[] = [];
let port: MessagePort | null = null;

function schedule(): void {
  if (typeof MessageChannel === 'undefined') {
    queueMicrotask(flushHostCalls);
    return;
  }
  if (!port) {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => flushHostCalls();
    // A port in Node (the unit tests) would keep the process alive.
    (channel.port1 as unknown as { unref?: () => void }).unref?.();
    port = channel.port2;
  }
  port.postMessage(null);
}

/** Queues one host call; it runs in the next handling task, after the calls before it. */
export function enqueueHostCall(call: HostCall): void {
  if (queue.length === 0) schedule();
  queue.push(call);
}

/**
 * Handles every queued host call now, in order. A user edit calls it first, so that
 * nothing the host sent before the edit lands after it and undoes it.
 */
export function flushHostCalls(): void {
  // Taken one at a time: a call may queue more, or flush again through a user-edit path,
  // and each call still runs once.
  while (queue.length > 0) {
    const call = queue.shift() as HostCall;
    try {
      call();
    } catch (err) {
      console.error('[main] host call failed', err);
    }
  }
}

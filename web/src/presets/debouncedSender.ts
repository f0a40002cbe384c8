// One pending value, sent after a quiet time or at once. Uses the page's clock, so fake timers drive it.
export class DebouncedSender<T> {
  private pending: { value: T } | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly send: (value: T) => void,
    private readonly delayMs = 300,
  ) {}

  get hasPending(): boolean {
    return this.pending !== null;
  }

  /** Replaces the pending value and restarts the timer. */
  queue(value: T): void {
    this.pending = { value };
    this.restart();
  }

  /** Drops any pending value and sends this one. */
  now(value: T): void {
    this.cancel();
    this.send(value);
  }

  /** Restarts the timer of a pending value. */
  extend(): void {
    if (this.pending) this.restart();
  }

  flush(): void {
    const p = this.pending;
    this.cancel();
    if (p) this.send(p.value);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
  }

  private restart(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.flush(), this.delayMs);
  }
}

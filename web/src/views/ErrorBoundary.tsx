import { Component, type ErrorInfo, type ReactNode } from 'react';

interface State {
  error: unknown;
  componentStack: string;
}

/** The report text of a render error, as the host's error hook and the console get it. */
export function renderErrorReport(error: unknown, componentStack: string): string {
  const e = error as { message?: unknown; stack?: unknown } | null;
  const message = e && e.message !== undefined ? String(e.message) : String(error);
  const stack = e && typeof e.stack === 'string' ? e.stack : '';
  return `${message}\n${stack}\n--- componentStack ---${componentStack}`;
}

/** Replaces the page with an error layer when the view tree fails; there is no retry. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null, componentStack: '' };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error ?? new Error('unknown render error') };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const componentStack = info.componentStack ?? '';
    this.setState({ componentStack });
    const text = renderErrorReport(error, componentStack);
    const report = (window as unknown as { SynthReportJsError?: (t: string) => void }).SynthReportJsError;
    if (typeof report === 'function') {
      try {
        report(text);
      } catch {
        // The host's hook failing must not hide the error layer.
      }
    }
    console.error('[ErrorBoundary]', text);
  }

  render(): ReactNode {
    if (this.state.error === null) return this.props.children;
    const e = this.state.error as { message?: unknown; stack?: unknown };
    const message = e.message !== undefined ? String(e.message) : String(this.state.error);
    const stack = typeof e.stack === 'string' ? e.stack : '';
    return (
      <div
        data-render-error=""
        style={{
          position: 'fixed', inset: 0, zIndex: 999999, overflow: 'auto', background: '#1a0000', color: '#ff9b9b',
          font: '12px/1.5 monospace', padding: 16, whiteSpace: 'pre-wrap',
        }}
      >
        <div style={{ fontWeight: 'bold', color: '#ff5252', marginBottom: 8 }}>Kelvorin UI error</div>
        {`${message}\n\n${stack}\n\n--- component stack ---${this.state.componentStack}`}
      </div>
    );
  }
}

import { memo, useEffect, useRef, useState, type CSSProperties, type PointerEvent, type ReactElement } from 'react';
import { copyText, pasteText } from '../../modules/clipboardIO';
import { COLORS } from '../../theme/theme';
import { useSharedTooltip, type SharedTooltipProps } from '../../controls/SharedTooltip';
import { installStaticStyle } from '../../controls/staticStyle';

// Seventeen pairs on the first screen, and each status change draws a pair again: static classes
// keep them out of the component library's style processing.
installStaticStyle(
  'copy-paste',
  `.kv-copy-paste { display: inline-flex; gap: 2px; }
.kv-copy-paste-hidden { opacity: 0; pointer-events: none; }
.kv-copy-paste-hidden:focus-within { opacity: 1; pointer-events: auto; }
.kv-cp { display: inline-flex; padding: 1px; border: none; background: transparent; cursor: pointer; opacity: var(--kv-rest); }
.kv-cp:hover { opacity: 1; }
.kv-cp:focus-visible { outline: 2px solid ${COLORS.accent}; opacity: 1; }`,
);

export type CopyPasteStatus = 'rest' | 'done' | 'rejected';

export interface CopyPasteProps {
  /** The document to copy. */
  build(): string;
  /** Writes a pasted text; false when it is not a document this place takes. */
  apply(text: string): boolean;
  copyLabel: string;
  pasteLabel: string;
  copyTooltip: string;
  pasteTooltip: string;
  /** Icon colour at rest. */
  color: string;
  restOpacity: number;
  /** How long a status colour stays. */
  statusMs: number;
  size?: number;
  hidden?: boolean;
}

function CopyIcon({ size }: { size: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 12 12" aria-hidden>
      <rect x="3.5" y="0.75" width="7.5" height="8" rx="1" fill="none" stroke="currentColor" strokeWidth="1.2" />
      <path d="M2 3.5 H1 V11.25 H8 V10.25" fill="none" stroke="currentColor" strokeWidth="1.2" />
    </svg>
  );
}

function PasteIcon({ size }: { size: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 12 12" aria-hidden>
      <rect x="1.25" y="2" width="9.5" height="9.5" rx="1" fill="none" stroke="currentColor" strokeWidth="1.2" />
      <rect x="3.75" y="0.6" width="4.5" height="2.6" rx="0.6" fill="currentColor" />
    </svg>
  );
}

const STATUS_COLOR: Record<CopyPasteStatus, string | null> = { rest: null, done: COLORS.done, rejected: COLORS.rejected };

/** A copy or paste status that returns to rest after `ms`. */
export function useCopyPasteStatus(ms: number): [CopyPasteStatus, (s: CopyPasteStatus) => void] {
  const [status, setStatus] = useState<CopyPasteStatus>('rest');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [
    status,
    (s) => {
      clearTimeout(timer.current);
      setStatus(s);
      timer.current = setTimeout(() => setStatus('rest'), ms);
    },
  ];
}

/** The copy and paste icons of a panel, an envelope or a frequency. */
export const CopyPasteButtons = memo(function CopyPasteButtons(p: CopyPasteProps) {
  const [copyStatus, setCopyStatus] = useCopyPasteStatus(p.statusMs);
  const [pasteStatus, setPasteStatus] = useCopyPasteStatus(p.statusMs);
  const size = p.size ?? 11;
  // The press belongs to the icon, never to a drag of the cell below it.
  const stop = (e: PointerEvent) => e.stopPropagation();
  const onCopy = async () => {
    if (await copyText(p.build())) setCopyStatus('done');
  };
  const onPaste = async () => {
    const text = await pasteText();
    if (text === null) return;
    setPasteStatus(p.apply(text) ? 'done' : 'rejected');
  };
  const copyTip = useSharedTooltip(p.copyTooltip);
  const pasteTip = useSharedTooltip(p.pasteTooltip);
  const button = (label: string, tip: SharedTooltipProps, status: CopyPasteStatus, onClick: () => void, icon: ReactElement) => (
    <button
      {...tip}
      type="button"
      className="kv-cp"
      aria-label={label}
      data-status={status}
      data-page-keys="Enter Space"
      onPointerDown={stop}
      onClick={onClick}
      style={{ color: STATUS_COLOR[status] ?? p.color, '--kv-rest': status === 'rest' ? p.restOpacity : 1 } as CSSProperties}
    >
      {icon}
    </button>
  );
  return (
    <div data-copy-paste="" data-shown={p.hidden ? undefined : ''} className={p.hidden ? 'kv-copy-paste kv-copy-paste-hidden' : 'kv-copy-paste'}>
      {/* Hidden ones stay in the tab order and show while they hold the focus. */}
      {button(p.copyLabel, copyTip, copyStatus, onCopy, <CopyIcon size={size} />)}
      {button(p.pasteLabel, pasteTip, pasteStatus, onPaste, <PasteIcon size={size} />)}
    </div>
  );
});

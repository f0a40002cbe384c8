import { memo, useState, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import Popover from '@mui/material/Popover';
import { useUiPrefsStore } from '../stores/uiPrefsStore';
import { hintEntry, hintText, type HintMode } from '../texts/hints';
import { Markup } from '../texts/markup';
import { MONO_FONT } from '../theme/theme';
import { WaveIcon } from './WaveIcon';
import { installStaticStyle } from '../controls/staticStyle';
import { installHintKey, useHintOpener } from './hintKey';

// Every caption of the page is one: a static class spares the first render fifty passes of the
// component library's style processing.
installStaticStyle(
  'hint',
  `.kv-hint { cursor: help; }
.kv-hint:hover { text-decoration: underline dotted rgba(79,195,247,0.55); }
.kv-hint:focus-visible { outline: 2px solid #4fc3f7; outline-offset: 1px; border-radius: 2px; }`,
);
installHintKey();

interface Props {
  /** A parameter index, or a topic key when no index is given. */
  paramIdx?: number;
  topic?: string;
  /** The caption's accessible name, when its text alone does not say what it belongs to. */
  label?: string;
  children: ReactNode;
}

function ModeRow({ mode }: { mode: HintMode }) {
  return (
    <Box component="li" sx={{ display: 'flex', gap: 1, alignItems: 'baseline', mb: 0.5 }}>
      <Box sx={{ minWidth: 44, color: 'secondary.main', fontFamily: MONO_FONT, flexShrink: 0 }}>
        {mode.icon ? <WaveIcon name={mode.icon} /> : mode.label}
      </Box>
      <Box>
        <Markup text={mode.desc} />
      </Box>
    </Box>
  );
}

/** A caption that opens its explanation when clicked; without a hint it is plain text. */
export const HintPopover = memo(function HintPopover({ paramIdx, topic, label, children }: Props) {
  const lang = useUiPrefsStore((s) => s.lang);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  // The popover is mounted at the first click and then kept for its closing transition:
  // a closed popover under each of the page's captions made every render of the controls
  // about a sixth slower.
  const [used, setUsed] = useState(false);
  const entry = hintEntry(paramIdx, topic);
  const text = hintText(entry, lang);
  const open = (at: HTMLElement) => {
    setUsed(true);
    setAnchor(at);
  };
  const captionRef = useHintOpener(text ? entry : undefined, open);
  if (!text) return <>{children}</>;

  // A button for the keyboard too: Tab reaches it, Enter or Space opens it.
  return (
    <>
      <span
        ref={captionRef}
        data-hint=""
        className="kv-hint"
        role="button"
        tabIndex={0}
        aria-haspopup="dialog"
        aria-label={label}
        data-page-keys="Enter Space"
        onClick={(e) => open(e.currentTarget)}
        onKeyDown={(e) => {
          if (e.key !== 'Enter' && e.key !== ' ') return;
          e.preventDefault();
          // The key opens this hint only, not a control the caption sits in.
          e.stopPropagation();
          open(e.currentTarget);
        }}
      >
        {children}
      </span>
      {used && (
        <Popover
          data-hint-popover=""
          open={!!anchor}
          anchorEl={anchor}
          onClose={() => setAnchor(null)}
          // A long hint scrolls inside instead of leaving the window.
          marginThreshold={8}
          anchorOrigin={{ vertical: 'bottom', horizontal: 'center' }}
          transformOrigin={{ vertical: 'top', horizontal: 'center' }}
          slotProps={{
            paper: {
              onClick: () => setAnchor(null),
              sx: {
                maxWidth: 380,
                maxHeight: 'calc(100% - 16px)',
                overflowY: 'auto',
                boxSizing: 'border-box',
                p: 1.5,
                background: '#1f2429',
                color: 'rgba(230,238,242,0.92)',
                border: '1px solid rgba(79,195,247,0.35)',
              },
            },
          }}
        >
          {text.fullName && (
            <Box sx={{ fontSize: 11, color: 'primary.main', fontWeight: 600, mb: 0.5 }}>{text.fullName}</Box>
          )}
          {text.description?.map((p, i) => (
            <Box key={i} component="p" sx={{ fontSize: 12, lineHeight: 1.55, m: 0, mb: 0.75 }}>
              <Markup text={p} />
            </Box>
          ))}
          {text.modes && text.modes.length > 0 && (
            <Box component="ul" sx={{ listStyle: 'none', p: 0, m: 0, fontSize: 12 }}>
              {text.modes.map((m, i) => (
                <ModeRow key={i} mode={m} />
              ))}
            </Box>
          )}
        </Popover>
      )}
    </>
  );
});

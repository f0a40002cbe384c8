import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import Box from '@mui/material/Box';
import ClickAwayListener from '@mui/material/ClickAwayListener';
import Popper from '@mui/material/Popper';
import { writeWithGesture } from '../params/paramStore';
import { COLORS, MONO_FONT } from '../theme/theme';
import { useFocusRealm } from './focusRealm';
import { useText } from '../texts/translate';

/** The typed entry of a control: its start text, range caption and parser (null: invalid). */
export interface TypedEntry {
  initialText: string;
  rangeCaption: string;
  parse(text: string): number | null;
}

export const ENTRY_ERROR_COLOR = '#e53935';

export interface ValueEntryProps {
  anchorEl: HTMLElement | null;
  /** The current value text; the field starts with it, selected. */
  initialText: string;
  rangeCaption: string;
  /** Writes the typed value; false when the text is no valid value. */
  onCommit(text: string): boolean;
  onClose(): void;
}

// Only the vertical room decides a flip: a sideways overflow is shifted back by preventOverflow,
// so an entry at the window's right edge still opens above rather than to the left.
const POPPER_MODIFIERS = [
  { name: 'offset', options: { offset: [0, 6] } },
  { name: 'flip', options: { fallbackPlacements: ['top', 'right', 'left'], padding: 8, altAxis: false } },
  { name: 'preventOverflow', options: { padding: 8, altAxis: true } },
];

const FOCUSABLE = 'button, input, [tabindex]:not([tabindex="-1"])';

/** The small typed value entry under a control. */
export function ValueEntryPopover(props: ValueEntryProps) {
  // Each opening starts a fresh entry, from the value shown then.
  return props.anchorEl ? <OpenValueEntry {...props} anchorEl={props.anchorEl} /> : null;
}

function OpenValueEntry({ anchorEl, initialText, rangeCaption, onCommit, onClose }: ValueEntryProps & { anchorEl: HTMLElement }) {
  const say = useText();
  const field = useRef<HTMLInputElement | null>(null);
  const [text, setText] = useState(initialText);
  const [invalid, setInvalid] = useState(false);

  // The field takes the focus, its text selected, as soon as it exists, so that keys typed right
  // after the one that opened the entry (Escape, a value) reach it rather than the control below;
  // without scrolling, since the popper places it only afterwards.
  const fieldRef = useCallback((e: HTMLInputElement | null) => {
    field.current = e;
    e?.focus({ preventScroll: true });
    e?.select();
  }, []);

  // The value changing while the entry is open (the host, a wheel) starts the text again, selected.
  // Both happen before the browser takes the next key: a key typed between the new text and its
  // selection went after the old digits ("0-12").
  const shownText = useRef(initialText);
  const [restarts, setRestarts] = useState(0);
  useLayoutEffect(() => {
    if (shownText.current === initialText) return;
    shownText.current = initialText;
    setText(initialText);
    setInvalid(false);
    setRestarts((n) => n + 1);
  }, [initialText]);
  useLayoutEffect(() => {
    if (restarts === 0) return;
    field.current?.focus();
    field.current?.select();
  }, [restarts]);

  // The focus goes back to the control the value was typed into, not to the page's body.
  const closeToControl = () => {
    const control = anchorEl.matches(FOCUSABLE) ? anchorEl : anchorEl.querySelector<HTMLElement>(FOCUSABLE);
    control?.focus();
    onClose();
  };
  // Tab goes between the field and SET; Escape closes from either, and so does the focus going
  // elsewhere: an entry left open behind the focus no longer heard Escape.
  // The realm is found from the field: the field takes the focus while its box's ref is unset.
  useFocusRealm(true, { elements: () => [field.current?.closest<HTMLElement>('[data-value-entry]') ?? null], onEscape: closeToControl, onLeave: onClose });
  const commit = () => {
    if (onCommit(text)) {
      closeToControl();
      return;
    }
    setInvalid(true);
    field.current?.focus();
    field.current?.select();
  };

  return (
    <Popper open anchorEl={anchorEl} placement="bottom" modifiers={POPPER_MODIFIERS} style={{ zIndex: 2000 }}>
      <ClickAwayListener onClickAway={onClose} mouseEvent="onPointerDown">
        <Box
          data-value-entry=""
          // Every key typed here is the entry's, SET's Enter and Space too, not the host's.
          className="block-host-shortcuts"
          sx={{
            background: '#1f2429',
            border: `1px solid ${COLORS.accent}`,
            borderRadius: 1,
            p: 0.75,
            boxShadow: 6,
            display: 'flex',
            flexDirection: 'column',
            gap: 0.5,
          }}
        >
          <Box sx={{ display: 'flex', gap: 0.5, alignItems: 'center' }}>
            <input
              ref={fieldRef}
              className="block-host-shortcuts"
              type="text"
              inputMode="decimal"
              aria-label={say('nameTypedValue')}
              value={text}
              onChange={(e) => {
                setText(e.target.value);
                setInvalid(false);
              }}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  commit();
                }
              }}
              style={{
                width: 72,
                height: 22,
                boxSizing: 'border-box',
                fontFamily: MONO_FONT,
                fontSize: 12,
                background: '#0f1316',
                color: '#e0e0e0',
                border: `1px solid ${invalid ? ENTRY_ERROR_COLOR : 'rgba(255,255,255,0.25)'}`,
                borderRadius: 3,
                padding: '0 4px',
                outline: 'none',
              }}
            />
            <Box
              component="button"
              type="button"
              onClick={commit}
              sx={{
                height: 22,
                px: 1,
                fontSize: 11,
                fontWeight: 600,
                color: COLORS.ink,
                background: COLORS.accent,
                border: 'none',
                borderRadius: 0.5,
                cursor: 'pointer',
              }}
            >
              SET
            </Box>
          </Box>
          <Box data-range-caption="" sx={{ fontFamily: MONO_FONT, fontSize: 10, color: '#a0a0a0' }}>
            {rangeCaption}
          </Box>
        </Box>
      </ClickAwayListener>
    </Popper>
  );
}

/** The typed entry of one parameter: a valid text is written as one gesture. */
export function EntryForParam({ index, entry, anchorEl, onClose }: { index: number; entry: TypedEntry; anchorEl: HTMLElement | null; onClose(): void }) {
  return (
    <ValueEntryPopover
      anchorEl={anchorEl}
      initialText={entry.initialText}
      rangeCaption={entry.rangeCaption}
      onCommit={(text) => {
        const v = entry.parse(text);
        if (v === null) return false;
        writeWithGesture(index, v);
        return true;
      }}
      onClose={onClose}
    />
  );
}

// The effect panel's right column while MIDI learn is on: map file actions, close, knob mode.
import { useState } from 'react';
import Box from '@mui/material/Box';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { useSharedTooltip } from '../../controls/SharedTooltip';
import { useMidiLearnStore } from '../../stores/midiLearnStore';
import { cleanKnobMode, useUiPrefsStore, type KnobMode } from '../../stores/uiPrefsStore';
import { useText } from '../../texts/translate';
import type { TextKey } from '../../texts/textTable';
import { COLORS } from '../../theme/theme';

const KNOB_MODES: ReadonlyArray<[KnobMode, string, TextKey]> = [
  ['jump', 'Jump', 'knobModeJumpDesc'],
  ['pickup', 'Pickup', 'knobModePickupDesc'],
  ['scaling', 'Scaling', 'knobModeScalingDesc'],
];

const smallButtonSx = {
  flex: 1,
  minWidth: 0,
  px: '1px',
  py: '1px',
  border: '1px solid rgba(26,36,43,0.45)',
  borderRadius: '3px',
  background: 'rgba(255,255,255,0.12)',
  color: COLORS.ink,
  font: 'inherit',
  fontSize: 7.5,
  fontWeight: 700,
  letterSpacing: '-0.02em',
  lineHeight: '11px',
  whiteSpace: 'nowrap',
  cursor: 'pointer',
  '&:hover': { background: 'rgba(255,255,255,0.25)' },
  '&:focus-visible': { outline: `2px solid ${COLORS.accent}` },
} as const;

function SmallButton({ label, onClick, accent, tooltip }: { label: string; onClick(): void; accent?: boolean; tooltip?: string }) {
  const button = (
    <Box
      component="button"
      type="button"
      data-learn-button={label}
      data-page-keys="Enter Space"
      onClick={onClick}
      sx={{ ...smallButtonSx, ...(accent && { background: COLORS.accent, borderColor: COLORS.accent }) }}
    >
      {label}
    </Box>
  );
  return tooltip ? (
    <Tooltip title={tooltip} disableInteractive>
      {button}
    </Tooltip>
  ) : (
    button
  );
}

/** Runs a switch that replaces the focused button, then focuses the button that took its place. */
function handFocus(change: () => void, next: string) {
  const had = document.activeElement;
  change();
  requestAnimationFrame(() => {
    if (!had?.isConnected) document.querySelector<HTMLElement>(next)?.focus();
  });
}

/** The knob mode for incoming controllers, with each mode's description. */
export function KnobModeMenu() {
  const text = useText();
  const mode = cleanKnobMode(useUiPrefsStore((s) => s.knobMode));
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const name = KNOB_MODES.find(([m]) => m === mode)![1];
  return (
    <>
      <Tooltip title={text('midiLearnKnobModeTooltip')} disableInteractive>
        <Box
          component="button"
          type="button"
          data-knob-mode=""
          aria-haspopup="menu"
          data-page-keys="Enter Space"
          onClick={(e) => setAnchor(e.currentTarget)}
          sx={{ ...smallButtonSx, flex: 'none', width: '100%', display: 'flex', justifyContent: 'center', gap: '3px' }}
        >
          {name}
          <span aria-hidden>▾</span>
        </Box>
      </Tooltip>
      <Menu open={!!anchor} anchorEl={anchor} onClose={() => setAnchor(null)} transitionDuration={0} slotProps={{ paper: { 'data-knob-mode-menu': '' } as object }}>
        {KNOB_MODES.map(([m, label, desc]) => (
          <MenuItem
            key={m}
            selected={m === mode}
            onClick={() => {
              useUiPrefsStore.getState().setKnobMode(m);
              setAnchor(null);
            }}
            sx={{ display: 'block', py: '3px', minHeight: 0 }}
          >
            <Box sx={{ fontSize: 12, fontWeight: 600 }}>{label}</Box>
            <Box sx={{ fontSize: 10.5, opacity: 0.8 }}>{text(desc)}</Box>
          </MenuItem>
        ))}
      </Menu>
    </>
  );
}

export function MidiLearnBar() {
  const text = useText();
  const s = useMidiLearnStore.getState;
  return (
    <Box data-midi-learn-bar="" sx={{ width: '100%', display: 'flex', flexDirection: 'column', gap: '3px' }}>
      <Box sx={{ display: 'flex', gap: '2px' }}>
        <SmallButton label="SAVE" onClick={() => s().save()} />
        <SmallButton label="LOAD" onClick={() => s().load()} />
      </Box>
      <Box sx={{ display: 'flex', gap: '2px' }}>
        <SmallButton label="CLEAR" onClick={() => s().clearAll()} />
        <SmallButton label="CLOSE" accent onClick={() => handFocus(s().close, '[data-cc-learn]')} />
      </Box>
      <Box sx={{ display: 'flex' }}>
        <SmallButton label="SET DEFAULT" tooltip={text('midiLearnSetDefaultTooltip')} onClick={() => s().setAsDefault()} />
      </Box>
      <Box sx={{ fontSize: 8, fontWeight: 700, textAlign: 'center', mt: '1px' }}>Knob Mode</Box>
      <KnobModeMenu />
    </Box>
  );
}

function MidiSocket() {
  return (
    <svg width="11" height="11" viewBox="0 0 12 12" aria-hidden>
      <circle cx="6" cy="6" r="5.2" fill="none" stroke="currentColor" strokeWidth="1.2" />
      {[[3.4, 6], [8.6, 6], [6, 3.4], [4.2, 4.2], [7.8, 4.2]].map(([x, y]) => (
        <circle key={`${x}${y}`} cx={x} cy={y} r="0.8" fill="currentColor" />
      ))}
    </svg>
  );
}

/** "CC Learn": switches learning on. */
export function MidiLearnEntry() {
  const text = useText();
  const tip = useSharedTooltip(text('midiLearnEntryTooltip'));
  return (
    <Box
      component="button"
      type="button"
      aria-label={text('midiLearnEntryTooltip')}
      {...tip}
      data-cc-learn=""
      data-page-keys="Enter Space"
      onClick={() => handFocus(useMidiLearnStore.getState().open, '[data-learn-button="CLOSE"]')}
      sx={{
        display: 'inline-flex',
        alignItems: 'center',
        gap: '3px',
        border: 'none',
        background: 'transparent',
        color: COLORS.ink,
        font: 'inherit',
        fontSize: 9,
        fontWeight: 700,
        whiteSpace: 'nowrap',
        cursor: 'pointer',
        '&:hover, &:focus-visible': { opacity: 1 },
        '&:focus-visible': { outline: `2px solid ${COLORS.accent}` },
      }}
    >
      <MidiSocket />
      CC Learn
    </Box>
  );
}

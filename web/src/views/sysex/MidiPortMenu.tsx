// The gear beside "SYSEX": the hardware link's MIDI In and MIDI Out. The menu grows upward from
// the bottom row, and each port list opens to the left, inside the frame.
import { useRef, useState } from 'react';
import { useOpenedOnce } from '../../controls/useOpenedOnce';
import ButtonBase from '@mui/material/ButtonBase';
import ListItemIcon from '@mui/material/ListItemIcon';
import ListItemText from '@mui/material/ListItemText';
import Menu from '@mui/material/Menu';
import MenuList from '@mui/material/MenuList';
import Paper from '@mui/material/Paper';
import Popper from '@mui/material/Popper';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { useMidiPortStore } from '../../stores/smallStores';
import { useText } from '../../texts/translate';
import { COLORS } from '../../theme/theme';

type Direction = 'in' | 'out';

function GearIcon() {
  return (
    <svg width="11" height="11" viewBox="0 0 16 16" aria-hidden="true">
      <path
        fill="currentColor"
        d="M6.6 0h2.8l.4 2.1 1.3.6 1.8-1.2 2 2-1.2 1.8.6 1.3 2.1.4v2.8l-2.1.4-.6 1.3 1.2 1.8-2 2-1.8-1.2-1.3.6-.4 2.1H6.6l-.4-2.1-1.3-.6-1.8 1.2-2-2 1.2-1.8-.6-1.3L0 9.4V6.6l2.1-.4.6-1.3-1.2-1.8 2-2 1.8 1.2 1.3-.6zM8 5.2a2.8 2.8 0 1 0 0 5.6 2.8 2.8 0 0 0 0-5.6z"
      />
    </svg>
  );
}

const MENU_SX = { '& .MuiMenuItem-root': { fontSize: 12, minHeight: 28 } } as const;

export function MidiPortMenu() {
  const text = useText();
  const { inputs, outputs, selectedIn, selectedOut, selectIn, selectOut, refresh } = useMidiPortStore();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [list, setList] = useState<{ direction: Direction; el: HTMLElement; keyboard: boolean } | null>(null);
  const menuOpened = useOpenedOnce(!!anchor);
  const gear = useRef<HTMLButtonElement>(null);

  const closeAll = () => {
    setList(null);
    setAnchor(null);
  };
  const choose = (direction: Direction, name: string) => {
    if (direction === 'in') selectIn(name);
    else selectOut(name);
    closeAll();
  };
  const openList = (direction: Direction, el: HTMLElement, keyboard = false) => {
    if (keyboard || list?.direction !== direction || list.el !== el) setList({ direction, el, keyboard });
  };

  const ports = list?.direction === 'in' ? inputs : outputs;
  const selected = list?.direction === 'in' ? selectedIn : selectedOut;
  const mark = (on: boolean) => <ListItemIcon sx={{ minWidth: '18px !important', fontSize: 12 }}>{on ? '✓' : ''}</ListItemIcon>;

  return (
    <>
      <Tooltip title={text('midiPortMenuTooltip')}>
        <ButtonBase
          ref={gear}
          aria-label={text('nameMidiPorts')}
          data-page-keys="Enter Space"
          aria-haspopup="menu"
          aria-expanded={anchor ? 'true' : undefined}
          data-midi-port-gear=""
          onClick={(e) => {
            refresh();
            setAnchor(e.currentTarget);
          }}
          sx={{ width: 14, height: 14, borderRadius: '3px', color: COLORS.ink, '&:hover': { background: 'rgba(0,0,0,0.1)' }, '&:focus-visible': { outline: '2px solid #4fc3f7' } }}
        >
          <GearIcon />
        </ButtonBase>
      </Tooltip>
      {menuOpened && (
        <Menu
          anchorEl={anchor}
          open={!!anchor}
          onClose={closeAll}
          anchorOrigin={{ vertical: 'top', horizontal: 'right' }}
          transformOrigin={{ vertical: 'bottom', horizontal: 'right' }}
          data-midi-port-menu=""
          disableEnforceFocus
          sx={MENU_SX}
        >
          {(['in', 'out'] as const).map((direction) => (
            <MenuItem
              key={direction}
              aria-haspopup="menu"
              aria-expanded={list?.direction === direction ? 'true' : undefined}
              onMouseEnter={(e) => openList(direction, e.currentTarget)}
              onClick={(e) => openList(direction, e.currentTarget, e.detail === 0)}
              onKeyDown={(e) => {
                if (e.key === 'ArrowLeft') {
                  e.preventDefault();
                  openList(direction, e.currentTarget, true);
                }
              }}
            >
              <ListItemText primary={text(direction === 'in' ? 'midiPortInLabel' : 'midiPortOutLabel')} slotProps={{ primary: { sx: { fontSize: 12 } } }} />
              <span aria-hidden="true" style={{ marginLeft: 12, opacity: 0.7 }}>
                ‹
              </span>
            </MenuItem>
          ))}
        </Menu>
      )}
      <Popper open={!!anchor && !!list} anchorEl={list?.el ?? null} placement="left-start" sx={{ zIndex: 1400 }} data-midi-port-list={list?.direction ?? ''}>
        <Paper elevation={8} sx={{ maxHeight: '60vh', overflowY: 'auto', maxWidth: 320, backgroundColor: '#d8dcde', color: '#1a2126', border: '1px solid rgba(0, 0, 0, 0.28)' }}>
          <MenuList
            autoFocusItem={list?.keyboard ?? false}
            aria-label={list ? text(list.direction === 'in' ? 'midiPortInLabel' : 'midiPortOutLabel') : undefined}
            sx={MENU_SX}
            onKeyDown={(e) => {
              if (e.key === 'Escape' || e.key === 'ArrowRight') {
                e.preventDefault();
                e.stopPropagation();
                const parent = list?.el;
                setList(null);
                parent?.focus();
              }
            }}
          >
            {(ports.length > 0 || selected !== '') && (
              <MenuItem onClick={() => list && choose(list.direction, '')} selected={selected === ''}>
                {mark(selected === '')}
                {text('midiPortNone')}
              </MenuItem>
            )}
            {ports.length === 0 ? (
              <MenuItem disabled>{text('midiPortNoDevices')}</MenuItem>
            ) : (
              ports.map((name) => (
                <MenuItem key={name} onClick={() => list && choose(list.direction, name)} selected={selected === name}>
                  {mark(selected === name)}
                  <span style={{ overflow: 'hidden', textOverflow: 'ellipsis' }}>{name}</span>
                </MenuItem>
              ))
            )}
          </MenuList>
        </Paper>
      </Popper>
    </>
  );
}

// Thirty-two library voices gathered into one TX81Z internal bank, written as a .mid file.
import { useCallback, useEffect, useState } from 'react';
import { useOpenedOnce } from '../../controls/useOpenedOnce';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import ButtonBase from '@mui/material/ButtonBase';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import IconButton from '@mui/material/IconButton';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { hostBridge } from '../../bridge/hostBridge';
import { useHostStateStore, type LibraryEntry } from '../../stores/hostStateStore';
import { useBankBuilderStore } from '../../sysex/bankBuilderStore';
import { I_SLOTS, iSlotText } from '../../sysex/sendPreview';
import { useText } from '../../texts/translate';
import { PresetFolderMenu } from '../presets/PresetFolderMenu';

const COLUMN = I_SLOTS / 2;
const emptySlots = (): (LibraryEntry | null)[] => Array.from({ length: I_SLOTS }, () => null);

export function BankBuilderDialog() {
  const text = useText();
  const { open, building, closeBuilder, setBuilding } = useBankBuilderStore();
  const opened = useOpenedOnce(open);
  const voices = useHostStateStore((s) => s.voices);
  const [slots, setSlots] = useState(emptySlots);
  const [picking, setPicking] = useState<{ slot: number; el: HTMLElement } | null>(null);

  useEffect(() => {
    if (!open) {
      setSlots(emptySlots());
      setPicking(null);
    }
  }, [open]);
  const closePicker = useCallback(() => setPicking(null), []);
  const ignoreOutside = useCallback(() => [picking?.el ?? null], [picking]);

  const setSlot = (slot: number, entry: LibraryEntry | null) => setSlots((s) => s.map((e, i) => (i === slot ? entry : e)));
  const create = () => {
    setBuilding(true);
    hostBridge.requestPresetAction({ operation: 'exportVoiceBankFile', slots: slots.map((e) => e?.path ?? null), name: 'TX81Z Bank' });
  };

  const column = (first: number) => (
    <Box role="table" aria-label={`${iSlotText(first)}–${iSlotText(first + COLUMN - 1)}`} sx={{ flex: 1, minWidth: 0 }}>
      <Box role="row" sx={{ display: 'grid', gridTemplateColumns: '56px 1fr 28px', fontSize: 11, fontWeight: 700, opacity: 0.7, pb: 0.5 }}>
        <span role="columnheader">{text('bankBuilderColSlot')}</span>
        <span role="columnheader">{text('bankBuilderColVoice')}</span>
      </Box>
      {Array.from({ length: COLUMN }, (_, i) => first + i).map((slot) => {
        const entry = slots[slot];
        return (
          <Box role="row" key={slot} data-bank-slot={slot} sx={{ display: 'grid', gridTemplateColumns: '56px 1fr 28px', alignItems: 'center', height: 26 }}>
            <Typography role="cell" variant="caption" sx={{ fontFamily: 'monospace' }}>
              {iSlotText(slot)}
            </Typography>
            <Box role="cell" sx={{ minWidth: 0 }}>
              <ButtonBase
                aria-label={text('nameBankSlotVoice', { slot: iSlotText(slot) })}
                aria-haspopup="menu"
                data-page-keys="Enter Space"
                disabled={building}
                onClick={(e) => setPicking({ slot, el: e.currentTarget })}
                sx={{
                  width: '100%',
                  justifyContent: 'flex-start',
                  px: 0.75,
                  height: 22,
                  borderRadius: '3px',
                  fontSize: 12,
                  background: 'rgba(255,255,255,0.06)',
                  opacity: entry ? 1 : 0.6,
                  '&:hover': { background: 'rgba(255,255,255,0.12)' },
                  '&:focus-visible': { outline: '2px solid #4fc3f7' },
                }}
              >
                <span style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{entry ? entry.name : text('bankBuilderInit')}</span>
              </ButtonBase>
            </Box>
            <Box role="cell">
              <Tooltip title={text('bankBuilderResetToInit')}>
                <span>
                  <IconButton size="small" aria-label={text('bankBuilderResetToInit')} disabled={!entry || building} onClick={() => setSlot(slot, null)} sx={{ p: '3px', fontSize: 13 }}>
                    ×
                  </IconButton>
                </span>
              </Tooltip>
            </Box>
          </Box>
        );
      })}
    </Box>
  );

  if (!opened) return null;
  return (
    <Dialog open={open} onClose={() => !building && closeBuilder()} maxWidth="md" fullWidth scroll="paper" disableEnforceFocus data-bank-builder="">
      <DialogTitle>{text('bankBuilderTitle')}</DialogTitle>
      <DialogContent dividers>
        <Typography variant="body2" sx={{ mb: 1.5 }}>
          {text('bankBuilderDesc')}
        </Typography>
        <Box sx={{ display: 'flex', gap: 3 }}>
          {column(0)}
          {column(COLUMN)}
        </Box>
      </DialogContent>
      <DialogActions>
        <Button color="inherit" disabled={building} onClick={closeBuilder}>
          {text('dialogCancel')}
        </Button>
        <Button variant="contained" disabled={building} onClick={create} startIcon={building ? <CircularProgress size={14} color="inherit" /> : undefined}>
          {text('bankBuilderCreate')}
        </Button>
      </DialogActions>
      <PresetFolderMenu
        entries={voices}
        anchorEl={picking?.el ?? null}
        open={!!picking}
        emptyText={text('libraryNoVoices')}
        currentPath={picking ? (slots[picking.slot]?.path ?? null) : null}
        onChoose={(entry) => {
          if (picking) setSlot(picking.slot, entry.isBuiltin ? null : entry);
          setPicking(null);
        }}
        onClose={closePicker}
        ignoreOutside={ignoreOutside}
      />
    </Dialog>
  );
}

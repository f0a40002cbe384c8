// Sending the active Performance to the TX81Z: where its voices go, what the unit cannot hold as
// the plug-in does, and a plain warning of what is overwritten.
import { useMemo, useState } from 'react';
import Alert from '@mui/material/Alert';
import AlertTitle from '@mui/material/AlertTitle';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Checkbox from '@mui/material/Checkbox';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import FormControlLabel from '@mui/material/FormControlLabel';
import MenuItem from '@mui/material/MenuItem';
import Select from '@mui/material/Select';
import Typography from '@mui/material/Typography';
import { hostBridge } from '../../bridge/hostBridge';
import { channelText, outputText, panText } from '../../performance/display';
import { useHostStateStore } from '../../stores/hostStateStore';
import { openHardwareWait } from '../../sysex/hardwareWait';
import {
  I_SLOTS,
  iSlotText,
  performanceSendPreview,
  PF_SLOTS,
  pfSlotText,
  slotRangeText,
  startSlotDisabled,
  type SendRecord,
} from '../../sysex/sendPreview';
import type { TextKey } from '../../texts/textTable';
import { t, useText } from '../../texts/translate';
import type { TextValues } from '../../texts/translate';

type Text = (key: TextKey, values?: TextValues) => string;

/** The notes under a part's line, in the order the user reads them. */
export function recordNotes(r: SendRecord, text: Text): string[] {
  const notes: string[] = [];
  if (r.hardwareName !== r.name) notes.push(text('perfSendNameOnUnit', { name: r.hardwareName }));
  if (r.lfoOwn && !r.lfoApproximated) notes.push(text('perfSendLfoOwnTo', { lfo: `LFO ${r.lfoSent}` }));
  if (r.lfoApproximated) notes.push(text('perfSendLfoApprox'));
  if (r.output === 0) notes.push(text('perfSendMuted'));
  if (r.panRounded) notes.push(text('perfSendPanRounded', { pan: panText(r.pan), output: outputText(r.output) }));
  if (r.receiveChannelChanged) notes.push(text('perfSendRcvOmni', { channel: channelText(r.receiveChannel) }));
  if (r.maxNotesReduced) notes.push(text('perfSendMaxNotesReduced', { from: r.maxNotes, to: r.maxNotesSent }));
  return notes;
}

const I_OPTIONS = Array.from({ length: I_SLOTS }, (_, i) => i);
const PF_OPTIONS = Array.from({ length: PF_SLOTS }, (_, i) => i);

export function PerformanceSendDialog({ onClose }: { onClose: () => void }) {
  const text = useText();
  const parts = useHostStateStore((s) => s.performanceParts);
  const multiTimbral = useHostStateStore((s) => s.performanceMultiTimbral);
  const [startSlot, setStartSlot] = useState(0);
  const [storePmem, setStorePmem] = useState(true);
  const [pmemSlot, setPmemSlot] = useState(0);
  const preview = useMemo(() => performanceSendPreview(parts, multiTimbral, startSlot), [parts, multiTimbral, startSlot]);
  const canSend = preview.parts.length > 0 && preview.fits;

  const send = () => {
    onClose();
    hostBridge.requestPresetAction({ operation: 'sendPerformanceToHardware', startSlot, storePmem, pmemSlot });
    openHardwareWait(() => t('perfSendWaitingTitle'), () => t('perfSendWaitingBody'), false);
  };

  return (
    <Dialog open onClose={onClose} maxWidth="sm" fullWidth scroll="paper" data-perf-send-dialog="">
      <DialogTitle>{text('perfSendTitle')}</DialogTitle>
      <DialogContent dividers sx={{ display: 'flex', flexDirection: 'column', gap: 1.5 }}>
        {canSend && (
          <Alert severity="warning" data-perf-send-warning="">
            <AlertTitle>{text('perfSendOverwriteTitle')}</AlertTitle>
            <div>{text('perfSendOverwriteSlots', { slots: slotRangeText(startSlot, preview.slotsUsed), count: preview.slotsUsed })}</div>
            <div>{text('perfSendOverwriteBody')}</div>
            {storePmem && <div>{text('perfSendOverwritePmem', { slot: pfSlotText(pmemSlot) })}</div>}
          </Alert>
        )}
        <Typography variant="body2">{text('perfSendIntro')}</Typography>
        <Box>
          <Typography variant="subtitle2">{text('perfSendDestination')}</Typography>
          <Box sx={{ display: 'flex', alignItems: 'center', flexWrap: 'wrap', columnGap: 2, rowGap: 1, mt: 0.5 }}>
            <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
              <Typography variant="body2">{text('perfSendStartSlot')}</Typography>
              <Select
                size="small"
                value={startSlot}
                onChange={(e) => setStartSlot(Number(e.target.value))}
                inputProps={{ 'aria-label': text('perfSendStartSlot') }}
                MenuProps={{ slotProps: { paper: { sx: { maxHeight: 300 } } } }}
              >
                {I_OPTIONS.map((slot) => (
                  <MenuItem key={slot} value={slot} disabled={startSlotDisabled(slot, preview.slotsUsed)}>
                    {iSlotText(slot)}
                  </MenuItem>
                ))}
              </Select>
            </Box>
            <Box sx={{ display: 'flex', alignItems: 'center', gap: 0.5 }}>
              <FormControlLabel
                sx={{ mr: 0.5 }}
                control={<Checkbox size="small" checked={storePmem} onChange={(e) => setStorePmem(e.target.checked)} />}
                label={<Typography variant="body2">{text('perfSendStorePmem')}</Typography>}
              />
              <Select
                size="small"
                value={pmemSlot}
                disabled={!storePmem}
                onChange={(e) => setPmemSlot(Number(e.target.value))}
                inputProps={{ 'aria-label': 'Performance memory slot' }}
                MenuProps={{ slotProps: { paper: { sx: { maxHeight: 300 } } } }}
              >
                {PF_OPTIONS.map((slot) => (
                  <MenuItem key={slot} value={slot}>
                    {pfSlotText(slot)}
                  </MenuItem>
                ))}
              </Select>
            </Box>
          </Box>
        </Box>
        <Box data-perf-send-preview="">
          <Typography variant="subtitle2">{text('perfSendPreviewTitle')}</Typography>
          {preview.parts.length === 0 ? (
            <Typography variant="body2">{text('perfSendNoParts')}</Typography>
          ) : !preview.fits ? (
            <Typography variant="body2" color="warning.main">
              {text('perfSendNoFit', { slot: iSlotText(startSlot), count: preview.slotsUsed })}
            </Typography>
          ) : (
            <>
              {preview.parts.map((r) => {
                const notes = recordNotes(r, text);
                return (
                  <Box key={r.part} data-preview-part={r.part} sx={{ mt: 0.5, overflowWrap: 'anywhere' }}>
                    <Typography variant="body2">
                      {`INST ${r.part + 1} → `}
                      <b>{iSlotText(r.slot)}</b>
                      {` ${r.name}${r.edited ? ' *' : ''}`}
                      {r.sharedWith !== null && ` (${text('perfSendSameAs', { part: r.sharedWith + 1 })})`}
                    </Typography>
                    {notes.length > 0 && (
                      <Typography variant="caption" component="div" sx={{ pl: 2, opacity: 0.8 }} data-preview-notes="">
                        {notes.join(' · ')}
                      </Typography>
                    )}
                  </Box>
                );
              })}
              <Typography variant="body2" sx={{ mt: 0.75 }}>
                {text(storePmem ? 'perfSendEditBuffer' : 'perfSendEditBufferStoreHint')}
              </Typography>
              {storePmem && <Typography variant="body2">{text('perfSendPmemLine', { slot: pfSlotText(pmemSlot) })}</Typography>}
            </>
          )}
        </Box>
      </DialogContent>
      <DialogActions>
        <Button color="inherit" onClick={onClose}>
          {text('dialogCancel')}
        </Button>
        <Button variant="contained" color="warning" disabled={!canSend} onClick={send}>
          {text('perfSendOverwriteAction')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}

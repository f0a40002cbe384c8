// The dialogs that edit the tables a Performance carries: user micro-tuning (octave or full
// keyboard), the chord table and the program-change table. They are modal dialogs of their own,
// so the result dialogs of their operations appear above them.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Tooltip from '@mui/material/Tooltip';
import { useEffect, useState, type ReactNode } from 'react';
import {
  CHORD_UNUSED,
  chordIndex,
  chordText,
  effectValue,
  fineText,
  MICRO_TUNE_TABLES,
  programEntry,
  programText,
  tableUsesKey,
  tuningParts,
  tuningReference,
  tuningOffsetText,
  tuningValue,
  TUNING_NOTE_MAX,
  TUNING_NOTE_MIN,
  userTable,
} from '../../performance/commonTables';
import { keyName, noteName } from '../../performance/display';
import { parseNoteText } from '../../performance/stepText';
import { useHeldValue } from '../../performance/heldValue';
import { sendCommonEdit, sendTableAction } from '../../performance/perfRequests';
import { useHostStateStore } from '../../stores/hostStateStore';
import { useText } from '../../texts/translate';
import { useLayoutStore } from '../../theme/layoutStore';
import { COLORS, MONO_FONT } from '../../theme/theme';
import { OptionBox, StepValueBox, usePerfSizes } from './perfControls';

export type TableDialogKind = 'octave' | 'full' | 'chord' | 'program';

const KEY_OPTIONS = Array.from({ length: 12 }, (_, k) => ({ value: k, label: keyName(k) }));
const BUILT_IN_OPTIONS = MICRO_TUNE_TABLES.map((label, value) => ({ value, label })).filter((o) => o.value >= 2);

/** One indexed value of a common table, held and throttled like the part fields. */
export function CommonTableCell(props: { field: string; index: number; value: number; min: number; max: number; format?: (v: number) => string; resetValue?: number; dragPx?: number; pageStep?: number; label: string }) {
  const [shown, hold] = useHeldValue(props.value);
  return (
    <StepValueBox
      label={props.label}
      value={shown}
      min={props.min}
      max={props.max}
      format={props.format}
      resetValue={props.resetValue}
      dragPx={props.dragPx}
      pageStep={props.pageStep}
      onChange={(v, final) => {
        hold(v);
        sendCommonEdit(props.field, v, final, props.index);
      }}
    />
  );
}

function TableDialog({ open, onClose, title, wide, children, name }: { open: boolean; onClose: () => void; title: string; wide?: boolean; children: ReactNode; name: string }) {
  const text = useText();
  // Drawn scaled up with the page; a wide table's box is as wide as its columns need.
  const zoom = useLayoutStore((s) => s.zoom);
  const zoomed = zoom > 1 ? { transform: `scale(${zoom})` } : {};
  return (
    <Dialog
      open={open}
      onClose={onClose}
      data-table-editor={name}
      maxWidth={false}
      slotProps={{ paper: { sx: { width: wide ? 'fit-content' : `min(440px, ${90 / zoom}vw)`, minWidth: `min(440px, ${90 / zoom}vw)`, maxWidth: `${90 / zoom}vw`, maxHeight: `${90 / zoom}vh`, background: '#2b3339', ...zoomed } } }}
    >
      <DialogTitle sx={{ pb: 1 }}>{title}</DialogTitle>
      {/* Notes and buttons wrap to the table's width rather than widen the box. */}
      <DialogContent dividers sx={{ display: 'flex', flexDirection: 'column', gap: 1, fontSize: 13, ...(wide && { '& > :not([data-program-grid], [data-tuning-grid])': { contain: 'inline-size' } }) }}>
        {children}
      </DialogContent>
      <DialogActions>
        <Button color="inherit" onClick={onClose}>{text('dialogClose')}</Button>
      </DialogActions>
    </Dialog>
  );
}

function ToolButton({ label, onClick, disabled, tooltip }: { label: string; onClick: () => void; disabled?: boolean; tooltip?: string }) {
  const b = (
    <Button size="small" variant="outlined" color="inherit" disabled={disabled} onClick={onClick} data-page-keys="Enter Space" sx={{ whiteSpace: 'nowrap', flexShrink: 0 }}>
      {label}
    </Button>
  );
  return tooltip ? (
    <Tooltip title={tooltip} disableInteractive>
      <span>{b}</span>
    </Tooltip>
  ) : (
    b
  );
}

const Note = ({ children, data }: { children: ReactNode; data?: string }) => (
  <Box data-table-note={data} sx={{ color: 'text.secondary', fontSize: 12, lineHeight: 1.35 }}>
    {children}
  </Box>
);

function FileButtons({ table, extension, present }: { table: string; extension: string; present: boolean }) {
  const text = useText();
  const note = text('perfTableFileNote', { extension });
  return (
    <>
      <ToolButton label={text('perfTableLoadFile')} tooltip={note} onClick={() => sendTableAction({ operation: 'loadTableFile', table })} />
      <ToolButton label={text('perfTableSaveFile')} tooltip={note} disabled={!present} onClick={() => sendTableAction({ operation: 'saveTableFile', table })} />
    </>
  );
}

function HardwareButtons({ table, kind, present }: { table: string; kind: string; present: boolean }) {
  const text = useText();
  return (
    <>
      <ToolButton label={text('perfTableReceive')} onClick={() => sendTableAction({ operation: 'requestHardwareDump', kind })} />
      <ToolButton label={text('perfTableSend')} tooltip={text('perfTableSendNote')} disabled={!present} onClick={() => sendTableAction({ operation: 'dumpTableToHardware', table })} />
    </>
  );
}

function NoPortNote() {
  const text = useText();
  const port = useHostStateStore((s) => s.hardwareOutPort);
  return port === '' ? <Note data="no-port">{text('perfTableNoPortNote')}</Note> : null;
}

const toolRowSx = { display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 1 } as const;

function TuningRow({ field, index, stored, full }: { field: string; index: number; stored: number | undefined; full: boolean }) {
  const text = useText();
  const { k } = usePerfSizes();
  const ref = tuningReference(full, index);
  const [held, hold] = useHeldValue(tuningParts(stored).value);
  const { note, fine } = tuningParts(held);
  // Each box edits its half and sends the whole stored value.
  const edit = (v: number, final: boolean) => {
    hold(v);
    sendCommonEdit(field, v, final, index);
  };
  const keyLabel = full ? noteName(index) : keyName(index);
  return (
    <Box data-tuning-row={index} sx={{ display: 'grid', gridTemplateColumns: `${Math.round(36 * k)}px ${Math.round(52 * k)}px ${Math.round(44 * k)}px ${Math.round(64 * k)}px`, gap: '4px', alignItems: 'center' }}>
      <Box sx={{ fontFamily: MONO_FONT }}>{keyLabel}</Box>
      <StepValueBox
        label={text('nameTuningNote', { key: keyLabel })}
        value={note}
        min={TUNING_NOTE_MIN}
        max={TUNING_NOTE_MAX}
        format={noteName}
        parse={parseNoteText}
        pageStep={12}
        resetValue={Math.min(TUNING_NOTE_MAX, Math.max(TUNING_NOTE_MIN, ref))}
        onChange={(v, final) => edit(tuningValue(v, fine), final)}
      />
      <StepValueBox label={text('nameTuningFine', { key: keyLabel })} value={fine} min={0} max={63} format={fineText} resetValue={0} onChange={(v, final) => edit(tuningValue(note, v), final)} />
      <Box data-tuning-offset="" sx={{ fontFamily: MONO_FONT, textAlign: 'right', whiteSpace: 'nowrap' }}>
        {tuningOffsetText(held, ref)}¢
      </Box>
    </Box>
  );
}

export function TuningTableEditor({ full, open, onClose }: { full: boolean; open: boolean; onClose: () => void }) {
  const text = useText();
  const common = useHostStateStore((s) => s.performanceCommon);
  const [preset, setPreset] = useState(3);
  const [key, setKey] = useState(0);
  const field = full ? 'microTuneFull' : 'microTuneOctave';
  const table = userTable(common?.[field]);
  const name = full ? 'full' : 'octave';
  const size = full ? 128 : 12;
  const columns = full ? 4 : 1;
  const perColumn = size / columns;
  return (
    <TableDialog open={open} onClose={onClose} title={text(full ? 'perfTableFullTitle' : 'perfTableOctaveTitle')} wide={full} name={name}>
      <Note>{text('perfTableEmbeddedNote')}</Note>
      <Box sx={toolRowSx}>
        <ToolButton label={text('perfTableInitEqual')} onClick={() => sendTableAction({ operation: 'initPerformanceTable', table: name })} />
        <Box sx={{ width: 170 }}>
          <OptionBox label={text('nameBuiltInTable')} value={preset} options={BUILT_IN_OPTIONS} onChange={setPreset} />
        </Box>
        <Box sx={{ width: 48 }}>
          <OptionBox label={text('nameBuiltInTableKey')} value={key} options={KEY_OPTIONS} onChange={setKey} dimmed={!tableUsesKey(preset)} />
        </Box>
        <ToolButton label={text('perfTableCopyPreset')} onClick={() => sendTableAction({ operation: 'initPerformanceTable', table: name, preset, key })} />
        <Box sx={{ flex: 1 }} />
        <HardwareButtons table={name} kind={field} present={!!table} />
        <FileButtons table={name} extension={full ? '.klfulltune' : '.klocttune'} present={!!table} />
      </Box>
      <NoPortNote />
      {table ? (
        <>
          <Note>{text('perfTableTuningColumns')}</Note>
          <Box data-tuning-grid="" sx={{ display: 'flex', gap: 2, overflow: 'auto', minHeight: 0 }}>
            {Array.from({ length: columns }, (_, c) => (
              <Box key={c} data-tuning-column={c} sx={{ display: 'flex', flexDirection: 'column', gap: '2px', flexShrink: 0 }}>
                {Array.from({ length: perColumn }, (_, r) => {
                  const i = c * perColumn + r;
                  return <TuningRow key={i} field={field} index={i} stored={table[i]} full={full} />;
                })}
              </Box>
            ))}
          </Box>
        </>
      ) : (
        <Box data-tuning-empty="" sx={{ py: 2, textAlign: 'center' }}>
          <Box sx={{ fontWeight: 600, mb: 0.5 }}>{text('perfTableTuningEmptyTitle')}</Box>
          <Note>{text('perfTableTuningEmptyBody')}</Note>
        </Box>
      )}
    </TableDialog>
  );
}

/** Closes a dialog whose table went away. */
function useCloseWhenAbsent(open: boolean, present: boolean, onClose: () => void) {
  useEffect(() => {
    if (open && !present) onClose();
  }, [open, present, onClose]);
}

export function ChordTableEditor({ open, onClose }: { open: boolean; onClose: () => void }) {
  const text = useText();
  const common = useHostStateStore((s) => s.performanceCommon);
  const data = userTable(common?.effectData);
  useCloseWhenAbsent(open, !!data, onClose);
  const { k } = usePerfSizes();
  const clearAll = () => {
    for (let key = 0; key < 12; key++) {
      for (let note = 0; note < 4; note++) {
        const i = chordIndex(key, note);
        if (effectValue(data, i, 0, CHORD_UNUSED) !== CHORD_UNUSED) sendCommonEdit('effectData', CHORD_UNUSED, true, i);
      }
    }
  };
  return (
    <TableDialog open={open && !!data} onClose={onClose} title={text('perfTableChordTitle')} name="chord">
      <Note>{text('perfTableEmbeddedNote')}</Note>
      <Note>{text('perfTableChordNote')}</Note>
      <Box sx={toolRowSx}>
        <ToolButton label={text('perfTableChordClear')} onClick={clearAll} />
        <Box sx={{ flex: 1 }} />
        <FileButtons table="chord" extension=".klchord" present={!!data} />
      </Box>
      <Box data-chord-grid="" sx={{ display: 'grid', gridTemplateColumns: `${Math.round(28 * k)}px repeat(4, ${Math.round(56 * k)}px)`, gap: '3px', alignItems: 'center', overflow: 'auto' }}>
        <Box />
        {[1, 2, 3, 4].map((n) => (
          <Box key={n} sx={{ textAlign: 'center', fontSize: 12, color: COLORS.lightOnDark, whiteSpace: 'nowrap' }}>{`Note ${n}`}</Box>
        ))}
        {Array.from({ length: 12 }, (_, key) => [
          <Box key={`k${key}`} sx={{ fontFamily: MONO_FONT }}>
            {keyName(key)}
          </Box>,
          ...[0, 1, 2, 3].map((note) => {
            const i = chordIndex(key, note);
            return (
              <CommonTableCell
                key={i}
                field="effectData"
                index={i}
                value={effectValue(data, i, 0, CHORD_UNUSED)}
                min={0}
                max={CHORD_UNUSED}
                format={chordText}
                resetValue={24}
                label={text('nameChordNote', { key: keyName(key), n: note + 1 })}
              />
            );
          }),
        ])}
      </Box>
    </TableDialog>
  );
}

export function ProgramTableEditor({ open, onClose }: { open: boolean; onClose: () => void }) {
  const text = useText();
  const common = useHostStateStore((s) => s.performanceCommon);
  const table = userTable(common?.programTable);
  useCloseWhenAbsent(open, !!table, onClose);
  const { k } = usePerfSizes();
  return (
    <TableDialog open={open && !!table} onClose={onClose} title={text('perfTableProgramTitle')} wide name="program">
      <Note>{text('perfTableEmbeddedNote')}</Note>
      <Note>{text('perfTableProgramNote')}</Note>
      <Box sx={toolRowSx}>
        <ToolButton label={text('perfTableInitIdentity')} onClick={() => sendTableAction({ operation: 'initPerformanceTable', table: 'program' })} />
        <Box sx={{ flex: 1 }} />
        <HardwareButtons table="program" kind="programTable" present={!!table} />
        <FileButtons table="program" extension=".klpctable" present={!!table} />
      </Box>
      <NoPortNote />
      <Box data-program-grid="" sx={{ display: 'flex', gap: 3, overflow: 'auto', minHeight: 0 }}>
        {[0, 1, 2, 3].map((c) => (
          <Box key={c} sx={{ display: 'flex', flexDirection: 'column', gap: '2px', flexShrink: 0 }}>
            {Array.from({ length: 32 }, (_, r) => {
              const i = c * 32 + r;
              return (
                <Box key={i} sx={{ display: 'grid', gridTemplateColumns: `${Math.round(54 * k)}px ${Math.round(60 * k)}px`, gap: '4px', alignItems: 'center' }}>
                  <Box sx={{ fontFamily: MONO_FONT, whiteSpace: 'nowrap' }}>{`PC ${i + 1}`}</Box>
                  <CommonTableCell field="programTable" index={i} value={programEntry(table, i)} min={0} max={183} format={programText} resetValue={i} dragPx={2} pageStep={32} label={`PC ${i + 1}`} />
                </Box>
              );
            })}
          </Box>
        ))}
      </Box>
    </TableDialog>
  );
}

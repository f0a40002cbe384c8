// The Performance's common settings as the TX81Z has them: micro-tuning, the effect with its
// data, assign mode, MIDI routing and the program-change table.
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import { useCallback, useState, type ReactNode } from 'react';
import { EFFECT_NAMES, EFFECT_ROWS, effectValue, FULL_TABLE, MICRO_TUNE_TABLES, OCTAVE_TABLE, tableUsesKey, userTable, type EffectRow } from '../../performance/commonTables';
import { keyName } from '../../performance/display';
import { useHeldValue } from '../../performance/heldValue';
import { sendCommonEdit } from '../../performance/perfRequests';
import { readPart } from '../../performance/parts';
import { useHostStateStore } from '../../stores/hostStateStore';
import { useText } from '../../texts/translate';
import { COLORS } from '../../theme/theme';
import { OptionBox, usePerfSizes, type OptionItem } from './perfControls';
import { ChordTableEditor, CommonTableCell, ProgramTableEditor, TuningTableEditor, type TableDialogKind } from './TableEditors';

const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const KEY_OPTIONS = Array.from({ length: 12 }, (_, k) => ({ value: k, label: keyName(k) }));
const EFFECT_OPTIONS = EFFECT_NAMES.map((label, value) => ({ value, label }));
const ASSIGN_OPTIONS = [
  { value: 0, label: 'Normal' },
  { value: 1, label: 'Alternate' },
];
const MIDI_OPTIONS = [
  { value: 0, label: 'All' },
  { value: 1, label: 'Multi' },
];

/** A common setting chosen from a list: held until the snapshot agrees, sent as a final edit. */
function CommonOption(props: { field: string; value: number; options: readonly OptionItem[]; label: string; tooltip?: string; dimmed?: boolean; index?: number }) {
  const [shown, hold] = useHeldValue(props.value);
  return (
    <OptionBox
      label={props.label}
      value={shown}
      options={props.options}
      tooltip={props.tooltip}
      dimmed={props.dimmed}
      onChange={(v) => {
        hold(v);
        sendCommonEdit(props.field, v, true, props.index);
      }}
    />
  );
}

function Labelled({ label, width, children }: { label: string; width: number; children: ReactNode }) {
  const { k, fontPx } = usePerfSizes();
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: '4px', flexShrink: 0 }}>
      <Box sx={{ fontVariant: 'small-caps', fontSize: fontPx - 1, fontWeight: 600, color: COLORS.lightOnDark, whiteSpace: 'nowrap' }}>{label}</Box>
      <Box sx={{ width: Math.round(width * k) }}>{children}</Box>
    </Box>
  );
}

function PanelButton({ label, onClick, tooltip, name }: { label: string; onClick: () => void; tooltip?: string; name?: string }) {
  const { boxH, fontPx } = usePerfSizes();
  const button = (
    <Box
      component="button"
      type="button"
      aria-label={name}
      data-page-keys="Enter Space"
      onClick={onClick}
      sx={{
        all: 'unset',
        boxSizing: 'border-box',
        height: boxH,
        px: '8px',
        display: 'inline-flex',
        alignItems: 'center',
        borderRadius: '4px',
        border: '1px solid rgba(255,255,255,0.3)',
        background: 'rgba(0,0,0,0.25)',
        color: COLORS.lightOnDark,
        fontSize: fontPx,
        whiteSpace: 'nowrap',
        cursor: 'pointer',
        '&:hover': { background: COLORS.darkFillHover },
        '&:focus-visible': { outline: `2px solid ${COLORS.accent}`, outlineOffset: 1 },
      }}
    >
      {label}
    </Box>
  );
  // Always in its tooltip, an empty one while there is no note: the Edit / Empty buttons gain and
  // lose theirs as a table comes and goes, and a button drawn anew then would drop the focus (the
  // table dialog's, which returns to it).
  return (
    <Tooltip title={tooltip ?? null} disableInteractive>
      {button}
    </Tooltip>
  );
}

function Row({ caption, children }: { caption: string; children: ReactNode }) {
  const { fontPx } = usePerfSizes();
  return (
    <Box data-panel-row={caption} sx={{ display: 'flex', alignItems: 'center', gap: '10px', flexWrap: 'wrap', rowGap: '4px' }}>
      {/* The primary colour's light tone: its main red reads at under 4.5:1 on the dark panel. */}
      <Box sx={{ color: 'primary.light', fontWeight: 700, fontSize: fontPx, minWidth: 64, whiteSpace: 'nowrap' }}>{caption}</Box>
      {children}
    </Box>
  );
}

function EffectCells({ rows, data, tooltip }: { rows: readonly EffectRow[]; data: number[] | null; tooltip?: string }) {
  return (
    <>
      {rows.map((r) => (
        <Labelled key={r.index} label={r.label} width={r.options ? 76 : 58}>
          {r.options ? (
            <CommonOption
              field="effectData"
              index={r.index}
              label={r.label}
              value={effectValue(data, r.index, r.min, r.max)}
              options={r.options.map((label, value) => ({ value, label }))}
              tooltip={tooltip}
            />
          ) : (
            <Tooltip title={tooltip ?? ''} disableInteractive>
              <Box>
                <CommonTableCell field="effectData" index={r.index} value={effectValue(data, r.index, r.min, r.max)} min={r.min} max={r.max} format={r.text} resetValue={r.def} label={r.label} />
              </Box>
            </Tooltip>
          )}
        </Labelled>
      ))}
    </>
  );
}

export function PerformanceHardwarePanel() {
  const text = useText();
  const common = useHostStateStore((s) => s.performanceCommon) ?? {};
  const parts = useHostStateStore((s) => s.performanceParts);
  const multi = useHostStateStore((s) => s.performanceMultiTimbral);
  const { k } = usePerfSizes();
  const [dialog, setDialog] = useState<TableDialogKind | null>(null);
  const close = useCallback(() => setDialog(null), []);

  const table = num(common.microTuneTable, 2);
  const octave = userTable(common.microTuneOctave);
  const full = userTable(common.microTuneFull);
  const effect = num(common.effectSelect, 0);
  const data = userTable(common.effectData);
  // An empty user table cannot be chosen while a playing part tunes with it.
  const tuningInUse = parts.some((p) => p && typeof p === 'object' && readPart(p).maxNotes > 0 && readPart(p).microTune);
  // The user tables are named in the page's language; the built-in ones as the unit names them.
  const tableOptions = MICRO_TUNE_TABLES.map((unitName, value) => {
    const empty = (value === OCTAVE_TABLE && !octave) || (value === FULL_TABLE && !full);
    const label = value === OCTAVE_TABLE ? text('perfHwUserOctaveTable') : value === FULL_TABLE ? text('perfHwUserFullTable') : unitName;
    return { value, label: empty ? text('perfHwUserTableEmpty', { table: label }) : label, disabled: empty && tuningInUse };
  });
  const [effectShown, holdEffect] = useHeldValue(effect);

  return (
    <Box data-performance-hardware-panel="" sx={{ display: 'flex', gap: 2, flexShrink: 0, py: '6px', px: 1, borderRadius: 1, background: 'rgba(0,0,0,0.22)', overflowX: 'auto' }}>
      <Box sx={{ display: 'flex', flexDirection: 'column', gap: '6px', flex: '1 1 auto', minWidth: 0 }}>
        <Row caption="µ TUNE">
          <Labelled label={text('perfHwTable')} width={150}>
            <CommonOption field="microTuneTable" label={text('nameMicroTuneTable')} value={table} options={tableOptions} />
          </Labelled>
          <Labelled label={text('perfHwKey')} width={40}>
            <CommonOption
              field="microTuneKey"
              label={text('nameMicroTuneKey')}
              value={num(common.microTuneKey, 0)}
              options={KEY_OPTIONS}
              dimmed={!tableUsesKey(table)}
              tooltip={tableUsesKey(table) ? undefined : text('perfHwKeyUnusedNote')}
            />
          </Labelled>
          <Labelled label={text('perfHwOctave')} width={62}>
            <PanelButton label={text(octave ? 'perfHwEdit' : 'perfHwEmpty')} name={text('nameEditOctaveTable')} tooltip={octave ? undefined : text('perfHwUserTableEmptyNote')} onClick={() => setDialog('octave')} />
          </Labelled>
          <Labelled label={text('perfHwFull')} width={62}>
            <PanelButton label={text(full ? 'perfHwEdit' : 'perfHwEmpty')} name={text('nameEditFullTable')} tooltip={full ? undefined : text('perfHwUserTableEmptyNote')} onClick={() => setDialog('full')} />
          </Labelled>
        </Row>
        <Row caption="EFFECT">
          <Box sx={{ display: 'flex', alignItems: 'center', gap: '4px' }}>
            {/* The effects are named as the unit names them, in either language. */}
            <Box translate="no" sx={{ width: Math.round(66 * k) }}>
              <OptionBox
                label={text('namePerformanceEffect')}
                value={effectShown}
                options={EFFECT_OPTIONS}
                onChange={(v) => {
                  holdEffect(v);
                  sendCommonEdit('effectSelect', v, true);
                }}
              />
            </Box>
            <PanelButton label="↻" name={text('nameRetriggerEffect')} tooltip={text('perfHwRetriggerNote')} onClick={() => sendCommonEdit('effectSelect', effectShown, true)} />
          </Box>
          {effectShown === 1 && <EffectCells rows={EFFECT_ROWS.delay} data={data} />}
          {effectShown === 2 && <EffectCells rows={EFFECT_ROWS.pan} data={data} tooltip={text('perfHwPanNote')} />}
          {effectShown === 3 && (
            <Labelled label={text('perfTableNameChord')} width={62}>
              <PanelButton label={text('perfHwEdit')} name={text('nameEditChordTable')} onClick={() => setDialog('chord')} />
            </Labelled>
          )}
        </Row>
      </Box>
      <Box sx={{ width: '1px', alignSelf: 'stretch', background: 'rgba(255,255,255,0.18)', flexShrink: 0 }} />
      <Box sx={{ display: 'flex', flexDirection: 'column', gap: '6px', flexShrink: 0 }}>
        <Row caption="ASSIGN">
          <Box sx={{ width: Math.round(90 * k) }}>
            <CommonOption field="assignMode" label={text('nameAssignMode')} value={num(common.assignMode, 0)} options={ASSIGN_OPTIONS} />
          </Box>
          <Labelled label="MIDI" width={64}>
            <CommonOption field="multiTimbral" label={text('nameMidiRouting')} value={multi ? 1 : 0} options={MIDI_OPTIONS} tooltip={text('perfHwMidiRoutingNote')} />
          </Labelled>
        </Row>
        <Row caption="PC TABLE">
          <PanelButton label={text('perfHwEdit')} name={text('nameEditProgramTable')} onClick={() => setDialog('program')} />
        </Row>
      </Box>
      <TuningTableEditor full={false} open={dialog === 'octave'} onClose={close} />
      <TuningTableEditor full open={dialog === 'full'} onClose={close} />
      <ChordTableEditor open={dialog === 'chord'} onClose={close} />
      <ProgramTableEditor open={dialog === 'program'} onClose={close} />
    </Box>
  );
}

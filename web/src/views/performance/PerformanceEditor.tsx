// Performance mode's editor: the column header with the voice budget, one row per part, the
// hardware parameters toggle and, while it is on, the hardware panel.
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { perfThrottle } from '../../performance/perfRequests';
import { isOverCapacity, maxNotesLimit, partVoiceLabel, readPart, voiceTotal } from '../../performance/parts';
import { useHostStateStore } from '../../stores/hostStateStore';
import { useUiPrefsStore } from '../../stores/uiPrefsStore';
import { useText } from '../../texts/translate';
import { lerpScale, useLayoutStore } from '../../theme/layoutStore';
import { COLORS } from '../../theme/theme';
import { HintPopover } from '../HintPopover';
import { PartVoiceMenu } from './PartVoiceMenu';
import { PerformanceHardwarePanel } from './PerformanceHardwarePanel';
import { ERROR_COLOR, usePerfSizes } from './perfControls';
import { PerformancePartRow, rowColumns } from './PerformancePartRow';

const HEADER: [string, string][] = [
  ['Key Lo', 'perfKeyLow'],
  ['Key Hi', 'perfKeyHigh'],
  ['Detune', 'perfDetune'],
  ['Shift', 'perfShift'],
  ['Pan', 'perfPan'],
  ['Volume', 'perfVolume'],
];
const HARDWARE_HEADER: [string, string][] = [
  ['LFO', 'perfLfo'],
  ['Rcv Ch', 'perfRcvCh'],
  ['µ Tune', 'perfMicroTune'],
];

function PerformancePartsHeader({ hardware, total, polyphony, over }: { hardware: boolean; total: number; polyphony: number; over: boolean }) {
  const text = useText();
  const { fontPx, k } = usePerfSizes();
  const cell = (label: string, topic: string) => (
    <Box key={topic} data-header-cell={topic} sx={{ textAlign: 'center', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
      <HintPopover topic={topic}>{label}</HintPopover>
    </Box>
  );
  const voices = (
    <Box data-header-cell="perfVoices" sx={{ textAlign: 'center', whiteSpace: 'nowrap', ...(over && { color: ERROR_COLOR, fontWeight: 700 }) }}>
      <HintPopover topic="perfVoices">{`Voices ${total}/${polyphony}`}</HintPopover>
    </Box>
  );
  return (
    <Box
      data-parts-header=""
      sx={{ display: 'grid', gridTemplateColumns: rowColumns(k, hardware), columnGap: '4px', alignItems: 'end', fontSize: fontPx - 1, fontWeight: 600, color: COLORS.lightOnDark, flexShrink: 0 }}
    >
      <Box />
      <Box />
      {cell('Voice', 'perfVoice')}
      {/* Always the same tree, the tooltip empty while the budget holds: the caption is a button,
          and drawing it anew when the budget tips would drop its focus and close its hint. */}
      <Tooltip title={over ? text('perfVoicesOverCapacity', { polyphony }) : null} disableInteractive>
        {voices}
      </Tooltip>
      {HEADER.map(([label, topic]) => cell(label, topic))}
      {hardware && HARDWARE_HEADER.map(([label, topic]) => cell(label, topic))}
      {hardware && <Box />}
    </Box>
  );
}

export function HardwareParamsToggle() {
  const text = useText();
  const open = useUiPrefsStore((s) => s.performanceHardwareOpen);
  const { boxH, fontPx, k } = usePerfSizes();
  return (
    <Box
      component="button"
      type="button"
      aria-label={text('nameToggleHardware')}
      aria-expanded={open}
      data-page-keys="Enter Space"
      data-hardware-toggle=""
      onClick={() => useUiPrefsStore.getState().setPerformanceHardwareOpen(!open)}
      sx={{
        all: 'unset',
        boxSizing: 'border-box',
        alignSelf: 'center',
        flexShrink: 0,
        width: Math.round(280 * k),
        height: boxH,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        gap: '6px',
        borderRadius: '4px',
        border: '1px solid rgba(255,255,255,0.25)',
        background: open ? COLORS.darkFill : 'rgba(0,0,0,0.25)',
        color: COLORS.lightOnDark,
        fontSize: fontPx,
        fontWeight: 600,
        cursor: 'pointer',
        '&:hover': { background: COLORS.darkFillHover },
        '&:focus-visible': { outline: `2px solid ${COLORS.accent}`, outlineOffset: 1 },
      }}
    >
      Hardware parameters
      <span aria-hidden="true">{open ? '▲' : '▼'}</span>
    </Box>
  );
}

export function PerformanceEditor() {
  const rawParts = useHostStateStore((s) => s.performanceParts);
  const polyphony = useHostStateStore((s) => s.polyphony);
  const flagged = useHostStateStore((s) => s.performanceOverCapacity);
  const hardware = useUiPrefsStore((s) => s.performanceHardwareOpen);
  const { boxH } = usePerfSizes();
  const uiScale = useLayoutStore((s) => s.uiScale);
  const [menu, setMenu] = useState<{ part: number; anchor: HTMLElement } | null>(null);

  // Leaving Performance mode takes the waiting edits with it.
  useEffect(() => () => perfThrottle.cancelAll(), []);

  const parts = useMemo(() => rawParts.slice(0, 8).map((p) => (p && typeof p === 'object' ? readPart(p) : null)), [rawParts]);
  const present = parts.filter((p) => p !== null);
  const total = voiceTotal(present);
  const over = isOverCapacity(total, polyphony, flagged);
  const openMenu = useCallback((part: number, anchor: HTMLElement) => setMenu((m) => (m?.anchor === anchor ? null : { part, anchor })), []);
  const closeMenu = useCallback(() => setMenu(null), []);
  const menuPart = menu ? parts[menu.part] : null;

  return (
    <Box
      data-performance-editor=""
      sx={{
        flex: 1,
        minWidth: 0,
        minHeight: 0,
        display: 'flex',
        flexDirection: 'column',
        // Room between the header, rows, button and panel grows from what fits the smallest window.
        gap: `${Math.round(lerpScale(4, 6, uiScale))}px`,
        p: `${Math.round(lerpScale(6, 8, uiScale))}px`,
        borderRadius: 1.5,
        background: 'rgba(20,26,30,0.55)',
        border: '1px solid rgba(255,255,255,0.12)',
        overflow: 'auto',
      }}
    >
      <PerformancePartsHeader hardware={hardware} total={total} polyphony={polyphony} over={over} />
      <Box data-part-rows="" sx={{ flex: '1 0 auto', display: 'flex', flexDirection: 'column', gap: hardware ? '2px' : '4px' }}>
        {parts.map((view, part) =>
          view ? (
            <PerformancePartRow
              key={part}
              part={part}
              view={view}
              hardware={hardware}
              overCapacity={over}
              maxNotesLimit={maxNotesLimit(view.maxNotes, total, polyphony)}
              onOpenVoiceMenu={openMenu}
            />
          ) : null,
        )}
      </Box>
      <Box sx={{ display: 'flex', justifyContent: 'center', flexShrink: 0, minHeight: boxH }}>
        <HardwareParamsToggle />
      </Box>
      {hardware && <PerformanceHardwarePanel />}
      <PartVoiceMenu
        part={menu?.part ?? null}
        anchor={menu?.anchor ?? null}
        label={menuPart ? partVoiceLabel(menuPart) : null}
        currentPath={menuPart?.sourcePath || null}
        onClose={closeMenu}
      />
    </Box>
  );
}

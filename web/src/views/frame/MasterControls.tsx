// MASTER TUNE and POLYPHONY, in the narrow column beside the effect chain.
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import { useRef, useState } from 'react';
import { HorizontalSlider } from '../../controls/HorizontalSlider';
import { useSharedTooltip } from '../../controls/SharedTooltip';
import { useWheel } from '../../controls/useWheel';
import { ValueEntryPopover } from '../../controls/ValueEntryPopover';
import { isFine, wheelDirection } from '../../controls/wheelStep';
import { MASTER_TUNE_WHEEL_STEP, masterTuneOf, masterTuneValue, parseMasterTune, POLYPHONY_CHOICES, polyphonyChoice, polyphonyValue } from '../../frame/masterValues';
import { paramModuleId } from '../../modules/moduleIds';
import { ModuleControl } from '../../modules/moduleRegistry';
import { useParamStore, writeWithGesture } from '../../params/paramStore';
import { Param } from '../../params/paramTables';
import { COLORS, MONO_FONT } from '../../theme/theme';
import { HintPopover } from '../HintPopover';
import { useText } from '../../texts/translate';

const caption = { fontSize: 9.5, lineHeight: 1.15, fontWeight: 600, whiteSpace: 'nowrap', color: COLORS.ink } as const;
const signed = (n: number) => (n > 0 ? `+${n}` : String(n));

export function MasterTuneControl() {
  const text = useText();
  const v = useParamStore((s) => s.values[Param.MasterTune]);
  const ready = v !== undefined;
  const n = masterTuneOf(v ?? 0.5);
  const dragging = useRef(false);
  const root = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLButtonElement>(null);
  const [entry, setEntry] = useState<HTMLElement | null>(null);
  const valueTip = useSharedTooltip('Click to type a value (-64 … +63)');
  const setTune = (next: number) => {
    const k = Math.min(63, Math.max(-64, next));
    if (k !== masterTuneOf(useParamStore.getState().values[Param.MasterTune] ?? 0.5)) writeWithGesture(Param.MasterTune, masterTuneValue(k));
  };
  useWheel(root, (e) => {
    const dir = wheelDirection(e.deltaY);
    if (!dir || !ready) return;
    e.preventDefault();
    setTune(n + dir * (isFine(e) ? 1 : MASTER_TUNE_WHEEL_STEP));
  });
  return (
    <Box ref={root} data-master-tune="" data-hint-topic="masterTune" sx={{ display: 'flex', flexDirection: 'column', alignItems: 'stretch', gap: '2px', minWidth: 0 }}>
      <Box sx={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
        <Box sx={caption}>
          <HintPopover topic="masterTune">MASTER TUNE</HintPopover>
        </Box>
        <Box
          component="button"
          type="button"
          ref={box}
          aria-label={text('nameMasterTuneValue')}
          {...valueTip}
          disabled={!ready}
          data-page-keys="Enter Space"
          onClick={() => setEntry(box.current)}
          sx={{ all: 'unset', fontFamily: MONO_FONT, fontSize: 11, color: COLORS.ink, px: '3px', borderRadius: '2px', cursor: 'text', background: 'rgba(0,0,0,0.12)', '&:focus-visible': { outline: '2px solid #4fc3f7' } }}
        >
          {ready ? signed(n) : '–'}
        </Box>
      </Box>
      <ModuleControl id={paramModuleId(Param.MasterTune)}>
        <Tooltip title={`Wheel: ${MASTER_TUNE_WHEEL_STEP} steps (with Ctrl / Shift: 1). Double-click: 0`} disableInteractive enterDelay={600}>
          <HorizontalSlider
            small
            color={COLORS.ink}
            rootStyle={{ padding: '6px 0' }}
            min={-64}
            max={63}
            step={1}
            value={n}
            disabled={!ready}
            label={text('nameMasterTune')}
            onDoubleClick={() => setTune(0)}
            // With keyboard focus the arrows step the tune instead of going to the host.
            pageKeys="ArrowUp ArrowDown ArrowLeft ArrowRight Home End PageUp PageDown"
            onChange={(x) => {
              if (!dragging.current) {
                dragging.current = true;
                useParamStore.getState().beginGesture(Param.MasterTune);
              }
              useParamStore.getState().setFromUI(Param.MasterTune, masterTuneValue(x));
            }}
            onChangeCommitted={() => {
              if (!dragging.current) return;
              dragging.current = false;
              useParamStore.getState().endGesture(Param.MasterTune);
            }}
          />
        </Tooltip>
      </ModuleControl>
      <ValueEntryPopover
        key={entry ? 'open' : 'closed'}
        anchorEl={entry}
        initialText={signed(n)}
        rangeCaption="-64..+63"
        onCommit={(text) => {
          const k = parseMasterTune(text);
          if (k === null) return false;
          setTune(k);
          return true;
        }}
        onClose={() => setEntry(null)}
      />
    </Box>
  );
}

export function PolyphonySelect() {
  const text = useText();
  const v = useParamStore((s) => s.values[Param.Polyphony]);
  const chosen = v === undefined ? -1 : polyphonyChoice(v);
  return (
    <Box data-polyphony="" data-hint-topic="polyphony" sx={{ display: 'flex', flexDirection: 'column', gap: '2px' }}>
      <Box sx={caption}>
        <HintPopover topic="polyphony">POLYPHONY</HintPopover>
      </Box>
      <ModuleControl id={paramModuleId(Param.Polyphony)}>
        <Box role="group" aria-label={text('namePolyphony')} sx={{ display: 'flex', gap: '2px' }}>
          {POLYPHONY_CHOICES.map((label, i) => (
            <Box
              key={label}
              component="button"
              type="button"
              aria-pressed={i === chosen}
              disabled={v === undefined}
              data-page-keys="Enter Space"
              onClick={() => i !== chosen && writeWithGesture(Param.Polyphony, polyphonyValue(i))}
              sx={{
                all: 'unset',
                flex: 1,
                textAlign: 'center',
                fontFamily: MONO_FONT,
                fontSize: 10,
                lineHeight: '16px',
                borderRadius: '2px',
                cursor: 'pointer',
                color: i === chosen ? '#fff' : COLORS.ink,
                background: i === chosen ? '#37474f' : 'rgba(0,0,0,0.1)',
                '&:focus-visible': { outline: '2px solid #4fc3f7' },
                '&:disabled': { opacity: 0.5, cursor: 'default' },
              }}
            >
              {label}
            </Box>
          ))}
        </Box>
      </ModuleControl>
    </Box>
  );
}

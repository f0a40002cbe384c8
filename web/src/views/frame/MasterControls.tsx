// MASTER TUNE and POLYPHONY, in the narrow column beside the effect chain.
import Tooltip from '@mui/material/Tooltip';
import { useRef, useState } from 'react';
import { HorizontalSlider } from '../../controls/HorizontalSlider';
import { useSharedTooltip } from '../../controls/SharedTooltip';
import { installStaticStyle } from '../../controls/staticStyle';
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

// The column beside the effect chain holds four blocks in the bottom row's least height: each
// is a caption line and one line of controls, with no room spent between them at the smallest
// window (the column spreads them when the row is taller). Static classes: built at every start.
installStaticStyle(
  'side-column',
  `.kv-side-caption { font-size: 9.5px; line-height: 1.15; font-weight: 600; white-space: nowrap; color: ${COLORS.ink}; }
.kv-side-head { display: flex; justify-content: space-between; align-items: center; }
.kv-master-tune { display: flex; flex-direction: column; align-items: stretch; gap: 1px; min-width: 0; }
.kv-master-tune-value { all: unset; display: inline-block; font-family: ${MONO_FONT}; font-size: 11px; line-height: 13px; color: ${COLORS.ink}; padding: 0 3px; border-radius: 2px; cursor: text; background: rgba(255,255,255,0.3); }
.kv-master-tune-value:focus-visible { outline: 2px solid #4fc3f7; }
.kv-polyphony { display: flex; flex-direction: column; gap: 1px; }
.kv-poly-choices { display: flex; gap: 2px; }
.kv-poly-choice { all: unset; flex: 1; text-align: center; font-family: ${MONO_FONT}; font-size: 10px; line-height: 15px; border-radius: 2px; cursor: pointer; color: ${COLORS.ink}; background: rgba(255,255,255,0.35); }
.kv-poly-choice:hover:not(:disabled) { background: rgba(255,255,255,0.5); }
.kv-poly-choice[aria-pressed="true"] { color: #fff; background: #37474f; }
.kv-poly-choice:focus-visible { outline: 2px solid #4fc3f7; }
.kv-poly-choice:disabled { opacity: 0.5; cursor: default; }`,
);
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
  const valueTip = useSharedTooltip(text('masterTuneValueTip'));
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
    <div ref={root} data-master-tune="" data-hint-topic="masterTune" className="kv-master-tune">
      <div className="kv-side-head">
        <div className="kv-side-caption">
          <HintPopover topic="masterTune">MASTER TUNE</HintPopover>
        </div>
        <button
          type="button"
          ref={box}
          aria-label={text('nameMasterTuneValue')}
          {...valueTip}
          disabled={!ready}
          data-page-keys="Enter Space"
          onClick={() => setEntry(box.current)}
          className="kv-master-tune-value"
        >
          {ready ? signed(n) : '–'}
        </button>
      </div>
      <ModuleControl id={paramModuleId(Param.MasterTune)}>
        <Tooltip title={text('masterTuneSliderTip', { step: MASTER_TUNE_WHEEL_STEP })} disableInteractive enterDelay={600}>
          <HorizontalSlider
            small
            color={COLORS.ink}
            rootStyle={{ padding: '5px 0' }}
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
    </div>
  );
}

export function PolyphonySelect() {
  const text = useText();
  const v = useParamStore((s) => s.values[Param.Polyphony]);
  const chosen = v === undefined ? -1 : polyphonyChoice(v);
  return (
    <div data-polyphony="" data-hint-topic="polyphony" className="kv-polyphony">
      <div className="kv-side-caption">
        <HintPopover topic="polyphony">POLYPHONY</HintPopover>
      </div>
      <ModuleControl id={paramModuleId(Param.Polyphony)}>
        <div role="group" aria-label={text('namePolyphony')} className="kv-poly-choices">
          {POLYPHONY_CHOICES.map((label, i) => (
            <button
              key={label}
              type="button"
              aria-pressed={i === chosen}
              disabled={v === undefined}
              data-page-keys="Enter Space"
              onClick={() => i !== chosen && writeWithGesture(Param.Polyphony, polyphonyValue(i))}
              className="kv-poly-choice"
            >
              {label}
            </button>
          ))}
        </div>
      </ModuleControl>
    </div>
  );
}

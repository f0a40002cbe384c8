// One part of the Performance: number, mute and solo, voice, the range and mix settings and,
// with the hardware columns, LFO, receive channel and micro-tuning.
import Tooltip from '@mui/material/Tooltip';
import { useMemo, type ReactNode } from 'react';
import { installStaticStyle } from '../../controls/staticStyle';
import { ModuleControl } from '../../modules/moduleRegistry';
import { perfPartModuleId } from '../../modules/moduleIds';
import { presetStepTargets } from '../../presets/presetTree';
import { channelText, detuneText, lfoText, LFO_SELECT_TEXTS, noteName, noteShiftText, panText, SWITCH_TEXTS } from '../../performance/display';
import { useHeldValue } from '../../performance/heldValue';
import { parseNoteText } from '../../performance/stepText';
import { loadPartVoice, sendPartEdit, setPerformanceSolo } from '../../performance/perfRequests';
import { partVoiceLabel, type PartView } from '../../performance/parts';
import { useHostStateStore } from '../../stores/hostStateStore';
import { useText } from '../../texts/translate';
import { COLORS } from '../../theme/theme';
import { OptionBox, PerformanceSlider, StaticValueBox, StepValueBox, usePerfSizes, type OptionItem } from './perfControls';

/** Column widths at font 12 px; the hardware columns add LFO, Rcv Ch and µ Tune and 13 px. */
export function rowColumns(k: number, hardware: boolean): string {
  const px = (w: number) => `${Math.round(w * k)}px`;
  const cols = [px(24), px(44), `minmax(${px(128)}, 2fr)`, px(80), px(48), px(48), px(54), px(48), `minmax(${px(100)}, 1fr)`, `minmax(${px(140)}, 2fr)`];
  if (hardware) cols.push(px(66), px(52), px(52), px(13));
  return cols.join(' ');
}

/** The value a part field shows, and the setter that holds it and sends it through the throttle. */
function usePartField(part: number, field: string, snapshot: number): [number, (v: number, final: boolean) => void] {
  const [shown, hold] = useHeldValue(snapshot);
  return [
    shown,
    (v, final) => {
      hold(v);
      sendPartEdit(part, field, v, final);
    },
  ];
}

const LFO_OWN = -1;
const LFO_OPTIONS: OptionItem[] = [{ value: LFO_OWN, label: 'Own' }, ...LFO_SELECT_TEXTS.map((label, value) => ({ value, label }))];
const CHANNEL_OPTIONS: OptionItem[] = Array.from({ length: 17 }, (_, ch) => ({ value: ch, label: channelText(ch) }));
const SWITCH_OPTIONS: OptionItem[] = SWITCH_TEXTS.map((label, value) => ({ value, label }));

// Eight rows of some twenty boxes, drawn again at each host push: static classes keep them out
// of the component library's style processing.
installStaticStyle(
  'perf-part-row',
  `.kv-part-row { display: grid; column-gap: 4px; align-items: center; flex: 1 1 0; }
.kv-part-number { display: flex; align-items: center; justify-content: center; border-radius: 4px; font-weight: 700; }
.kv-part-pair { display: flex; gap: 2px; min-width: 0; }
.kv-part-voice-cell { align-items: center; }
.kv-part-tip { display: flex; flex: 1 1 0; min-width: 0; }
.kv-part-button, .kv-part-voice { all: unset; box-sizing: border-box; min-width: 0; display: flex; align-items: center; border-radius: 4px; border: 1px solid rgba(0,0,0,0.35); cursor: pointer; }
.kv-part-button:focus-visible, .kv-part-voice:focus-visible { outline: 2px solid ${COLORS.accent}; outline-offset: 1px; }
.kv-part-button { flex: 1 1 0; justify-content: center; font-weight: 700; }
.kv-part-button:hover:not(:disabled) { filter: brightness(1.08); }
.kv-part-button:disabled { opacity: 0.35; cursor: default; }
.kv-part-voice { flex: 6 1 0; gap: 4px; padding-left: 6px; padding-right: 6px; background: rgba(255,255,255,0.82); color: ${COLORS.ink}; }
.kv-part-voice-label { flex: 1; min-width: 0; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.kv-part-badge { flex-shrink: 0; padding-left: 4px; padding-right: 4px; border-radius: 3px; background: rgba(0,0,0,0.12); white-space: nowrap; }`,
);

function SmallButton(props: { label: string; text: ReactNode; lit?: string; onClick: () => void; tooltip?: string; disabled?: boolean; data?: Record<string, string> }) {
  const { boxH, fontPx } = usePerfSizes();
  const button = (
    <button
      type="button"
      aria-label={props.label}
      aria-pressed={props.lit ? true : undefined}
      disabled={props.disabled}
      data-page-keys="Enter Space"
      onClick={props.onClick}
      {...props.data}
      className="kv-part-button"
      style={{ height: boxH, fontSize: fontPx, color: props.lit ? '#1a1a1a' : COLORS.ink, background: props.lit ?? 'rgba(255,255,255,0.8)' }}
    >
      {props.text}
    </button>
  );
  return props.tooltip ? (
    <Tooltip title={props.tooltip} disableInteractive>
      <span className="kv-part-tip">{button}</span>
    </Tooltip>
  ) : (
    button
  );
}

export interface PerformancePartRowProps {
  part: number;
  view: PartView;
  hardware: boolean;
  overCapacity: boolean;
  maxNotesLimit: number;
  onOpenVoiceMenu: (part: number, anchor: HTMLElement) => void;
}

export function PerformancePartRow({ part, view, hardware, overCapacity, maxNotesLimit, onOpenVoiceMenu }: PerformancePartRowProps) {
  const text = useText();
  const { boxH, fontPx, k } = usePerfSizes();
  const solo = useHostStateStore((s) => s.performanceSolo);
  const multi = useHostStateStore((s) => s.performanceMultiTimbral);
  const polyphony = useHostStateStore((s) => s.polyphony);
  const voices = useHostStateStore((s) => s.voices);

  const [maxNotes, setMaxNotes] = usePartField(part, 'maxNotes', view.maxNotes);
  const [lowNote, setLowNote] = usePartField(part, 'lowNote', view.lowNote);
  const [highNote, setHighNote] = usePartField(part, 'highNote', view.highNote);
  const [detune, setDetune] = usePartField(part, 'detune', view.detune);
  const [noteShift, setNoteShift] = usePartField(part, 'noteShift', view.noteShift);
  const [volume, setVolume] = usePartField(part, 'volume', view.volume);
  const [mute, setMute] = usePartField(part, 'mute', view.mute ? 1 : 0);
  const [lfoOwn, setLfoOwn] = usePartField(part, 'lfoOwn', view.lfoOwn ? 1 : 0);
  const [lfoSelect, setLfoSelect] = usePartField(part, 'lfoSelect', view.lfoSelect);
  const [channel, setChannel] = usePartField(part, 'receiveChannel', view.receiveChannel);
  const [microTune, setMicroTune] = usePartField(part, 'microTune', view.microTune ? 1 : 0);
  // Pan is held in the snapshot's -100..100 and sent as pan + 100.
  const [pan, holdPan] = useHeldValue(view.pan);
  const setPan = (v: number, final: boolean) => {
    holdPan(v);
    sendPartEdit(part, 'pan', v + 100, final);
  };

  const label = partVoiceLabel(view);
  const owns = lfoOwn !== 0;
  const badge = !owns && !hardware ? `LFO: ${lfoText(lfoSelect, false)}` : '';
  const tooltip = `${label}${view.edited ? ` (${text('perfVoiceEditedNote')})` : ''}${badge ? ` — ${badge}` : ''}`;
  const targets = useMemo(() => presetStepTargets(voices, view.sourcePath || null, null), [voices, view.sourcePath]);
  const playing = maxNotes > 0;
  const overHere = overCapacity && maxNotes > 0;
  const n = part + 1;

  const chooseLfo = (v: number) => {
    if (v === LFO_OWN) {
      setLfoOwn(1, true);
      return;
    }
    if (owns) setLfoOwn(0, true);
    if (v !== lfoSelect) setLfoSelect(v, true);
  };

  return (
    <div
      data-part-row={n}
      role="group"
      aria-label={`INST ${n}`}
      className="kv-part-row"
      style={{
        gridTemplateColumns: rowColumns(k, hardware),
        minHeight: boxH + 2,
        maxHeight: Math.max(64, boxH + 24),
        // A silent part fades (its number box greys too) no further than its values stay legible.
        opacity: playing ? 1 : 0.8,
        fontSize: fontPx,
      }}
    >
      <div
        data-part-number=""
        className="kv-part-number"
        style={{ height: boxH, color: playing ? '#fff' : COLORS.lightOnDark, background: playing ? '#d82332' : 'rgba(0,0,0,0.35)' }}
      >
        {n}
      </div>
      <div className="kv-part-pair">
        <ModuleControl id={perfPartModuleId(part, 'mute')}>
          <SmallButton label={text('nameMuteInst', { n })} text="M" lit={mute ? '#ffab00' : undefined} onClick={() => setMute(mute ? 0 : 1, true)} />
        </ModuleControl>
        <ModuleControl id={perfPartModuleId(part, 'solo')}>
          <SmallButton label={text('nameSoloInst', { n })} text="S" lit={solo === part ? '#d82332' : undefined} onClick={() => setPerformanceSolo(solo === part ? -1 : part)} />
        </ModuleControl>
      </div>
      <div className="kv-part-pair kv-part-voice-cell">
        <SmallButton label={text('presetPrevInFolder')} tooltip={text('presetPrevInFolder')} text="◀" disabled={!targets.prev} onClick={() => targets.prev && loadPartVoice(part, targets.prev)} data={{ 'data-part-prev': '' }} />
        <Tooltip title={tooltip} disableInteractive>
          <button
            type="button"
            aria-label={text('nameVoiceOfInst', { n, label })}
            aria-haspopup="menu"
            data-page-keys="Enter Space"
            data-part-voice=""
            data-hint-topic="perfVoice"
            onClick={(e) => onOpenVoiceMenu(part, e.currentTarget)}
            className="kv-part-voice"
            style={{ height: boxH, fontSize: fontPx }}
          >
            <span data-part-voice-label="" className="kv-part-voice-label">
              {label}
              {view.edited ? ' *' : ''}
            </span>
            {badge && (
              <span data-lfo-badge="" className="kv-part-badge" style={{ fontSize: fontPx - 2 }}>
                {badge}
              </span>
            )}
          </button>
        </Tooltip>
        <SmallButton label={text('presetNextInFolder')} tooltip={text('presetNextInFolder')} text="▶" disabled={!targets.next} onClick={() => targets.next && loadPartVoice(part, targets.next)} data={{ 'data-part-next': '' }} />
      </div>
      <StepValueBox
        label={text('nameMaxNotesInst', { n })}
        value={maxNotes}
        min={0}
        max={maxNotesLimit}
        onChange={setMaxNotes}
        hint="perfVoices"
        error={overHere}
        suffix={overHere ? ' ⚠' : undefined}
        tooltip={overHere ? text('perfVoicesOverCapacity', { polyphony }) : null}
      />
      <StepValueBox label={text('nameKeyLowInst', { n })} value={lowNote} min={0} max={127} format={noteName} parse={parseNoteText} pageStep={12} hint="perfKeyLow" onChange={setLowNote} resetValue={0} />
      <StepValueBox label={text('nameKeyHighInst', { n })} value={highNote} min={0} max={127} format={noteName} parse={parseNoteText} pageStep={12} hint="perfKeyHigh" onChange={setHighNote} resetValue={127} />
      <StepValueBox label={text('nameDetuneInst', { n })} value={detune} min={0} max={14} format={detuneText} hint="perfDetune" onChange={setDetune} resetValue={7} />
      <StepValueBox label={text('nameShiftInst', { n })} value={noteShift} min={0} max={48} format={noteShiftText} pageStep={12} hint="perfShift" onChange={setNoteShift} resetValue={24} />
      <ModuleControl id={perfPartModuleId(part, 'pan')}>
        <PerformanceSlider label={text('namePanInst', { n })} value={pan} min={-100} max={100} resetValue={0} bipolar format={panText} readoutW={30} hint="perfPan" onChange={setPan} />
      </ModuleControl>
      <ModuleControl id={perfPartModuleId(part, 'volume')}>
        <PerformanceSlider label={text('nameVolumeInst', { n })} value={volume} min={0} max={99} resetValue={99} readoutW={24} hint="perfVolume" onChange={setVolume} />
      </ModuleControl>
      {hardware && (
        <>
          <OptionBox label={text('nameLfoInst', { n })} value={owns ? LFO_OWN : lfoSelect} options={LFO_OPTIONS} hint="perfLfo" onChange={chooseLfo} />
          {multi ? (
            <OptionBox label={text('nameReceiveChannelInst', { n })} value={channel} options={CHANNEL_OPTIONS} hint="perfRcvCh" onChange={(v) => setChannel(v, true)} />
          ) : (
            <StaticValueBox label={text('nameReceiveChannelInst', { n })} text="All" tooltip={text('perfChannelAllNote', { channel: channelText(channel) })} />
          )}
          <OptionBox label={text('nameMicroTuneInst', { n })} value={microTune} options={SWITCH_OPTIONS} hint="perfMicroTune" onChange={(v) => setMicroTune(v, true)} />
          <div />
        </>
      )}
    </div>
  );
}


import { memo, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useTheme } from '@mui/material/styles';
import { createDoubleClickDetector } from '../../controls/doubleClick';
import { createGestureWriter, type GestureWriter } from '../../controls/gestureWriter';
import { useSharedTooltip } from '../../controls/SharedTooltip';
import { useWheel } from '../../controls/useWheel';
import { installStaticStyle } from '../../controls/staticStyle';
import { charsIn, FixedText } from '../../controls/FixedText';
import { ValueEntryPopover } from '../../controls/ValueEntryPopover';
import { isFine, wheelDirection } from '../../controls/wheelStep';
import { operatorParamIndex } from '../../params/paramTables';
import { MONO_FONT } from '../../theme/theme';
import { frequencyText, type FrequencyValues } from '../../voice/frequency';
import { currentValueOf, entryValues, listFor, nearestIndex, parseFrequencyText, stepIndex, type FrequencyEntry } from '../../voice/frequencySteps';
import { fieldNormalized, useOperatorInts } from './operatorValues';
import { useText } from '../../texts/translate';

const FIXED = 2;
const RANGE = 3;
const COARSE = 4;
const FINE = 5;
const STEP_PX = 12;
const FINE_STEP_PX = 6;


/** The operator's frequency as the unit shows it, stepped through its list of distinct values. */
// Its text changes with every pushed ratio or fixed frequency: a static class keeps that from
// running the component library's style processing.
installStaticStyle(
  'frequency-display',
  `.kv-frequency { min-width: 58px; padding: 2px 4px; border-radius: 3px; background: #080f06; font-family: ${MONO_FONT}; font-size: 12px; line-height: 1.3; text-align: center; white-space: nowrap; cursor: ns-resize; touch-action: none; }
.kv-frequency:focus-visible { outline: 2px solid #4fc3f7; }`,
);

export const FrequencyDisplay = memo(function FrequencyDisplay({ op }: { op: number }) {
  const [fixed, range, coarse, fine] = useOperatorInts(op, [FIXED, RANGE, COARSE, FINE]);
  const shown: FrequencyValues = { fixed: fixed !== 0, range, coarse, fine };
  const latest = useRef(shown);
  latest.current = shown;
  const writers = useMemo(() => [createGestureWriter(operatorParamIndex(op, COARSE)), createGestureWriter(operatorParamIndex(op, FINE))] as [GestureWriter, GestureWriter], [op]);
  const clicks = useMemo(() => createDoubleClickDetector(), []);
  const root = useRef<HTMLDivElement>(null);
  const drag = useRef<{ acc: number; y: number; f: FrequencyValues } | null>(null);
  const [entryAnchor, setEntryAnchor] = useState<HTMLElement | null>(null);

  const begin = () => writers.forEach((w) => w.begin());
  const end = (now = false) => writers.forEach((w) => w.end(now));
  /** Writes coarse and fine of an entry, each only when it changes; answers the new values. */
  const choose = (f: FrequencyValues, entry: FrequencyEntry): FrequencyValues => {
    const next = entryValues(f, entry);
    if (next.coarse !== f.coarse) writers[0].write(fieldNormalized(COARSE, next.coarse));
    if (next.fine !== f.fine) writers[1].write(fieldNormalized(FINE, next.fine));
    return { ...f, ...next };
  };
  const step = (f: FrequencyValues, dir: 1 | -1, fineStep: boolean): FrequencyValues | null => {
    const list = listFor(f);
    const i = stepIndex(f, dir, fineStep);
    return i === nearestIndex(list, currentValueOf(f)) ? null : choose(f, list[i]);
  };
  const stepOnce = (dir: 1 | -1, fineStep: boolean) => {
    begin();
    step(latest.current, dir, fineStep);
    end(true);
  };

  useWheel(root, (e) => {
    const dir = wheelDirection(e.deltaY);
    if (!dir) return;
    e.preventDefault();
    stepOnce(dir as 1 | -1, isFine(e));
  });

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { acc: 0, y: e.clientY, f: latest.current };
    begin();
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    d.acc += d.y - e.clientY;
    d.y = e.clientY;
    const fineStep = isFine(e);
    const px = fineStep ? FINE_STEP_PX : STEP_PX;
    while (Math.abs(d.acc) >= px) {
      const dir = d.acc > 0 ? 1 : -1;
      const next = step(d.f, dir, fineStep);
      if (!next) {
        // At the end of the list: travel beyond it does not pile up.
        d.acc = 0;
        break;
      }
      d.f = next;
      d.acc -= dir * px;
    }
  };
  const finish = (e: PointerEvent<HTMLDivElement>, click: boolean) => {
    if (!drag.current) return;
    drag.current = null;
    end();
    if (click && clicks.click(e.clientX, e.clientY)) setEntryAnchor(root.current);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    const dir = e.key === 'ArrowUp' || e.key === 'ArrowRight' ? 1 : e.key === 'ArrowDown' || e.key === 'ArrowLeft' ? -1 : 0;
    if (dir) {
      e.preventDefault();
      stepOnce(dir, isFine(e));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      setEntryAnchor(root.current);
    }
  };
  const commit = (text: string) => {
    const x = parseFrequencyText(text);
    if (x === null) return false;
    const f = latest.current;
    const list = listFor(f);
    begin();
    choose(f, list[nearestIndex(list, x)]);
    end(true);
    return true;
  };

  const say = useText();
  const text = frequencyText(shown);
  const tip = useSharedTooltip(say(shown.fixed ? 'freqTipFixed' : 'freqTipRatio'), 600);
  const primary = useTheme().palette.primary.main;
  return (
    <>
      <div
        {...tip}
        ref={root}
        role="spinbutton"
        tabIndex={0}
        aria-label={say('nameOpFrequency', { op })}
        aria-valuetext={text}
        data-frequency-display={op}
        data-hint-topic="opFreq"
        data-page-keys="ArrowUp ArrowDown ArrowLeft ArrowRight Enter"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={(e) => finish(e, true)}
        onPointerCancel={(e) => finish(e, false)}
        onLostPointerCapture={(e) => finish(e, false)}
        onKeyDown={onKeyDown}
        className="kv-frequency"
        style={{ color: primary }}
      >
        <FixedText text={text} lineEm={1.3} roomCh={charsIn(58 - 8, 12)} />
      </div>
      <ValueEntryPopover key={entryAnchor ? 'open' : 'closed'} anchorEl={entryAnchor} initialText={text} rangeCaption={shown.fixed ? 'Hz' : 'ratio'} onCommit={commit} onClose={() => setEntryAnchor(null)} />
    </>
  );
});

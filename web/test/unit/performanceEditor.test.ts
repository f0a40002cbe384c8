import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channelText, detuneText, noteName, noteShiftText, outputText, panText, performanceMemoryText, voiceNumberText } from '../../src/performance/display';
import { isOverCapacity, maxNotesLimit, partVoiceLabel, readPart, voiceTotal } from '../../src/performance/parts';
import { createThrottle, THROTTLE_MS } from '../../src/performance/throttledSend';

describe('display rules', () => {
  it.each([
    [noteName, 0, 'C-2'],
    [noteName, 60, 'C3'],
    [noteName, 127, 'G8'],
    [noteName, 200, 'G8'],
    [voiceNumberText, 0, 'I01'],
    [voiceNumberText, 31, 'I32'],
    [voiceNumberText, 32, 'A01'],
    [voiceNumberText, 100, 'C05'],
    [voiceNumberText, 159, 'D32'],
    [performanceMemoryText, 0, 'PF01'],
    [performanceMemoryText, 23, 'PF24'],
    [channelText, 0, '1'],
    [channelText, 15, '16'],
    [channelText, 16, 'OMNI'],
    [detuneText, 7, '0'],
    [detuneText, 14, '+7'],
    [detuneText, 0, '-7'],
    [noteShiftText, 0, '-24'],
    [noteShiftText, 48, '+24'],
    [panText, 0, 'C'],
    [panText, -30, 'L30'],
    [panText, 100, 'R100'],
    [outputText, 3, 'I+II'],
  ] as [(v: number) => string, number, string][])('%o(%i) reads %s', (rule, value, shown) => {
    expect(rule(value)).toBe(shown);
  });
});

describe('part snapshot', () => {
  it('fills missing fields with the defaults', () => {
    expect(readPart({})).toMatchObject({ lowNote: 0, highNote: 127, detune: 7, noteShift: 24, volume: 99, pan: 0, mute: false, lfoSelect: 3, lfoOwn: false, microTune: false });
  });
  it.each([
    [0, 0, true],
    [1, -100, false],
    [2, 100, false],
    [3, 0, false],
  ])('output %i without pan or mute reads pan %i, mute %s', (output, pan, mute) => {
    expect(readPart({ output })).toMatchObject({ pan, mute });
  });
  it('keeps the fields the snapshot has over those derived from output', () => {
    expect(readPart({ output: 0, pan: -20, mute: false })).toMatchObject({ pan: -20, mute: false });
  });
  it.each([
    [{ sourceName: 'Brass', sourcePath: 'Brass/Brass.klv', voiceNumber: 36 }, 'Brass'],
    [{ sourceName: 'Brass', voiceNumber: 36 }, 'A05 Brass'],
    [{ sourceName: 'Brass' }, 'I01 Brass'],
    [{ voiceNumber: 0 }, 'I01'],
  ])('partVoiceLabel %o reads %s', (raw, label) => {
    expect(partVoiceLabel(readPart(raw))).toBe(label);
  });
});

describe('voice budget with polyphony 8', () => {
  const limits = (notes: number[]) => notes.map((n) => maxNotesLimit(n, voiceTotal(notes.map((maxNotes) => ({ maxNotes }))), 8));
  it('two parts at 4 allow 4 each; lowering one to 2 lets the other reach 6', () => {
    expect(limits([4, 4])).toEqual([4, 4]);
    expect(limits([2, 4])).toEqual([4, 6]);
  });
  it('over capacity, a part may stay where it is but not go up', () => {
    expect(limits([6, 6])).toEqual([6, 6]);
    expect(isOverCapacity(12, 8, false)).toBe(true);
    expect(isOverCapacity(8, 8, false)).toBe(false);
    expect(isOverCapacity(4, 8, true)).toBe(true);
  });
});

describe('throttledSend', () => {
  let t = 0;
  beforeEach(() => {
    vi.useFakeTimers();
    t = 0;
  });
  afterEach(() => vi.useRealTimers());
  const advance = (ms: number) => {
    t += ms;
    vi.advanceTimersByTime(ms);
  };

  it('a drag of 50 moves in 200 ms: at most one send per 40 ms, the newest waiting value, and the final at once', () => {
    const throttle = createThrottle(() => t);
    const sent: { at: number; v: number; final: boolean }[] = [];
    const edit = (v: number, final: boolean) => throttle.send('part0:pan', final, () => sent.push({ at: t, v, final }));
    for (let i = 1; i <= 50; i++) {
      edit(i, false);
      advance(4);
    }
    edit(50, true);
    for (let i = 1; i < sent.length - 1; i++) expect(sent[i].at - sent[i - 1].at).toBeGreaterThanOrEqual(THROTTLE_MS);
    expect(sent.length).toBeLessThanOrEqual(Math.ceil(200 / THROTTLE_MS) + 2);
    expect(sent.map((s) => s.v)).toEqual([...sent.map((s) => s.v)].sort((a, b) => a - b));
    expect(sent.at(-1)).toEqual({ at: 200, v: 50, final: true });
    advance(100);
    expect(sent.at(-1)?.final).toBe(true);
  });

  it('keeps the fields apart and drops waiting values on cancel', () => {
    const throttle = createThrottle(() => t);
    const sent: string[] = [];
    throttle.send('a', false, () => sent.push('a1'));
    throttle.send('b', false, () => sent.push('b1'));
    throttle.send('a', false, () => sent.push('a2'));
    expect(sent).toEqual(['a1', 'b1']);
    advance(THROTTLE_MS);
    expect(sent).toEqual(['a1', 'b1', 'a2']);
    throttle.send('a', false, () => sent.push('a3'));
    throttle.cancelAll();
    advance(100);
    expect(sent).toEqual(['a1', 'b1', 'a2']);
  });
});

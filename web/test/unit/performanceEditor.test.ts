import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channelText, detuneText, noteName, noteShiftText, outputText, panText, performanceMemoryText, voiceNumberText } from '../../src/performance/display';
import { isOverCapacity, maxNotesLimit, partVoiceLabel, readPart, voiceTotal } from '../../src/performance/parts';
import { useDialogStore } from '../../src/dialog/dialogStore';
import { handleTableReply } from '../../src/performance/tableReplies';
import { useUiPrefsStore } from '../../src/stores/uiPrefsStore';
import { createThrottle, THROTTLE_MS } from '../../src/performance/throttledSend';
import { chordIndex, chordText, EFFECT_ROWS, effectValue, programEntry, programText, tableUsesKey, tuningOffsetText, tuningParts, tuningReference, tuningValue } from '../../src/performance/commonTables';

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
      if (i > 1) advance(4);
      edit(i, false);
    }
    // Released while a value waits: the final replaces it.
    edit(50, true);
    for (let i = 1; i < sent.length - 1; i++) expect(sent[i].at - sent[i - 1].at).toBeGreaterThanOrEqual(THROTTLE_MS);
    expect(sent.length).toBeLessThanOrEqual(Math.ceil(200 / THROTTLE_MS) + 2);
    expect(sent.map((s) => s.v)).toEqual([...sent.map((s) => s.v)].sort((a, b) => a - b));
    expect(sent.at(-1)).toEqual({ at: 196, v: 50, final: true });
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

describe('common tables', () => {
  it.each([
    [108, 63, 6975],
    [13, 0, 832],
    [60, 0, 3840],
  ])('note %i with fine %i stores %i', (note, fine, stored) => {
    expect(tuningValue(note, fine)).toBe(stored);
    expect(tuningParts(stored)).toEqual({ value: stored, note, fine });
  });
  it('a missing tuning entry counts as 3840', () => {
    expect(tuningParts(undefined).value).toBe(3840);
  });
  it.each([
    [4416, 9, false, '0.0'],
    [4448, 9, false, '+50.0'],
    [4400, 9, false, '-25.0'],
    [69 * 64, 69, true, '0.0'],
    [60 * 64, 61, true, '-100.0'],
  ])('value %i at index %i (full %s) is %s cents', (value, index, full, shown) => {
    expect(tuningOffsetText(value, tuningReference(full, index))).toBe(shown);
  });
  it.each([
    [159, 'D32'],
    [160, 'PF01'],
    [183, 'PF24'],
    [0, 'I01'],
  ])('program %i reads %s', (v, shown) => expect(programText(v)).toBe(shown));
  it('a missing program entry counts as its own index', () => {
    expect(programEntry(null, 5)).toBe(5);
    expect(programEntry([1, 2], 7)).toBe(7);
    expect(programEntry([9], 0)).toBe(9);
  });
  it.each([
    [49, '—'],
    [60, '—'],
    [24, '0'],
    [30, '+6'],
    [0, '-24'],
  ])('chord value %i reads %s', (v, shown) => expect(chordText(v)).toBe(shown));

  it('maps effectData per effect with defaults, clamping what lies outside', () => {
    const rows = (e: 'delay' | 'pan') => EFFECT_ROWS[e].map((r) => [r.index, r.label, r.def]);
    expect(rows('delay')).toEqual([[0, 'Time', 0], [1, 'Pitch', 24], [2, 'Fb', 0], [3, 'Level', 99]]);
    expect(rows('pan')).toEqual([[5, 'Dir', 0], [4, 'Select', 0], [6, 'Range', 0]]);
    expect(EFFECT_ROWS.delay[0].text(0)).toBe('0.01 s');
    expect(EFFECT_ROWS.delay[0].text(127)).toBe('1.28 s');
    expect(chordIndex(11, 3)).toBe(54);
    expect(effectValue(null, 3, 0, 99)).toBe(99);
    expect(effectValue([], 20, 0, 49)).toBe(49);
    expect(effectValue([500], 0, 0, 127)).toBe(127);
    expect(effectValue([5, 7], 1, 0, 48)).toBe(7);
  });
  it('the key applies to the tables 3..6 only', () => {
    expect([2, 3, 6, 7].map(tableUsesKey)).toEqual([false, true, true, false]);
  });
});

describe('table replies', () => {
  beforeEach(() => useDialogStore.setState({ open: false, options: null, resolve: null }));
  const shown = () => useDialogStore.getState().options;
  it.each([
    [{ operation: 'saveTableFile', status: 'ok', table: 'chord', filePath: '/t/a.klchord' }, 'Table saved', 'Saved the Chord table to\n/t/a.klchord'],
    [{ operation: 'saveTableFile', status: 'ok', table: 'octave', filePath: '/t/o.klocttune' }, 'Table saved', 'Saved the user octave tuning table to\n/t/o.klocttune'],
    [
      { operation: 'dumpTableToHardware', status: 'ok', table: 'program', transport: 'port', portName: 'TX Out' },
      'Send to TX81Z',
      'Sent the Program Change table to TX Out.\nMemory Protect is switched off on the unit first (it is not switched back on).',
    ],
    [
      { operation: 'dumpTableToHardware', status: 'ok', table: 'full', transport: 'host', portName: 'TX Out' },
      'Send to TX81Z',
      'Sent the user full keyboard tuning table to the host MIDI output.\nMemory Protect is switched off on the unit first (it is not switched back on).',
    ],
  ])('%o shows its dialog', (reply, title, content) => {
    useUiPrefsStore.setState({ lang: 'en' });
    expect(handleTableReply(reply)).toBe(true);
    expect(shown()).toMatchObject({ title, content });
  });
  it('loads and initialisations are taken silently; errors go on', () => {
    expect(handleTableReply({ operation: 'loadTableFile', status: 'ok' })).toBe(true);
    expect(handleTableReply({ operation: 'initPerformanceTable', status: 'ok' })).toBe(true);
    expect(shown()).toBeNull();
    expect(handleTableReply({ operation: 'saveTableFile', status: 'error', message: 'disk full' })).toBe(false);
    expect(handleTableReply({ operation: 'loadVoice', status: 'ok' })).toBe(false);
  });
});

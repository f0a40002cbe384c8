import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { handlePresetActionResult, replyHandlers } from '../../src/bridge/replies';
import { DIALOG_REPLACED, showDialog, useDialogStore } from '../../src/dialog/dialogStore';
import { useUiPrefsStore } from '../../src/stores/uiPrefsStore';
import { useBankBuilderStore } from '../../src/sysex/bankBuilderStore';
import { closeHardwareWaitFromReply, isWaiting, openPerformanceReadWait, resetHardwareWait } from '../../src/sysex/hardwareWait';
import { hardwareName, noteBudgetAllocation, performanceSendPreview, startSlotDisabled } from '../../src/sysex/sendPreview';
import { sysexReplyHandler } from '../../src/sysex/sysexReplies';
import { installMockHost, removeMockHost, taggedTexts, type Posted } from './mockHost';

describe('noteBudgetAllocation', () => {
  it.each([
    [[4, 4, 4, 4], [2, 2, 2, 2]],
    [[6, 3], [5, 3]],
    [[1, 16], [1, 7]],
    [[8, 1], [7, 1]],
    [[1, 1, 1, 1, 1, 1, 1, 1], [1, 1, 1, 1, 1, 1, 1, 1]],
    [[0, 0, 0], [0, 0, 0]],
    [[9], [8]],
    [[3, 3, 3], [3, 3, 2]],
    [[0, 12, 0, 4], [0, 6, 0, 2]],
  ])('%j gives %j', (notes, expected) => {
    expect(noteBudgetAllocation(notes)).toEqual(expected);
  });
});

const voice = (seed: number) => Array.from({ length: 104 }, (_, i) => (i * seed) % 100);
const part = (extra: Record<string, unknown>) => ({ maxNotes: 1, receiveChannel: 16, output: 3, sourceName: 'Voice', values: voice(1), ...extra });

describe('performanceSendPreview', () => {
  it('shares identical voices, numbers LFOs, rounds pans, forces OMNI under All and reduces notes', () => {
    const parts = [
      part({ sourceName: 'Brass Section 2', values: voice(3), lfoOwn: true, maxNotes: 6 }),
      part({ sourceName: 'Copy', values: voice(3), lfoOwn: true, maxNotes: 3, pan: 30, output: 1 }),
      part({ sourceName: 'パッド', values: voice(5), lfoOwn: true, receiveChannel: 2, maxNotes: 0 }),
      part({ sourceName: ' Third ', values: voice(7), lfoOwn: true, receiveChannel: 2 }),
      part({ values: voice(9), lfoSelect: 1, output: 0 }),
    ];
    const p = performanceSendPreview(parts, false, 0);
    expect(p.parts.map((r) => [r.part, r.slot, r.sharedWith])).toEqual([[0, 0, null], [1, 0, 0], [3, 1, null], [4, 2, null]]);
    expect(p.parts.map((r) => [r.lfoSent, r.lfoApproximated])).toEqual([[1, false], [2, false], [3, true], [1, false]]);
    expect(p.parts[0].hardwareName).toBe('BrassSecti');
    expect(p.parts[2].name).toBe('Third');
    expect(p.parts[1].panRounded).toBe(true);
    expect(p.parts[0].panRounded).toBe(false);
    expect(p.parts[2]).toMatchObject({ receiveChannelSent: 16, receiveChannelChanged: true });
    expect(p.parts[3]).toMatchObject({ receiveChannelSent: 16, receiveChannelChanged: false });
    expect(p.parts[0]).toMatchObject({ receiveChannelChanged: false });
    expect(p.parts.map((r) => r.maxNotesSent)).toEqual([4, 2, 1, 1]);
    expect(p.parts.map((r) => r.maxNotesReduced)).toEqual([true, true, false, false]);
    expect(p.parts[3].panRounded).toBe(false);
    expect([p.slotsUsed, p.fits]).toEqual([3, true]);

    const multi = performanceSendPreview(parts, true, 0);
    expect(multi.parts[2]).toMatchObject({ receiveChannelSent: 2, receiveChannelChanged: false });
  });

  it('names, fit at I30 and I31 with three voices', () => {
    expect(hardwareName('パッド', 2)).toBe('INST 2');
    expect(hardwareName('  Brass Section 2 ', 1)).toBe('BrassSecti');
    expect(hardwareName('A B C', 1)).toBe('A B C');
    expect(hardwareName('Supercalifragilistic', 1)).toBe('Supercalif');
    const three = [part({ values: voice(1) }), part({ values: voice(2) }), part({ values: voice(3) })];
    expect(performanceSendPreview(three, true, 29)).toMatchObject({ slotsUsed: 3, fits: true });
    expect(performanceSendPreview(three, true, 30)).toMatchObject({ slotsUsed: 3, fits: false });
    expect([28, 29, 30, 31].map((s) => startSlotDisabled(s, 3))).toEqual([false, false, true, true]);
    expect(startSlotDisabled(31, 0)).toBe(false);
    expect(performanceSendPreview([part({ maxNotes: 0 })], true, 0)).toEqual({ parts: [], slotsUsed: 0, fits: true });
  });
});

const dialog = () => useDialogStore.getState();
const content = () => String(dialog().options?.content ?? '');

describe('sysex replies', () => {
  let posted: Posted[];
  beforeEach(() => {
    posted = installMockHost();
    useUiPrefsStore.setState({ lang: 'en' });
    useDialogStore.setState({ open: false, options: null, resolve: null });
    useBankBuilderStore.setState({ open: false, building: false });
    replyHandlers.sysex = sysexReplyHandler;
    resetHardwareWait();
  });
  afterEach(() => {
    replyHandlers.sysex = null;
    removeMockHost();
  });
  const cancels = () => taggedTexts(posted, 202).filter((t) => t.includes('cancelHardwarePerformanceRead')).length;

  // Every kind with every status: is it taken by the handler?
  const TAKEN: [string, Record<string, unknown>, Record<string, boolean>][] = [
    ['importSysExFile', {}, { ok: true, error: false, cancelled: false }],
    ['importFromHardware', { kind: 'vmem' }, { ok: true, error: false, cancelled: false }],
    ['importFromHardwareComplete', {}, { ok: true, error: true, cancelled: true }],
    ['exportSysExFile', {}, { ok: true, error: false, cancelled: false }],
    ['dumpSysExFileToHardware', {}, { ok: true, error: false, cancelled: false }],
    ['exportVoiceBankFile', {}, { ok: true, error: false, cancelled: true }],
    ['sendPerformanceToHardware', {}, { ok: true, error: false, cancelled: false }],
    ['requestHardwareDump', { reading: false }, { ok: true, error: false, cancelled: true }],
    ['dumpVoiceToHardware', {}, { ok: true, error: false, cancelled: false }],
    ['initPerformanceTable', {}, { ok: true, error: false, cancelled: false }],
    ['loadTableFile', {}, { ok: true, error: false, cancelled: false }],
    ['saveTableFile', { table: 'octave' }, { ok: true, error: false, cancelled: false }],
    ['dumpTableToHardware', { table: 'program' }, { ok: true, error: false, cancelled: false }],
    ['loadVoice', {}, { ok: false, error: false, cancelled: false }],
  ];
  it.each(TAKEN)('%s %j', (operation, extra, expected) => {
    for (const [status, taken] of Object.entries(expected)) {
      resetHardwareWait();
      expect([status, sysexReplyHandler({ operation, status, ...extra })]).toEqual([status, taken]);
    }
  });

  it('fills the import lines only for counts above 0 and the outside-library flag', () => {
    sysexReplyHandler({
      operation: 'importSysExFile', status: 'ok', voicesWritten: 3, voiceFolder: 'V/Imp', performancesWritten: 0, rejected: 2, outsideLibrary: true,
    });
    expect(dialog().options?.title).toBe('SysEx import');
    expect(content().split('\n')).toEqual([
      '3 voice(s) written to V/Imp',
      '2 TX81Z dump(s) were left out because their checksum did not match.',
      'The chosen folder is outside the Kelvorin library (Documents/Kelvorin), so these files will not show up in the preset list.',
    ]);
    sysexReplyHandler({ operation: 'importSysExFile', status: 'ok', performancesWritten: 1, performanceFolder: 'P', unresolvedVoices: 2, duplicateVoices: 1 });
    expect(content().split('\n').map((l) => l.slice(0, 30))).toEqual([
      '1 Performance(s) written to P',
      '2 part(s) referenced unavailab',
      '1 voice(s) with the same name ',
    ]);
  });

  it('tells an import that wrote only part how many of how many failed, why, and what was written', () => {
    expect(sysexReplyHandler({
      operation: 'importSysExFile', status: 'error', message: '24 of 56 files could not be written: …',
      voicesWritten: 32, voiceFolder: 'V/Imp', performancesWritten: 0, performanceFolder: 'P/Imp',
      writeFailures: 24, writeError: 'Failed to write file: P/Imp/PF01 PERF 1.klp (No space left on device)',
    })).toBe(true);
    expect(dialog().options?.title).toBe('SysEx import failed');
    expect(content().split('\n')).toEqual([
      '24 of 56 file(s) could not be written: Failed to write file: P/Imp/PF01 PERF 1.klp (No space left on device)',
      '32 voice(s) written to V/Imp',
    ]);
    // An error without failed writes (the file unreadable) is the general error dialog's.
    expect(sysexReplyHandler({ operation: 'importSysExFile', status: 'error', message: 'Failed to open file: x' })).toBe(false);
  });

  it('names the kind and the port of a hardware import', () => {
    sysexReplyHandler({ operation: 'importFromHardware', status: 'ok', kind: 'pmem', transport: 'port', portName: 'UM-ONE' });
    expect(content()).toBe('Requested Performances PF01–PF24 via UM-ONE. Waiting for the dump (up to 6 seconds)…');
    sysexReplyHandler({ operation: 'importFromHardwareComplete', status: 'ok', kind: 'vmem', written: 32, folder: 'TX', unresolvedVoices: 0 });
    expect(dialog().options?.title).toBe('SysEx import');
    expect(content()).toBe('Voices I01–I32: 32 file(s) written to TX');
    sysexReplyHandler({ operation: 'importFromHardware', status: 'ok', kind: 'vmem', transport: 'host', portName: 'UM-ONE' });
    expect(content()).toBe('Requested Voices I01–I32 via the host MIDI output. Waiting for the dump (up to 6 seconds)…');
    sysexReplyHandler({ operation: 'importFromHardwareComplete', status: 'error' });
    expect([dialog().options?.title, content()]).toEqual(['SysEx import failed', 'Preset operation failed.']);
  });

  it('reports a sent Performance with its slots, memory and notes', () => {
    const base = { operation: 'sendPerformanceToHardware', status: 'ok', channel: 0, startSlot: 4, slotsUsed: 3 };
    sysexReplyHandler({ ...base, transport: 'port', portName: 'UM-ONE', pmemSlot: 2 });
    expect(dialog().options?.title).toBe('Sent to TX81Z');
    expect(content().split('\n')).toEqual([
      'Sent via UM-ONE (device channel 1): I05–I07 (3 voices), the Performance edit buffer and PF03.',
      'The other slots keep what the unit had before.',
    ]);
    sysexReplyHandler({ ...base, slotsUsed: 1, transport: 'host', pmemSlot: -1, memoryProtectOff: true });
    expect(content().split('\n')).toEqual([
      'Sent via the host MIDI output (device channel 1): I05 (1 voices), the Performance edit buffer.',
      'The other slots keep what the unit had before.',
      'Memory Protect was switched off on the unit and stays off.',
      'If the unit did not receive it, select its MIDI OUT port in the SysEx port settings (gear button): many DAWs drop SysEx from plugins.',
    ]);
  });

  it('bank builder: cancelled clears building, ok closes it, an error clears building and goes on', () => {
    useBankBuilderStore.setState({ open: true, building: true });
    sysexReplyHandler({ operation: 'exportVoiceBankFile', status: 'cancelled' });
    expect(useBankBuilderStore.getState()).toMatchObject({ open: true, building: false });
    useBankBuilderStore.setState({ building: true });
    handlePresetActionResult({ operation: 'exportVoiceBankFile', status: 'error', message: 'disk full' });
    expect(useBankBuilderStore.getState()).toMatchObject({ open: true, building: false });
    expect([dialog().options?.title, content()]).toEqual(['Preset error', 'disk full']);
    handlePresetActionResult({ operation: 'exportVoiceBankFile', status: 'ok', voices: 5, filePath: '/x/b.mid' });
    expect(useBankBuilderStore.getState()).toMatchObject({ open: false, building: false });
    expect(content()).toBe('Wrote the I01–I32 bank (5 library voice(s), the rest Init) to\n/x/b.mid');
  });

  it('performance-read wait: a user cancel sends one request; a reply or a replacing dialog sends none', async () => {
    openPerformanceReadWait();
    expect(dialog().options?.title).toBe('Waiting for the TX81Z');
    dialog().handleClose('Cancel');
    await Promise.resolve();
    dialog().handleClose(null);
    await Promise.resolve();
    expect(cancels()).toBe(1);
    expect(isWaiting()).toBe(false);

    handlePresetActionResult({ operation: 'requestHardwareDump', status: 'ok', reading: true, kind: 'pced' });
    expect(isWaiting()).toBe(true);
    handlePresetActionResult({ operation: 'requestHardwareDump', status: 'ok', reading: false, kind: 'pced' });
    await Promise.resolve();
    expect(dialog().open).toBe(false);
    expect(cancels()).toBe(1);

    openPerformanceReadWait();
    handlePresetActionResult({ operation: 'dumpVoiceToHardware', status: 'error', message: 'busy' });
    await Promise.resolve();
    expect(cancels()).toBe(1);
  });

  it('a read that ends in error closes the wait, shows the error, and a later reply closes nothing else', async () => {
    handlePresetActionResult({ operation: 'requestHardwareDump', status: 'ok', reading: true, kind: 'pced' });
    handlePresetActionResult({ operation: 'requestHardwareDump', status: 'error', reading: false, message: 'timed out' });
    await Promise.resolve();
    expect(isWaiting()).toBe(false);
    expect([dialog().open, dialog().options?.title, content()]).toEqual([true, 'Preset error', 'timed out']);
    handlePresetActionResult({ operation: 'sendPerformanceToHardware', status: 'error', message: 'x' });
    const unrelated = showDialog({ title: 'Other' });
    closeHardwareWaitFromReply();
    handlePresetActionResult({ operation: 'importFromHardwareComplete', status: 'cancelled' });
    expect([dialog().open, dialog().options?.title]).toEqual([true, 'Other']);
    dialog().handleClose(null);
    expect(await unrelated).toBe(null);
    // A dialog that took the wait's place while the read runs stays when the read ends.
    openPerformanceReadWait();
    void showDialog({ title: 'Replacing' });
    closeHardwareWaitFromReply();
    expect([dialog().open, dialog().options?.title, isWaiting()]).toEqual([true, 'Replacing', false]);
    expect(cancels()).toBe(0);
    expect(DIALOG_REPLACED).toBeTypeOf('symbol');
  });
});

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { hostSends, it, launch, openPage, posted, RESULTS_DIR, taggedTexts, unb64 } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const VOICES = [
  { name: 'Init', path: 'builtin:init', isBuiltin: true },
  { name: 'Lately Bass', path: 'Bass/Lately Bass.klv' },
  { name: 'Warm Pad', path: 'Pads/Warm Pad.klv' },
];
const voiceValues = (seed) => Array.from({ length: 104 }, (_, i) => (i * seed) % 100);
const part = (n, extra = {}) => ({ maxNotes: 1, receiveChannel: 16, output: 3, sourceName: `Voice ${n}`, values: voiceValues(n + 1), ...extra });
// Eight parts that show every note of the preview.
const EIGHT_PARTS = [
  part(0, { sourceName: 'Brass Section 2', lfoOwn: true, maxNotes: 6, edited: true }),
  part(1, { values: voiceValues(1), lfoOwn: true, maxNotes: 3 }),
  part(2, { sourceName: 'パッド', lfoOwn: true, receiveChannel: 2 }),
  part(3, { pan: 30, output: 1 }),
  part(4, { output: 0 }),
  part(5),
  part(6, { maxNotes: 0 }),
  part(7, { sourceName: 'A very long voice name that wraps', receiveChannel: 5 }),
];
const single = { voices: VOICES, performances: [], performanceActive: false, polyphony: 16 };
const perf = (parts = EIGHT_PARTS, extra = {}) => ({ ...single, performanceActive: true, performanceName: 'Strings', performanceGeneration: '2', performanceParts: parts, performanceMultiTimbral: false, ...extra });
const PORTS = { inputs: ['TX81Z In', 'Keys'], outputs: ['TX81Z Out'], selectedIn: 'TX81Z In', selectedOut: 'TX81Z Out' };

const actions = async (page) => (await taggedTexts(page, 202)).map((t) => JSON.parse(t));
const clearLog = (page) => page.evaluate(() => (window.__posted.length = 0));
const reply = (page, r) => hostSends(page, 203, JSON.stringify(r));
// innerText's blank lines between blocks differ while a dialog enters; compare lines only.
const oneBreak = (text) => text.replace(/\n+/g, '\n');
const dialogText = async (page) => oneBreak(await page.locator('[data-global-dialog] .MuiDialog-paper').innerText());

async function sysexPage({ library = single, ports = PORTS, viewport, lang } = {}) {
  const env2 = await openPage(env.browser, { host: 'initial', viewport });
  await hostSends(env2.page, 204, JSON.stringify(library));
  await hostSends(env2.page, 208, JSON.stringify(ports));
  if (lang) await hostSends(env2.page, 205, JSON.stringify({ lang }));
  await env2.page.waitForSelector('[data-sysex-menu]');
  await clearLog(env2.page);
  return env2;
}

async function chooseAll(page, menu) {
  const button = page.getByRole('button', { name: `SysEx ${menu}` });
  await button.click();
  const count = await page.getByRole('menuitem').count();
  const labels = [];
  for (let i = 0; i < count; i++) {
    if (i > 0) await button.click();
    const item = page.getByRole('menuitem').nth(i);
    labels.push(await item.innerText());
    await item.click();
    await page.getByRole('menu').waitFor({ state: 'detached' });
    if (await page.locator('[data-bank-builder] .MuiDialog-paper').isVisible()) {
      await page.getByRole('button', { name: 'Cancel' }).click();
      await page.locator('[data-bank-builder] .MuiDialog-paper').waitFor({ state: 'detached' });
    }
  }
  return labels;
}

describe('SysEx menu', () => {
  it('Single mode: every item sends its request; export names the voice', async () => {
    const { page, context } = await sysexPage();
    assert.deepEqual(await chooseAll(page, 'Import'), ['From file…', 'Voices I01–I32 from TX81Z…', 'Current voice from TX81Z']);
    assert.deepEqual(await chooseAll(page, 'Export'), ['Save current voice as .mid', 'Create .mid with Bank Builder…']);
    assert.deepEqual(await chooseAll(page, 'Dump'), ['Send current voice (VCED)…', 'Send a .mid file to TX81Z…']);
    assert.deepEqual(await actions(page), [
      { operation: 'importSysExFile', what: 'voices' },
      { operation: 'importFromHardware', kind: 'vmem' },
      { operation: 'requestHardwareDump', kind: 'vced' },
      { operation: 'exportSysExFile', what: 'voice', name: 'Lately Bass' },
      { operation: 'refreshLibrary' },
      { operation: 'dumpVoiceToHardware', name: 'Lately Bass' },
      { operation: 'dumpSysExFileToHardware' },
    ]);
    await context.close();
  });

  it('Performance mode: every item sends its request; a missing port stops the send dialog', async () => {
    const { page, context } = await sysexPage({ library: perf([], { performanceName: '' }) });
    assert.deepEqual(await chooseAll(page, 'Import'), ['From file…', 'Performances PF01–PF24 from TX81Z…', 'Current Performance from TX81Z']);
    assert.deepEqual(await chooseAll(page, 'Export'), ['Save Performance as .mid']);
    await page.getByRole('button', { name: 'SysEx Dump' }).click();
    await page.getByRole('menuitem', { name: 'Send a .mid file to TX81Z…' }).click();
    assert.deepEqual(await actions(page), [
      { operation: 'importSysExFile', what: 'performances' },
      { operation: 'importFromHardware', kind: 'pmem' },
      { operation: 'requestHardwareDump', kind: 'pced' },
      { operation: 'exportSysExFile', what: 'performance', name: 'Init' },
      { operation: 'dumpSysExFileToHardware' },
    ]);
    await hostSends(page, 208, JSON.stringify({ ...PORTS, selectedIn: '' }));
    await page.getByRole('button', { name: 'SysEx Dump' }).click();
    await page.getByRole('menuitem', { name: 'Send Performance to TX81Z…' }).click();
    assert.match(await dialogText(page), /^Connect the TX81Z\n+Select the MIDI OUT and MIDI IN ports/);
    assert.equal(await page.locator('[data-perf-send-dialog]').count(), 0);
    await context.close();
  });

  it('keyboard: Enter opens a menu, the arrows choose, Escape closes', async () => {
    const { page, context } = await sysexPage();
    await page.getByRole('button', { name: 'SysEx Dump' }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('menu').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('menu').waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'SysEx Dump');
    await page.keyboard.press('Enter');
    await page.getByRole('menu').waitFor();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    assert.deepEqual(await actions(page), [{ operation: 'dumpSysExFileToHardware' }]);
    await context.close();
  });
});

describe('bank builder', () => {
  it('opens with refreshLibrary, picks voices, sends 32 slots, and ends on the replies', async () => {
    const { page, context } = await sysexPage();
    await page.getByRole('button', { name: 'SysEx Export' }).click();
    await page.getByRole('menuitem', { name: 'Create .mid with Bank Builder…' }).click();
    const builder = page.locator('[data-bank-builder] .MuiDialog-paper');
    await builder.waitFor();
    assert.deepEqual(await actions(page), [{ operation: 'refreshLibrary' }]);
    assert.deepEqual(await builder.getByRole('columnheader').allInnerTexts(), ['SLOT', 'VOICE', 'SLOT', 'VOICE']);

    const slot = (n) => builder.getByRole('button', { name: `Bank slot ${n} voice` });
    const reset = (row) => builder.locator(`[data-bank-slot="${row}"]`).getByRole('button', { name: 'Reset to Init' });
    assert.ok(await reset(0).isDisabled());
    await slot('I01').click();
    await page.getByRole('menuitem', { name: 'Pads' }).click();
    await page.locator('[data-preset-path="Pads/Warm Pad.klv"]').click();
    await slot('I17').click();
    await page.getByRole('menuitem', { name: 'Bass' }).click();
    await page.locator('[data-preset-path="Bass/Lately Bass.klv"]').click();
    await slot('I02').click();
    await page.getByRole('menuitem', { name: 'Bass' }).click();
    await page.locator('[data-preset-path="Bass/Lately Bass.klv"]').click();
    assert.equal(await slot('I01').innerText(), 'Warm Pad');
    assert.ok(!(await reset(1).isDisabled()));
    await reset(1).click();
    assert.equal(await slot('I02').innerText(), 'Init');
    // A built-in entry empties the slot.
    await slot('I17').click();
    await page.locator('[data-preset-path="builtin:init"]').click();
    assert.equal(await slot('I17').innerText(), 'Init');
    await slot('I17').click();
    await page.getByRole('menuitem', { name: 'Bass' }).click();
    await page.locator('[data-preset-path="Bass/Lately Bass.klv"]').click();

    await clearLog(page);
    await builder.getByRole('button', { name: 'Create .mid' }).click();
    const [sent] = await actions(page);
    assert.equal(sent.operation, 'exportVoiceBankFile');
    assert.equal(sent.name, 'TX81Z Bank');
    assert.equal(sent.slots.length, 32);
    assert.deepEqual(sent.slots.map((s, i) => [i, s]).filter(([, s]) => s !== null), [[0, 'Pads/Warm Pad.klv'], [16, 'Bass/Lately Bass.klv']]);
    assert.equal(await builder.locator('.MuiCircularProgress-root').count(), 1);
    assert.ok(await builder.getByRole('button', { name: 'Cancel' }).isDisabled());

    await reply(page, { operation: 'exportVoiceBankFile', status: 'cancelled' });
    assert.equal(await builder.locator('.MuiCircularProgress-root').count(), 0);
    assert.ok(!(await builder.getByRole('button', { name: 'Create .mid' }).isDisabled()));
    await builder.getByRole('button', { name: 'Create .mid' }).click();
    await reply(page, { operation: 'exportVoiceBankFile', status: 'ok', voices: 2, filePath: '/home/u/Documents/Kelvorin/SysEx/TX81Z Bank.mid' });
    await builder.waitFor({ state: 'detached' });
    assert.equal(await dialogText(page), 'SysEx export\nWrote the I01–I32 bank (2 library voice(s), the rest Init) to\n/home/u/Documents/Kelvorin/SysEx/TX81Z Bank.mid\nOK');
    await context.close();
  });
});

describe('send dialog', () => {
  const openSend = async (page) => {
    await page.getByRole('button', { name: 'SysEx Dump' }).click();
    await page.getByRole('menuitem', { name: 'Send Performance to TX81Z…' }).click();
    const dlg = page.locator('[data-perf-send-dialog] .MuiDialog-paper');
    await dlg.waitFor();
    return dlg;
  };

  it('shows the warning, the lists and the preview; sends and reports', async () => {
    const { page, context } = await sysexPage({ library: perf() });
    const dlg = await openSend(page);
    const warning = await dlg.locator('[data-perf-send-warning]').innerText();
    assert.match(warning, /This overwrites voices in the TX81Z I bank\nOverwrite: I01–I06 \(6 voices\)\nThe existing voices.*\nThe Performance stored in PF01 will also be overwritten\./);
    const lines = (await dlg.locator('[data-preview-part]').allInnerTexts()).map(oneBreak);
    const reduced = '(the unit has eight voices; they are shared in proportion)';
    const omni = 'OMNI (MIDI routing: all parts follow any channel)';
    assert.deepEqual(lines, [
      `INST 1 → I01 Brass Section 2 *\nname on the unit: BrassSecti · own LFO → LFO 1 · Max Notes 6 → 2 ${reduced}`,
      `INST 2 → I01 Voice 1 (same voice as INST 1)\nown LFO → LFO 2 · Max Notes 3 → 1 ${reduced}`,
      `INST 3 → I02 パッド\nname on the unit: INST 3 · own LFO → Vib (the unit has two LFOs; the 3rd and later parts get vibrato only) · Rcv ch 3 → ${omni}`,
      'INST 4 → I03 Voice 3\nPan R30 → Output I',
      'INST 5 → I04 Voice 4\nmuted → Output off',
      'INST 6 → I05 Voice 5',
      `INST 8 → I06 A very long voice name that wraps\nname on the unit: Averylongv · Rcv ch 6 → ${omni}`,
    ]);
    const preview = dlg.locator('[data-perf-send-preview]');
    assert.match(oneBreak(await preview.innerText()), /Performance → edit buffer\nPerformance → PF01$/);
    assert.equal(await dlg.locator('[data-preview-part="0"] b').innerText(), 'I01');

    // The memory list follows the box; without it the edit-buffer hint shows.
    const pf = dlg.getByRole('combobox', { name: 'Performance memory slot' });
    await pf.click();
    await page.getByRole('option', { name: 'PF03' }).click();
    await dlg.getByRole('checkbox', { name: 'Also store the Performance in' }).uncheck();
    assert.equal(await pf.getAttribute('aria-disabled'), 'true');
    assert.match(oneBreak(await preview.innerText()), /Performance → edit buffer \(store it on the unit if you want to keep it\)$/);
    assert.doesNotMatch(await dlg.locator('[data-perf-send-warning]').innerText(), /PF03/);
    await dlg.getByRole('checkbox', { name: 'Also store the Performance in' }).check();

    // Six distinct voices: I27 is the last first slot that fits.
    await dlg.getByRole('combobox', { name: 'First I slot' }).click();
    const disabled = await page.getByRole('option').evaluateAll((els) => els.filter((e) => e.getAttribute('aria-disabled') === 'true').map((e) => e.textContent));
    assert.deepEqual(disabled, ['I28', 'I29', 'I30', 'I31', 'I32']);
    await page.getByRole('option', { name: 'I27' }).click();
    assert.match(await dlg.locator('[data-perf-send-warning]').innerText(), /Overwrite: I27–I32 \(6 voices\)/);

    await clearLog(page);
    await dlg.getByRole('button', { name: 'Overwrite and send' }).click();
    await dlg.waitFor({ state: 'detached' });
    assert.deepEqual(await actions(page), [{ operation: 'sendPerformanceToHardware', startSlot: 26, storePmem: true, pmemSlot: 2 }]);
    assert.match(await dialogText(page), /^Sending to TX81Z\n+Reading the internal voice bank/);
    await reply(page, { operation: 'sendPerformanceToHardware', status: 'ok', transport: 'host', channel: 15, startSlot: 26, slotsUsed: 6, pmemSlot: 2, memoryProtectOff: true });
    await page.waitForTimeout(400);
    assert.equal(
      await dialogText(page),
      'Sent to TX81Z\nSent via the host MIDI output (device channel 16): I27–I32 (6 voices), the Performance edit buffer and PF03.\nThe other slots keep what the unit had before.\nMemory Protect was switched off on the unit and stays off.\nIf the unit did not receive it, select its MIDI OUT port in the SysEx port settings (gear button): many DAWs drop SysEx from plugins.\nOK',
    );
    assert.equal((await actions(page)).length, 1);
    await context.close();
  });
});

describe('waits for the TX81Z', () => {
  const cancels = async (page) => (await actions(page)).filter((a) => a.operation === 'cancelHardwarePerformanceRead').length;
  const readStarts = (page) => reply(page, { operation: 'requestHardwareDump', status: 'ok', kind: 'pced', reading: true, transport: 'port', portName: 'TX81Z Out' });

  it('a user cancel sends one request; a completion or a replacing error sends none', async () => {
    const { page, context } = await sysexPage({ library: perf() });
    await readStarts(page);
    assert.match(await dialogText(page), /^Waiting for the TX81Z\n+Reading each part’s voice/);
    await page.keyboard.press('Escape');
    await page.locator('[data-global-dialog] .MuiDialog-paper').waitFor({ state: 'detached' });
    assert.equal(await cancels(page), 1);

    await readStarts(page);
    await reply(page, { operation: 'requestHardwareDump', status: 'ok', kind: 'pced', reading: false });
    await page.locator('[data-global-dialog] .MuiDialog-paper').waitFor({ state: 'detached' });

    await readStarts(page);
    await reply(page, { operation: 'dumpVoiceToHardware', status: 'error', message: 'A Performance import from the TX81Z is in progress.' });
    assert.match(await dialogText(page), /^Preset error/);
    await page.getByRole('button', { name: 'OK' }).click();
    assert.equal(await cancels(page), 1);

    // The read ends in error: the wait goes, the error shows, and a later reply closes nothing else.
    await readStarts(page);
    await reply(page, { operation: 'requestHardwareDump', status: 'error', kind: 'pced', reading: false, message: 'The unit did not answer.' });
    assert.equal(await dialogText(page), 'Preset error\nThe unit did not answer.\nOK');
    await reply(page, { operation: 'importFromHardwareComplete', status: 'cancelled' });
    await page.waitForTimeout(300);
    assert.equal(await dialogText(page), 'Preset error\nThe unit did not answer.\nOK');
    assert.equal(await cancels(page), 1);
    await context.close();
  });
});

// The port menu grows in from the gear; a hover aimed at an item before it stands still can land on
// the other item, which opens the other list. Its paper's transform is 'none' once it has grown.
const portMenuGrown = (page) =>
  page.waitForFunction(() => document.querySelector('[data-midi-port-menu] .MuiPaper-root')?.style.transform === 'none');

describe('MIDI port menu', () => {
  it('opens upward from the gear, lists open to the left, and choices follow the store', async () => {
    const { page, context } = await sysexPage({ ports: { ...PORTS, outputs: [], selectedOut: '' } });
    const gear = page.getByRole('button', { name: 'MIDI ports' });
    const g = await gear.boundingBox();
    await gear.click();
    assert.deepEqual(await taggedTexts(page, 210), ['']);
    const menu = page.locator('[data-midi-port-menu] .MuiPaper-root');
    await portMenuGrown(page);
    const m = await menu.boundingBox();
    assert.ok(m.y + m.height <= g.y + 1, 'the menu grows upward from the gear');
    assert.deepEqual(await menu.getByRole('menuitem').allInnerTexts(), ['MIDI In\n‹', 'MIDI Out\n‹']);

    await page.getByRole('menuitem', { name: 'MIDI Out' }).hover();
    const list = page.locator('[data-midi-port-list="out"]');
    await list.waitFor();
    assert.deepEqual(await list.getByRole('menuitem').allInnerTexts(), ['(no devices)']);
    assert.equal(await list.getByRole('menuitem').getAttribute('aria-disabled'), 'true');

    const inItem = page.getByRole('menuitem', { name: 'MIDI In' });
    await inItem.hover();
    const inList = page.locator('[data-midi-port-list="in"]');
    await inList.waitFor();
    const l = await inList.boundingBox();
    const i = await inItem.boundingBox();
    assert.ok(l.x + l.width <= i.x + 1, 'the port list opens to the left');
    const marks = async () => inList.getByRole('menuitem').evaluateAll((els) => els.map((e) => [e.textContent, e.classList.contains('Mui-selected')]));
    assert.deepEqual(await marks(), [['(none)', false], ['✓TX81Z In', true], ['Keys', false]]);
    await inList.getByRole('menuitem', { name: '(none)' }).click();
    await inList.waitFor({ state: 'detached' });
    assert.deepEqual((await taggedTexts(page, 209)).map((t) => JSON.parse(t)), [{ direction: 'in', name: '' }]);

    await gear.click();
    await portMenuGrown(page);
    await page.getByRole('menuitem', { name: 'MIDI In' }).click();
    assert.deepEqual(await marks(), [['✓(none)', true], ['TX81Z In', false], ['Keys', false]]);
    await inList.getByRole('menuitem', { name: 'Keys' }).click();
    assert.deepEqual((await taggedTexts(page, 209)).map((t) => JSON.parse(t)).at(-1), { direction: 'in', name: 'Keys' });
    // The plug-in could not open it: the busy dialog, and the store takes the plug-in's choice.
    await hostSends(page, 208, JSON.stringify({ ...PORTS, selectedIn: '', openFailed: { direction: 'in', name: 'Keys' } }));
    assert.equal(await dialogText(page), 'MIDI Port\nThe port could not be selected because it is already in use.\nOK');
    await page.getByRole('button', { name: 'OK' }).click();
    await gear.click();
    await portMenuGrown(page);
    await page.getByRole('menuitem', { name: 'MIDI In' }).click();
    assert.deepEqual(await marks(), [['✓(none)', true], ['TX81Z In', false], ['Keys', false]]);
    await context.close();
  });
});

describe('SysEx screenshots', () => {
  const inside = (box, vw, vh) => box.x >= 0 && box.y >= 0 && box.x + box.width <= vw + 0.5 && box.y + box.height <= vh + 0.5;
  for (const [width, height] of [[1020, 620], [2000, 1200]]) {
    it(`${width}×${height}, both languages: menus inside the frame, dialogs fit or scroll, preview lines wrap`, async () => {
      const { page, context } = await sysexPage({ library: perf(), viewport: { width, height } });
      for (const lang of ['en', 'ja']) {
        await hostSends(page, 205, JSON.stringify({ lang }));
        const shot = (name) => page.screenshot({ path: path.join(RESULTS_DIR, `sysex-${name}-${width}x${height}-${lang}.png`) });
        await page.getByRole('button', { name: lang === 'ja' ? 'SysEx 読み込み' : 'SysEx Import' }).click();
        await page.waitForTimeout(400);
        assert.ok(inside(await page.locator('[data-sysex-menu-list] .MuiPaper-root').boundingBox(), width, height));
        await shot('menu');
        await page.keyboard.press('Escape');
        await page.locator('[data-sysex-menu-list]').waitFor({ state: 'detached' });
        await page.getByRole('button', { name: lang === 'ja' ? 'MIDI ポート' : 'MIDI ports' }).click();
        await portMenuGrown(page);
        await page.getByRole('menuitem').first().hover();
        await page.locator('[data-midi-port-list="in"]').waitFor();
        await page.waitForTimeout(300);
        assert.ok(inside(await page.locator('[data-midi-port-menu] .MuiPaper-root').boundingBox(), width, height));
        assert.ok(inside(await page.locator('[data-midi-port-list="in"]').boundingBox(), width, height));
        await shot('ports');
        await page.keyboard.press('Escape');
        await page.keyboard.press('Escape');
        await page.locator('[data-midi-port-list]').waitFor({ state: 'detached' });
        await page.locator('[data-midi-port-menu]').waitFor({ state: 'detached' });

        await page.getByRole('button', { name: lang === 'ja' ? 'SysEx 送信' : 'SysEx Dump' }).click();
        await page.getByRole('menuitem').first().click();
        const dlg = page.locator('[data-perf-send-dialog] .MuiDialog-paper');
        await dlg.waitFor();
        await page.waitForTimeout(300);
        assert.ok(inside(await dlg.boundingBox(), width, height));
        const overflow = await page.locator('[data-preview-part]').evaluateAll((els) => els.filter((e) => e.scrollWidth > e.clientWidth + 1).length);
        assert.equal(overflow, 0);
        await shot('send');
        await dlg.getByRole('button').first().click();
        await dlg.waitFor({ state: 'detached' });
      }
      await hostSends(page, 204, JSON.stringify(single));
      // The page is in Japanese since the last turn of the loop.
      await page.getByRole('button', { name: 'SysEx 書き出し' }).click();
      await page.getByRole('menuitem').nth(1).click();
      const builder = page.locator('[data-bank-builder] .MuiDialog-paper');
      await builder.waitFor();
      await page.waitForTimeout(300);
      assert.ok(inside(await builder.boundingBox(), width, height));
      await page.screenshot({ path: path.join(RESULTS_DIR, `sysex-builder-${width}x${height}-ja.png`) });
      await context.close();
    });
  }
});

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { hostSends, it, launch, openPage, RESULTS_DIR, TABLE_BUTTONS_JA, taggedTexts } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const part = (extra) => ({ maxNotes: 1, receiveChannel: 0, volume: 99, pan: 0, sourceName: 'Init', voiceNumber: 0, ...extra });
const chordData = Array.from({ length: 55 }, (_, i) => (i === 7 || i === 8 || i === 30 ? 24 : i < 7 ? [3, 20, 2, 90, 1, 1, 40][i] : 49));
const COMMON = {
  assignMode: 0,
  effectSelect: 1,
  effectData: chordData,
  microTuneTable: 2,
  microTuneKey: 0,
  microTuneOctave: Array.from({ length: 12 }, (_, i) => (60 + i) * 64),
  microTuneFull: Array.from({ length: 128 }, (_, i) => Math.max(13, Math.min(108, i)) * 64),
  programTable: Array.from({ length: 128 }, (_, i) => i),
};
const library = (common = {}, parts = [part({ maxNotes: 4, microTune: true }), part({})], extra = {}) => ({
  voices: [],
  performances: [],
  performanceActive: true,
  performanceName: 'Tables',
  performanceGeneration: '3',
  performanceParts: parts,
  performanceCommon: { ...COMMON, ...common },
  performanceMultiTimbral: false,
  hardwareOutPort: '',
  polyphony: 16,
  ...extra,
});

const actions = async (page) => (await taggedTexts(page, 202)).map((t) => JSON.parse(t));
const clearLog = (page) => page.evaluate(() => (window.__posted.length = 0));

async function panelPage(lib = library(), opts = {}) {
  const env2 = await openPage(env.browser, { host: 'initial', ...opts });
  await hostSends(env2.page, 204, JSON.stringify(lib));
  await hostSends(env2.page, 205, JSON.stringify({ performanceHardwareOpen: true }));
  await env2.page.waitForSelector('[data-performance-hardware-panel]');
  if (opts.clock) await env2.page.clock.runFor(100);
  await clearLog(env2.page);
  return env2;
}
const panel = (page) => page.locator('[data-performance-hardware-panel]');
const editor = (page, name) => page.locator(`[data-table-editor="${name}"]`);

describe('hardware panel', () => {
  it('µ TUNE: an empty user table in use cannot be chosen; unused it can; the key is dimmed outside 3..6', async () => {
    const { page, context } = await panelPage(library({ microTuneOctave: null }));
    await panel(page).getByRole('button', { name: 'Micro tuning table' }).click();
    const oct = page.getByRole('option', { name: 'Oct (user) — empty' });
    assert.equal(await oct.getAttribute('aria-disabled'), 'true');
    await page.keyboard.press('Escape');
    await hostSends(page, 204, JSON.stringify(library({ microTuneOctave: null }, [part({ maxNotes: 4, microTune: false }), part({ maxNotes: 0, microTune: true })])));
    await panel(page).getByRole('button', { name: 'Micro tuning table' }).click();
    await page.getByRole('option', { name: 'Oct (user) — empty' }).click();
    assert.deepEqual(await actions(page), [{ operation: 'editPerformanceCommon', generation: '3', field: 'microTuneTable', value: 0 }]);

    const key = panel(page).getByRole('button', { name: 'Micro tuning key' });
    assert.equal(await key.evaluate((el) => getComputedStyle(el).opacity), '0.45');
    await key.hover();
    assert.equal(await page.getByRole('tooltip').innerText(), 'The key applies to Pure (major / minor), Mean tone and Pythagorean only');
    assert.equal(await panel(page).getByRole('button', { name: 'Edit octave table' }).innerText(), 'Empty…');
    await context.close();
  });

  it('EFFECT: delay cells, pan boxes with the note, chord editor, retrigger; ASSIGN and MIDI', async () => {
    const { page, context } = await panelPage(library());
    const cells = async () => panel(page).locator('[data-panel-row="EFFECT"] [role="spinbutton"]').evaluateAll((els) => els.map((e) => [e.getAttribute('aria-label'), e.getAttribute('aria-valuetext')]));
    assert.deepEqual(await cells(), [['Time', '0.04 s'], ['Pitch', '-4'], ['Fb', '2'], ['Level', '90']]);
    await panel(page).getByRole('spinbutton', { name: 'Pitch' }).dblclick();
    await panel(page).getByRole('button', { name: 'Retrigger effect' }).click();
    assert.deepEqual(await actions(page), [
      { operation: 'editPerformanceCommon', generation: '3', field: 'effectData', index: 1, value: 24 },
      { operation: 'editPerformanceCommon', generation: '3', field: 'effectSelect', value: 1 },
    ]);
    await clearLog(page);
    await hostSends(page, 204, JSON.stringify(library({ effectSelect: 2 })));
    assert.deepEqual(await cells(), [['Range', '40']]);
    const dir = panel(page).getByRole('button', { name: 'Dir' });
    assert.equal(await dir.innerText(), 'II → I');
    assert.equal(await panel(page).getByRole('button', { name: 'Select' }).innerText(), 'Velocity');
    await dir.hover();
    assert.equal(await page.getByRole('tooltip', { name: 'Moves parts' }).innerText(), 'Moves parts whose Pan sits on I or II alone (|pan| ≥ 50)');
    await hostSends(page, 204, JSON.stringify(library({ effectSelect: 3 })));
    await panel(page).getByRole('button', { name: 'Edit chord table' }).click();
    await editor(page, 'chord').waitFor();
    await page.keyboard.press('Escape');
    await editor(page, 'chord').waitFor({ state: 'detached' });

    await panel(page).getByRole('button', { name: 'Assign mode' }).click();
    await page.getByRole('option', { name: 'Alternate' }).click();
    const midi = panel(page).getByRole('button', { name: 'MIDI routing' });
    assert.equal(await midi.innerText(), 'All');
    await midi.click();
    await page.getByRole('option', { name: 'Multi' }).click();
    assert.deepEqual((await actions(page)).map((a) => [a.field, a.value]), [['assignMode', 1], ['multiTimbral', 1]]);
    await page.waitForTimeout(1600);
    await hostSends(page, 204, JSON.stringify(library({}, undefined, { performanceMultiTimbral: true })));
    assert.equal(await midi.innerText(), 'Multi');
    await context.close();
  });
});

describe('table editors', () => {
  it('tuning: tools, files, the no-port note and an edited note box', async () => {
    const { page, context } = await panelPage(library({ microTuneOctave: null }));
    await panel(page).getByRole('button', { name: 'Edit octave table' }).click();
    const dlg = editor(page, 'octave');
    await dlg.waitFor();
    assert.ok(await dlg.getByRole('button', { name: 'Send to TX81Z' }).isDisabled());
    assert.ok(await dlg.getByRole('button', { name: 'Save…' }).isDisabled());
    assert.match(await dlg.innerText(), /This table is empty/);
    assert.equal(await dlg.locator('[data-table-note="no-port"]').count(), 1);
    await dlg.getByRole('button', { name: 'Equal temperament' }).click();
    const key = dlg.getByRole('button', { name: 'Built-in table key' });
    await key.click();
    await page.getByRole('option', { name: 'D', exact: true }).click();
    await dlg.getByRole('button', { name: 'Copy built-in table' }).click();
    await dlg.getByRole('button', { name: 'Receive from TX81Z' }).click();
    await dlg.getByRole('button', { name: 'Load…' }).click();
    assert.deepEqual(await actions(page), [
      { operation: 'initPerformanceTable', table: 'octave' },
      { operation: 'initPerformanceTable', table: 'octave', preset: 3, key: 2 },
      { operation: 'requestHardwareDump', kind: 'microTuneOctave' },
      { operation: 'loadTableFile', table: 'octave' },
    ]);
    await dlg.getByRole('button', { name: 'Built-in table', exact: true }).click();
    await page.getByRole('option', { name: '1 Equal' }).click();
    assert.equal(await key.getAttribute('aria-disabled'), 'true', 'the key is for the tables 3..6 only');
    await dlg.getByRole('button', { name: 'Load…' }).hover();
    assert.equal(await page.getByRole('tooltip').innerText(), 'Files: .klocttune in Documents/Kelvorin/Tunings/');

    await clearLog(page);
    await hostSends(page, 204, JSON.stringify(library({}, undefined, { hardwareOutPort: 'TX Out' })));
    assert.equal(await dlg.locator('[data-table-note="no-port"]').count(), 0);
    assert.ok(!(await dlg.getByRole('button', { name: 'Save…' }).isDisabled()));
    const noteA = dlg.getByRole('spinbutton', { name: 'Note A', exact: true });
    assert.equal(await noteA.getAttribute('aria-valuetext'), 'A3');
    const b = await noteA.boundingBox();
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2 - 4);
    await page.mouse.up();
    await dlg.getByRole('spinbutton', { name: 'Fine A', exact: true }).focus();
    assert.deepEqual(await actions(page), [
      { operation: 'editPerformanceCommon', generation: '3', field: 'microTuneOctave', index: 9, value: 70 * 64 },
      { operation: 'editPerformanceCommon', generation: '3', field: 'microTuneOctave', index: 9, value: 70 * 64 },
    ]);
    // Answered as the plug-in does: a box falls back to its snapshot once its hold is over, which a
    // loaded machine can reach before the offset is read.
    const answered = COMMON.microTuneOctave.map((v, i) => (i === 9 ? 70 * 64 : v));
    await hostSends(page, 204, JSON.stringify(library({ microTuneOctave: answered }, undefined, { hardwareOutPort: 'TX Out' })));
    assert.equal(await dlg.locator('[data-tuning-row="9"] [data-tuning-offset]').innerText(), '+100.0¢');

    // The result of an operation appears above the editor, which stays open.
    await hostSends(page, 203, JSON.stringify({ operation: 'saveTableFile', status: 'ok', table: 'octave', filePath: '/u/Tunings/a.klocttune' }));
    const result = page.locator('[data-global-dialog]');
    assert.match(await result.innerText(), /Saved the user octave tuning table to\n\/u\/Tunings\/a\.klocttune/);
    await result.getByRole('button', { name: 'OK' }).click();
    await result.waitFor({ state: 'detached' });
    assert.equal(await dlg.count(), 1);
    await page.keyboard.press('Escape');
    await dlg.waitFor({ state: 'detached' });
    await context.close();
  });

  it('full tuning grid: 4 × 32 traversed column by column', async () => {
    const { page, context } = await panelPage();
    await panel(page).getByRole('button', { name: 'Edit full table' }).click();
    const dlg = editor(page, 'full');
    await dlg.waitFor();
    const order = await dlg.locator('[data-tuning-column]').evaluateAll((cols) => cols.map((c) => c.querySelectorAll('[data-tuning-row]').length));
    assert.deepEqual(order, [32, 32, 32, 32]);
    await dlg.getByRole('spinbutton', { name: 'Fine G0' }).focus();
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Note G#0', 'the row after G0 (index 31) is the next column\'s first');
    await page.keyboard.press('ArrowUp');
    assert.deepEqual((await actions(page)).map((a) => [a.field, a.index, a.value]), [['microTuneFull', 32, 33 * 64]]);
    await context.close();
  });

  it('chord "Clear all" sends one edit per used cell; program drag, reset and double-click', async () => {
    // The page's time stands still, so that the double-click's two clicks fall within 350 ms
    // however slowly the machine delivers them; the dialogs' transitions are run on.
    const { page, context } = await panelPage(library({ effectSelect: 3 }), { clock: true });
    await panel(page).getByRole('button', { name: 'Edit chord table' }).click();
    const chord = editor(page, 'chord');
    await chord.getByRole('button', { name: 'Clear all' }).click();
    assert.deepEqual((await actions(page)).map((a) => [a.field, a.index, a.value]), [['effectData', 7, 49], ['effectData', 8, 49], ['effectData', 30, 49]]);
    assert.equal(await chord.getByRole('spinbutton', { name: 'Chord C note 1' }).getAttribute('aria-valuetext'), '0');
    await page.keyboard.press('Escape');
    await page.clock.runFor(1000);
    await chord.waitFor({ state: 'detached' });

    await clearLog(page);
    await panel(page).getByRole('button', { name: 'Edit program change table' }).click();
    const prog = editor(page, 'program');
    const pc = prog.getByRole('spinbutton', { name: 'PC 10', exact: true });
    const b = await pc.boundingBox();
    await page.mouse.move(b.x + 10, b.y + 10);
    await page.mouse.down();
    await page.mouse.move(b.x + 10, b.y + 4);
    await page.mouse.up();
    assert.equal(await pc.getAttribute('aria-valuetext'), 'I13');
    await page.clock.runFor(400);
    await pc.dblclick();
    await prog.getByRole('button', { name: 'Reset (PC n → voice n)' }).click();
    const sent = (await actions(page)).map((a) => [a.operation, a.field, a.index, a.value, a.table]);
    assert.deepEqual(sent.at(-2), ['editPerformanceCommon', 'programTable', 9, 9, undefined]);
    assert.deepEqual(sent.at(-1), ['initPerformanceTable', undefined, undefined, undefined, 'program']);
    assert.deepEqual(sent.filter((s) => s[1] === 'programTable' && s[3] === 12).length >= 1, true, '6 px moved 3 steps');
    await hostSends(page, 204, JSON.stringify(library({ programTable: null })));
    await page.clock.runFor(1000);
    await prog.waitFor({ state: 'detached' });
    await context.close();
  });
});

describe('table layout', () => {
  for (const [w, h] of [[1020, 620], [2000, 1200]]) {
    for (const lang of ['en', 'ja']) {
      it(`${w}×${h} ${lang}: the panel and every editor fit or scroll inside, no cell text clipped`, async () => {
        const { page, context } = await panelPage(library({ effectSelect: 1 }), { viewport: { width: w, height: h } });
        await hostSends(page, 205, JSON.stringify({ lang, performanceHardwareOpen: true }));
        const clipped = (root) =>
          page.locator(root).evaluate((el) =>
            [...el.querySelectorAll('[data-step-box], [data-option-box], [data-tuning-offset]')].filter((c) => c.scrollWidth > c.clientWidth + 0.5).map((c) => c.getAttribute('aria-label') ?? c.textContent),
          );
        assert.deepEqual(await clipped('[data-performance-hardware-panel]'), []);
        await page.screenshot({ path: path.join(RESULTS_DIR, `perf-panel-${w}x${h}-${lang}.png`) });
        for (const [button, name] of [['Edit octave table', 'octave'], ['Edit full table', 'full'], ['Edit program change table', 'program']]) {
          await panel(page).getByRole('button', { name: lang === 'ja' ? TABLE_BUTTONS_JA[button] : button }).click();
          const dlg = editor(page, name);
          await dlg.waitFor();
          await page.waitForTimeout(300);
          const paper = await dlg.locator('.MuiDialog-paper').boundingBox();
          assert.ok(paper.x >= 0 && paper.y >= 0 && paper.x + paper.width <= w && paper.y + paper.height <= h, `${name} fits the window`);
          assert.deepEqual(await clipped(`[data-table-editor="${name}"]`), []);
          await page.screenshot({ path: path.join(RESULTS_DIR, `perf-table-${name}-${w}x${h}-${lang}.png`) });
          await page.keyboard.press('Escape');
          await dlg.waitFor({ state: 'detached' });
        }
        await context.close();
      });
    }
  }
});

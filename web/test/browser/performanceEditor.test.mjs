import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { hostSends, it, launch, openPage, pixels, RESULTS_DIR, taggedTexts } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const PRESET_ACTION = 202;
const UI_PREFS = 205;

const voices = [
  { name: 'Lately Bass', path: 'Bass/Lately Bass.klv', isFactory: true },
  { name: 'Deep Bass', path: 'Bass/Deep Bass.klv' },
  { name: 'Sub Bass', path: 'Bass/Sub Bass.klv' },
  { name: 'EP One', path: 'Keys/EP One.klv' },
];
const part = (extra) => ({ maxNotes: 2, receiveChannel: 0, lowNote: 0, highNote: 127, detune: 7, noteShift: 24, volume: 99, pan: 0, mute: false, lfoSelect: 3, lfoOwn: false, microTune: false, sourceName: 'Init', sourcePath: '', voiceNumber: 0, edited: false, ...extra });
const PARTS = [
  part({ output: 2, pan: undefined, sourceName: 'Deep Bass', sourcePath: 'Bass/Deep Bass.klv', edited: true }),
  part({ lfoOwn: true, receiveChannel: 16, sourceName: 'Brass', voiceNumber: 36 }),
  part({ maxNotes: 0 }),
  part({ maxNotes: 0, mute: true }),
  part({ maxNotes: 1, volume: 80 }),
  part({ maxNotes: 1 }),
  part({ maxNotes: 1 }),
  part({ maxNotes: 1 }),
];
const perfLibrary = (extra = {}) => ({
  presetRoot: '/home/u/Documents/Kelvorin',
  voices,
  performances: [{ name: 'Split', path: 'Perf/Split.klp' }],
  performanceActive: true,
  performanceName: 'Split',
  performancePath: 'Perf/Split.klp',
  performanceGeneration: '7',
  performanceParts: PARTS,
  performanceCommon: { assignMode: 0, effectSelect: 0, effectData: [], microTuneTable: 2, microTuneKey: 0, programTable: [] },
  performanceSolo: 4,
  performanceMultiTimbral: true,
  polyphony: 16,
  ...extra,
});

const actions = async (page) => (await taggedTexts(page, PRESET_ACTION)).map((t) => JSON.parse(t));
const edits = async (page, field) => (await actions(page)).filter((a) => a.operation === 'editPerformancePart' && (!field || a.field === field));
const clearLog = (page) => page.evaluate(() => (window.__posted.length = 0));
const row = (page, n) => page.locator(`[data-part-row="${n}"]`);

async function perfPage(opts = {}, library = perfLibrary()) {
  const env2 = await openPage(env.browser, { host: 'initial', ...opts });
  await hostSends(env2.page, 204, JSON.stringify(library));
  await env2.page.waitForSelector('[data-part-row="1"]');
  if (opts.clock) await env2.page.clock.runFor(100);
  await clearLog(env2.page);
  return env2;
}

async function setHardware(page, open) {
  // By its mark: its name follows the page's language.
  const toggle = page.locator('[data-hardware-toggle]');
  if ((await toggle.getAttribute('aria-expanded')) !== String(open)) await toggle.click();
}

describe('Performance editor sends', () => {
  it('a pan drag of 50 moves in 200 ms: one request per 40 ms, the readout follows, the release is final', async () => {
    const { page, context } = await perfPage({ clock: true });
    const slider = page.locator('[data-module-id="perf:part6:pan"] .kv-slider');
    const box = await slider.boundingBox();
    const readout = page.locator('[data-module-id="perf:part6:pan"] [data-slider-readout]');
    const input = row(page, 6).getByRole('slider', { name: 'Pan INST 6' });
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width / 2, y);
    await page.mouse.down();
    const counts = [];
    for (let i = 1; i <= 50; i++) {
      await page.mouse.move(box.x + box.width / 2 + (i * box.width) / 120, y);
      const v = Number(await input.getAttribute('aria-valuenow'));
      assert.equal(await readout.innerText(), v === 0 ? 'C' : `R${v}`, 'the readout follows the pointer');
      counts.push((await edits(page, 'pan')).length);
      await page.clock.runFor(4);
    }
    await page.mouse.up();
    // Every 4 ms step: a new request only where 40 ms have passed since the one before.
    let last = -Infinity;
    counts.forEach((c, i) => {
      if (c > (counts[i - 1] ?? 0)) {
        assert.equal(c - (counts[i - 1] ?? 0), 1);
        assert.ok(i * 4 - last >= 40, `two requests ${i * 4 - last} ms apart`);
        last = i * 4;
      }
    });
    const sent = await edits(page, 'pan');
    assert.ok(sent.length <= 7, `${sent.length} requests`);
    const released = Number(await input.getAttribute('aria-valuenow'));
    assert.deepEqual(sent.at(-1), { operation: 'editPerformancePart', generation: '7', part: 5, field: 'pan', value: released + 100 });
    await page.clock.runFor(200);
    assert.equal((await edits(page, 'pan')).length, sent.length, 'nothing waits behind the final value');
    await context.close();
  });

  it('a rejected volume edit: no dialog, the held value for 1500 ms, then the snapshot; an agreeing snapshot ends the hold', async () => {
    const { page, context } = await perfPage({ clock: true });
    const readout = page.locator('[data-module-id="perf:part5:volume"] [data-slider-readout]');
    const slider = page.locator('[data-module-id="perf:part5:volume"] .kv-slider');
    const box = await slider.boundingBox();
    await page.mouse.click(box.x, box.y + box.height / 2);
    const [edit] = await edits(page, 'volume');
    assert.equal(edit.value, 0);
    assert.equal(await readout.innerText(), '0');
    await hostSends(page, 203, JSON.stringify({ operation: 'editPerformancePart', status: 'rejected', message: 'stale' }));
    assert.equal(await page.locator('[data-global-dialog]').count(), 0);
    assert.equal(await page.locator('[data-name-box]').getAttribute('aria-busy'), 'false');
    await page.clock.runFor(1490);
    assert.equal(await readout.innerText(), '0', 'held until 1500 ms');
    await page.clock.runFor(20);
    assert.equal(await readout.innerText(), '80', 'then the snapshot');

    await page.mouse.click(box.x, box.y + box.height / 2);
    const parts = PARTS.map((p, i) => (i === 4 ? { ...p, volume: 0 } : p));
    await hostSends(page, 204, JSON.stringify(perfLibrary({ performanceParts: parts, performanceGeneration: '8' })));
    const parts2 = PARTS.map((p, i) => (i === 4 ? { ...p, volume: 42 } : p));
    await hostSends(page, 204, JSON.stringify(perfLibrary({ performanceParts: parts2, performanceGeneration: '9' })));
    assert.equal(await readout.innerText(), '42', 'the agreeing snapshot ended the hold at once');
    await context.close();
  });

  it('output 2 without pan shows R100, and a double-click centres it as pan 100', async () => {
    const { page, context } = await perfPage({ clock: true });
    const readout = page.locator('[data-module-id="perf:part1:pan"] [data-slider-readout]');
    assert.equal(await readout.innerText(), 'R100');
    const box = await page.locator('[data-module-id="perf:part1:pan"] .kv-slider').boundingBox();
    await page.mouse.dblclick(box.x + box.width * 0.8, box.y + box.height / 2);
    assert.deepEqual((await edits(page, 'pan')).at(-1), { operation: 'editPerformancePart', generation: '7', part: 0, field: 'pan', value: 100 });
    assert.equal(await readout.innerText(), 'C');
    await context.close();
  });

  it('LFO, Rcv Ch and µ Tune with the hardware columns', async () => {
    const { page, context } = await perfPage();
    await setHardware(page, true);
    await row(page, 2).getByRole('button', { name: 'LFO INST 2' }).click();
    await page.getByRole('option', { name: 'LFO 2' }).click();
    assert.deepEqual((await edits(page)).map((e) => [e.field, e.value]), [['lfoOwn', 0], ['lfoSelect', 2]]);
    await clearLog(page);
    await row(page, 3).getByRole('button', { name: 'LFO INST 3' }).click();
    await page.getByRole('option', { name: 'Own' }).click();
    assert.deepEqual((await edits(page)).map((e) => [e.field, e.value]), [['lfoOwn', 1]]);

    await row(page, 3).getByRole('button', { name: 'Receive channel INST 3' }).click();
    assert.deepEqual(await page.getByRole('option').allInnerTexts(), [...Array.from({ length: 16 }, (_, i) => String(i + 1)), 'OMNI']);
    await page.getByRole('option', { name: '3', exact: true }).click();
    assert.deepEqual((await edits(page, 'receiveChannel')).map((e) => e.value), [2]);

    await row(page, 4).getByRole('button', { name: 'Micro tune INST 4' }).click();
    await page.getByRole('option', { name: 'On' }).click();
    assert.deepEqual((await edits(page, 'microTune')).map((e) => e.value), [1]);

    await hostSends(page, 204, JSON.stringify(perfLibrary({ performanceMultiTimbral: false })));
    const all = row(page, 2).locator('[data-static-box]');
    assert.equal(await all.innerText(), 'All');
    await all.hover();
    assert.match(await page.getByRole('tooltip').innerText(), /HARDWARE → MIDI = All\)\. Stored channel: OMNI$/);
    await context.close();
  });

  it('M, S and their colours from the snapshot', async () => {
    const { page, context } = await perfPage();
    await row(page, 1).getByRole('button', { name: 'Mute INST 1' }).click();
    await row(page, 4).getByRole('button', { name: 'Mute INST 4' }).click();
    await row(page, 2).getByRole('button', { name: 'Solo INST 2' }).click();
    await row(page, 5).getByRole('button', { name: 'Solo INST 5' }).click();
    assert.deepEqual(
      (await actions(page)).map((a) => [a.operation, a.field, a.part, a.value]),
      [
        ['editPerformancePart', 'mute', 0, 1],
        ['editPerformancePart', 'mute', 3, 0],
        ['setPerformanceSolo', undefined, 1, undefined],
        ['setPerformanceSolo', undefined, -1, undefined],
      ],
    );
    await hostSends(page, 204, JSON.stringify(perfLibrary()));
    const bg = (name) => page.getByRole('button', { name }).evaluate((el) => getComputedStyle(el).backgroundColor);
    const snapshotDecides = async () => {
      assert.equal(await bg('Mute INST 4'), 'rgb(255, 171, 0)');
      assert.equal(await bg('Solo INST 5'), 'rgb(216, 35, 50)');
      assert.notEqual(await bg('Mute INST 1'), 'rgb(255, 171, 0)', 'the snapshot, not the click, decides once the hold ends');
      assert.notEqual(await bg('Solo INST 2'), 'rgb(216, 35, 50)');
      assert.notEqual(await bg('Solo INST 1'), 'rgb(216, 35, 50)');
    };
    // Each click's value holds for 1.5 s, one after the other: looked at again until they have all
    // ended, as a busy machine runs the holds' timers late, for at most 20 s.
    for (const deadline = Date.now() + 20000; ; ) {
      try {
        await snapshotDecides();
        break;
      } catch (error) {
        if (Date.now() >= deadline) throw error;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
    await context.close();
  });
});

describe('part voice', () => {
  it('the voice button: " *", the tooltip with the LFO badge, and the folder arrows', async () => {
    const { page, context } = await perfPage();
    await setHardware(page, false);
    const voice = row(page, 1).locator('[data-part-voice]');
    assert.equal(await voice.locator('[data-part-voice-label]').innerText(), 'Deep Bass *');
    await voice.hover();
    assert.equal(await page.getByRole('tooltip').innerText(), 'Deep Bass (edited since it was loaded) — LFO: Vib');
    assert.equal(await row(page, 2).locator('[data-part-voice-label]').innerText(), 'A05 Brass');
    assert.equal(await row(page, 2).locator('[data-lfo-badge]').count(), 0, 'a part that owns its LFO has no badge');
    await row(page, 1).locator('[data-part-next]').click();
    await row(page, 1).locator('[data-part-prev]').click();
    assert.deepEqual(await actions(page), [
      { operation: 'loadPartVoice', generation: '7', part: 0, path: 'Bass/Lately Bass.klv' },
      { operation: 'loadPartVoice', generation: '7', part: 0, path: 'Bass/Sub Bass.klv' },
    ]);
    assert.ok(await row(page, 2).locator('[data-part-next]').isDisabled(), 'a voice without a file has no folder');
    await setHardware(page, true);
    assert.equal(await row(page, 1).locator('[data-lfo-badge]').count(), 0, 'the LFO column shows it instead');
    await context.close();
  });

  it('the menu: library, "Use current Single voice", "Edit in Single…" and "Export as .klv…"', async () => {
    const { page, context } = await perfPage();
    await hostSends(page, 203, JSON.stringify({ operation: 'loadVoice', status: 'ok', fileRef: { name: 'Lately Bass', path: 'Bass/Lately Bass.klv' }, values: {} }));
    await page.evaluate(() => window.SPVFD(26, 0.123));
    await clearLog(page);
    const open = () => row(page, 1).locator('[data-part-voice]').click();
    const level0 = page.locator('[data-folder-menu-level="0"]');

    await open();
    const items = (await level0.locator('[role="menuitem"]').allInnerTexts()).map((t) => t.replace('▶', '').trim());
    assert.deepEqual(items, ['Bass', 'Keys', 'Init', 'Use current Single voice (Lately Bass *)', 'Edit in Single…', 'Export as .klv…']);
    const menuBox = await level0.boundingBox();
    const anchorBox = await row(page, 1).locator('[data-part-voice]').boundingBox();
    assert.ok(menuBox.y <= anchorBox.y + anchorBox.height + 1, 'the shift-up root sits no lower than its anchor');
    await level0.locator('[data-folder-key="Keys"]').hover();
    await page.locator('[data-folder-menu-level="1"] [data-preset-path="Keys/EP One.klv"]').click();
    await open();
    await level0.getByRole('menuitem', { name: 'Use current Single voice (Lately Bass *)' }).click();
    await open();
    await level0.getByRole('menuitem', { name: 'Export as .klv…' }).click();
    assert.deepEqual(await actions(page), [
      { operation: 'loadPartVoice', generation: '7', part: 0, path: 'Keys/EP One.klv' },
      { operation: 'capturePartVoice', generation: '7', part: 0, sourcePath: 'Bass/Lately Bass.klv' },
      { operation: 'savePartVoice', part: 0, defaultName: 'Deep Bass' },
    ]);

    await clearLog(page);
    await open();
    await level0.getByRole('menuitem', { name: 'Edit in Single…' }).click();
    const dialog = page.locator('[data-global-dialog]');
    await dialog.getByRole('button', { name: 'Cancel' }).waitFor();
    assert.match(await dialog.innerText(), /The Single voice "Lately Bass" has unsaved changes\. They will be lost when the voice of INST 1 \("Deep Bass"\) replaces it\./);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual(await actions(page), []);
    await open();
    await level0.getByRole('menuitem', { name: 'Edit in Single…' }).click();
    await dialog.getByRole('button', { name: 'Replace and edit' }).click();
    assert.deepEqual(await actions(page), [{ operation: 'editPartVoiceInSingle', part: 0 }]);
    await context.close();
  });
});

describe('hardware columns and mode changes', () => {
  it('the toggle saves performanceHardwareOpen, shows the columns, and a reload restores it', async () => {
    const { page, context } = await perfPage();
    await setHardware(page, false);
    assert.equal(await row(page, 1).getByRole('button', { name: 'LFO INST 1' }).count(), 0);
    await page.evaluate(() => (window.__posted.length = 0));
    await page.getByRole('button', { name: 'Toggle hardware parameters' }).click();
    const saved = (await taggedTexts(page, UI_PREFS)).at(-1);
    assert.equal(JSON.parse(saved).performanceHardwareOpen, true);
    assert.equal(await row(page, 1).getByRole('button', { name: 'LFO INST 1' }).count(), 1);
    assert.equal(await page.locator('[data-header-cell="perfMicroTune"]').innerText(), 'µ Tune');

    await page.reload();
    await page.evaluate(() => {
      window.__posted = [];
    });
    const again = await perfPage();
    await hostSends(again.page, 205, saved);
    assert.equal(await row(again.page, 1).getByRole('button', { name: 'LFO INST 1' }).count(), 1);
    await again.context.close();
    await context.close();
  });

  it('a library message that ends Performance mode removes the editor and its waiting sends', async () => {
    const { page, context } = await perfPage({ clock: true });
    const box = await page.locator('[data-module-id="perf:part5:volume"] .kv-slider').boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + 10, y);
    await page.mouse.down();
    await page.mouse.move(box.x + 30, y);
    await page.mouse.move(box.x + 50, y);
    const before = (await edits(page, 'volume')).length;
    await hostSends(page, 204, JSON.stringify({ ...perfLibrary(), performanceActive: false }));
    assert.equal(await page.locator('[data-performance-editor]').count(), 0);
    await page.clock.runFor(200);
    await page.mouse.up();
    assert.equal((await edits(page, 'volume')).length, before);
    await context.close();
  });

  it('keyboard: Tab walks a row in column order; Up / Down step a box, Enter opens a list, arrows move a slider', async () => {
    const { page, context } = await perfPage();
    await setHardware(page, true);
    await row(page, 5).getByRole('button', { name: 'Mute INST 5' }).focus();
    const names = [];
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press('Tab');
      names.push(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')));
    }
    // The folder arrows of a voice without a file are disabled and skipped.
    assert.deepEqual(names, [
      'Solo INST 5', 'Voice of INST 5: I01 Init', 'Max notes INST 5', 'Key low INST 5', 'Key high INST 5', 'Detune INST 5',
      'Shift INST 5', 'Pan INST 5', 'Volume INST 5', 'LFO INST 5', 'Receive channel INST 5', 'Micro tune INST 5',
    ]);
    await clearLog(page);
    await row(page, 5).getByRole('spinbutton', { name: 'Detune INST 5' }).focus();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowDown');
    assert.deepEqual((await edits(page, 'detune')).map((e) => e.value), [8, 9, 8]);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('ArrowRight');
    assert.equal((await edits(page, 'pan')).at(-1).value, 101);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.getByRole('listbox').waitFor();
    assert.equal(await page.getByRole('option').count(), 5);
    const forwarded = (await taggedTexts(page, 212)).map((t) => JSON.parse(t).key);
    assert.deepEqual([...new Set(forwarded)].filter((k) => k !== 'Shift'), [], 'only the bare modifier went to the host');
    await context.close();
  });

  // A control whose tooltip or warning comes and goes stays the same element: one drawn anew would
  // drop the keyboard focus (and a dialog's focus, which returns to it).
  const OCTAVE = Array.from({ length: 12 }, (_, i) => (60 + i) * 64);
  const withCommon = (extra) => perfLibrary({ performanceCommon: { ...perfLibrary().performanceCommon, ...extra } });
  for (const [what, selector, tipped, back] of [
    ['the voice budget caption', '[data-header-cell="perfVoices"] [data-hint]', perfLibrary({ polyphony: 4 }), perfLibrary({ polyphony: 32 })],
    ['a part\'s max notes', '[aria-label="Max notes INST 1"]', perfLibrary({ polyphony: 4 }), perfLibrary({ polyphony: 32 })],
    ['the octave table\'s button', '[aria-label="Edit octave table"]', withCommon({ microTuneOctave: OCTAVE }), withCommon({ microTuneOctave: null })],
  ]) {
    it(`${what} keeps the focus while its warning or tooltip comes and goes`, async () => {
      const { page, context } = await perfPage();
      await setHardware(page, true);
      const control = page.locator(selector);
      await control.focus();
      await control.evaluate((e) => (e.__focusedOne = true));
      const focused = () => page.evaluate(() => !!document.activeElement?.__focusedOne);
      const text = () => control.textContent();
      const was = await text();
      await hostSends(page, 204, JSON.stringify(tipped));
      assert.notEqual(await text(), was, 'the control shows the change');
      assert.equal(await focused(), true, 'focus kept as the warning came');
      await hostSends(page, 204, JSON.stringify(back));
      assert.equal(await focused(), true, 'focus kept as the warning went');
      await context.close();
    });
  }
});

describe('layout', () => {
  for (const [w, h] of [[1020, 620], [1420, 900], [2000, 1200]]) {
    for (const lang of ['en', 'ja']) {
      it(`${w}×${h} ${lang}: rows spread within bounds, no cell overflows, silent parts dimmed`, async () => {
        const { page, context } = await perfPage({ viewport: { width: w, height: h } });
        await hostSends(page, 205, JSON.stringify({ lang }));
        for (const hardware of [false, true]) {
          await setHardware(page, hardware);
          await page.mouse.move(0, 0);
          await page.waitForTimeout(50);
          const m = await page.evaluate(() => {
            // Sizes in the page's own pixels: past 1420 x 900 it is drawn zoomed.
            const frame = document.querySelector('[data-synth-frame]');
            const k = frame.getBoundingClientRect().width / frame.offsetWidth;
            const own = (r) => ({ top: r.top / k, height: r.height / k });
            const box = document.querySelector('[data-step-box]').getBoundingClientRect().height / k;
            const rows = [...document.querySelectorAll('[data-part-row]')].map((r) => own(r.getBoundingClientRect()));
            const area = own(document.querySelector('[data-part-rows]').getBoundingClientRect());
            const cells = [...document.querySelectorAll('[data-part-row] [data-step-box], [data-part-row] [data-option-box], [data-part-row] [data-static-box], [data-part-row] [data-slider-readout], [data-parts-header] [data-header-cell], [data-part-row] [data-part-number]')];
            const clipped = cells.filter((c) => c.scrollWidth > c.clientWidth + 0.5).map((c) => c.getAttribute('aria-label') ?? c.textContent);
            const rowOverflow = [...document.querySelectorAll('[data-part-row]')].some((r) => r.scrollWidth > r.clientWidth + 0.5);
            const dim = getComputedStyle(document.querySelector('[data-part-row="3"]')).opacity;
            const n3 = document.querySelector('[data-part-row="3"] [data-part-number]').getBoundingClientRect();
            const editor = document.querySelector('[data-performance-editor]');
            return { box, rows: rows.map((r) => [r.top, r.height]), area: [area.top, area.height], clipped, rowOverflow, dim, n3: [n3.x + 3, n3.y + 3], scrolls: editor.scrollHeight > editor.clientHeight + 1 };
          });
          const lo = m.box + 2 - 0.5;
          const hi = Math.max(64, m.box + 24) + 0.5;
          for (const [, rh] of m.rows) assert.ok(rh >= lo && rh <= hi, `row height ${rh} outside ${lo}..${hi}`);
          const gap = hardware ? 2 : 4;
          for (let i = 1; i < m.rows.length; i++) assert.ok(Math.abs(m.rows[i][0] - m.rows[i - 1][0] - m.rows[i - 1][1] - gap) < 0.6, 'rows sit the gap apart');
          const used = m.rows.at(-1)[0] + m.rows.at(-1)[1] - m.rows[0][0];
          assert.ok(used >= m.area[1] - 1 || m.rows.every(([, rh]) => rh >= hi - 1), 'the rows fill the area unless they reached their largest height');
          assert.deepEqual(m.clipped, []);
          assert.equal(m.rowOverflow, false);
          // Silent parts fade no further than legible text allows.
          assert.equal(m.dim, '0.8');
          // The silent part's number box: the grey fill at 80 % over the panel, not the red of a playing part.
          const [[r, g, b]] = await pixels(page, [m.n3]);
          assert.ok(r < 150 && Math.abs(r - g) < 40 && Math.abs(g - b) < 40, `silent part number drawn ${[r, g, b]}`);
          await page.screenshot({ path: path.join(RESULTS_DIR, `performance-${w}x${h}-${lang}${hardware ? '-hw' : ''}.png`) });
        }
        await context.close();
      });
    }
  }
});

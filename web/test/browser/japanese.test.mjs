// The page in Japanese: lines break by Japanese rules, and every name and text that the text
// tables give in Japanese is shown in Japanese, in the views and in the boxes opened over them.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { lineStartFaults } from './boxes.mjs';
import { hostSends, it, launch, openPage, perfPart, TABLE_BUTTONS_JA } from './harness.mjs';
import { englishFaults, shownWords, translatedEnglish } from './texts.mjs';

let env;
let english;
before(async () => {
  env = await launch();
  english = await translatedEnglish();
});
after(async () => {
  await env?.close();
});

describe('Japanese', () => {
  it('a hint never begins a line with a long-vowel mark or a small kana', async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial', viewport: { width: 1420, height: 900 } });
    await hostSends(page, 205, JSON.stringify({ lang: 'ja' }));
    // The EG Shift hint broke "ピ/ーク" in its pop-over's width.
    await page.locator('[data-operator-header] [data-hint]', { hasText: /^EG/ }).click();
    const pop = page.locator('[data-hint-popover] .MuiPaper-root');
    await pop.waitFor();
    assert.match(await pop.innerText(), /ピーク/);
    assert.deepEqual(await page.evaluate(lineStartFaults, '[data-hint-popover] .MuiPaper-root'), []);
    await context.close();
  });

  it('the hardware row: labels, buttons and the user tables in Japanese', async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial', viewport: { width: 1420, height: 900 } });
    const part = { maxNotes: 1, receiveChannel: 0, volume: 99, pan: 0, sourceName: 'Init', voiceNumber: 0 };
    const common = { assignMode: 0, effectSelect: 3, effectData: Array(55).fill(49), microTuneTable: 2, microTuneKey: 0, microTuneOctave: null, microTuneFull: Array(128).fill(60 * 64), programTable: Array.from({ length: 128 }, (_, i) => i) };
    await hostSends(page, 204, JSON.stringify({ voices: [], performances: [], performanceActive: true, performanceName: 'T', performanceGeneration: '3', performanceParts: [part], performanceCommon: common, polyphony: 16 }));
    await hostSends(page, 205, JSON.stringify({ lang: 'ja', performanceHardwareOpen: true }));
    const panel = page.locator('[data-performance-hardware-panel]');
    await panel.waitFor();
    const row = await panel.innerText();
    for (const ja of ['テーブル', 'キー', 'オクターブ', 'フル', 'コード', '空…', '編集…']) assert.ok(row.includes(ja), `${ja} in ${row}`);
    // The effect and table choices keep the names the unit shows ("Chord", "1 Equal").
    assert.doesNotMatch(row, /\b(Oct|Full|Empty|Edit)\b/, row);
    // Its accessible name follows the page's language too.
    await panel.getByRole('button', { name: 'マイクロチューニングのテーブル' }).click();
    const options = await page.getByRole('option').allInnerTexts();
    assert.deepEqual(options.slice(0, 3), ['オクターブ（ユーザー）（空）', 'フル（ユーザー）', '1 Equal']);
    await context.close();
  });
});

const PERFORMANCE = {
  presetRoot: '/home/u/Documents/Kelvorin',
  voices: [{ name: 'Lately Bass', path: 'Bass/Lately Bass.klv', isFactory: true }],
  performances: [{ name: 'Split', path: 'Perf/Split.klp' }],
  performanceActive: true,
  performanceName: 'Split',
  performancePath: 'Perf/Split.klp',
  performanceGeneration: '3',
  performanceParts: Array.from({ length: 8 }, (_, i) => perfPart({ maxNotes: i < 4 ? 2 : 0 })),
  performanceCommon: { assignMode: 0, effectSelect: 3, effectData: Array(55).fill(49), microTuneTable: 0, microTuneKey: 0, microTuneOctave: null, microTuneFull: null, programTable: Array.from({ length: 128 }, (_, i) => i) },
  polyphony: 16,
};

describe('Japanese names and texts', () => {
  // Each step opens a box (or none), and what is shown then is read, its names and texts and
  // where its Japanese lines break; Escape closes it again.
  const audit = async (page, steps) => {
    const faults = [];
    for (const [what, open, close = () => page.keyboard.press('Escape')] of steps) {
      await open();
      for (const f of englishFaults(await page.evaluate(shownWords), english)) faults.push(`${what}: ${f}`);
      for (const f of await page.evaluate(lineStartFaults, 'body')) faults.push(`${what}: ${f}`);
      await close();
    }
    return faults;
  };
  const menu = (page) => page.locator('.MuiPopover-paper, [data-folder-menu-level="0"]').first().waitFor();

  it('the Single view and the boxes it opens', async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial', viewport: { width: 1420, height: 900 } });
    await hostSends(page, 205, JSON.stringify({ lang: 'ja' }));
    const faults = await audit(page, [
      ['Single view', async () => {
        // The operators' controls say their operator and, from the hints, their Japanese names.
        assert.equal(await page.locator('[data-operator="2"]').getByRole('slider', { name: 'OP2 AR — アタックレート' }).count(), 1);
        assert.equal(await page.getByRole('group', { name: 'OP3 EFSFT — EG シフト' }).count(), 1);
        assert.equal(await page.getByRole('group', { name: 'OP4 OSW — オペレーター波形' }).getByRole('button', { name: '波形 W5' }).count(), 1);
      }, async () => {}],
      ['hardware dialog', async () => {
        await page.locator('[data-hardware-opener]').click();
        await page.locator('[data-hardware-dialog]').first().waitFor();
      }],
      ['voice menu', async () => {
        await page.locator('[data-preset-menu] [aria-haspopup]').first().click();
        await menu(page);
      }],
      ...[0, 1, 2].map((i) => [`SysEx menu ${i + 1}`, async () => {
        await page.locator('[data-sysex-menu] .kv-sysex-buttons [aria-haspopup]').nth(i).click();
        await menu(page);
      }]),
      ['MIDI port menu', async () => {
        await page.locator('[data-midi-port-gear]').click();
        await page.locator('[data-midi-port-menu]').first().waitFor();
      }],
      ['algorithm picker', async () => {
        await page.getByRole('button', { name: /^アルゴリズム 1/ }).click();
        await page.locator('[data-algorithm-picker]').first().waitFor();
      }],
      ['effect type menu', async () => {
        await page.getByRole('button', { name: 'スロット 1 のエフェクトタイプ' }).click();
        await page.locator('[data-effect-type-menu]').first().waitFor();
      }],
      ['typed entry', async () => {
        await page.locator('[data-operator="1"] [role="slider"]').first().focus();
        await page.keyboard.press('Enter');
        await page.locator('[data-value-entry]').first().waitFor();
      }],
      ['hint', async () => {
        await page.locator('[data-operator-header] [data-hint]', { hasText: /^EG/ }).click();
        await page.locator('[data-hint-popover]').first().waitFor();
      }],
      ['preset browser', async () => {
        await page.locator('[data-browser-toggle]').first().click();
        await page.locator('[data-preset-browser]').first().waitFor();
      }],
      ['MIDI learn', async () => {
        await page.locator('[data-cc-learn]').click();
        await page.locator('[data-learn-box]').first().click();
        await page.locator('[data-cc-entry]').waitFor();
      }, () => page.locator('[data-learn-button="CLOSE"]').click()],
    ]);
    assert.deepEqual(faults, []);
    await context.close();
  });

  it('the Performance view with its hardware row and the boxes it opens', async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial', viewport: { width: 1420, height: 900 } });
    await hostSends(page, 204, JSON.stringify(PERFORMANCE));
    await hostSends(page, 205, JSON.stringify({ lang: 'ja', performanceHardwareOpen: true }));
    await page.locator('[data-performance-hardware-panel]').waitFor();
    const faults = await audit(page, [
      ['Performance view', async () => {}, async () => {}],
      ['part voice menu', async () => {
        await page.locator('[data-part-row="1"] [data-part-voice]').click();
        await menu(page);
      }],
      ['tuning table list', async () => {
        await page.getByRole('button', { name: 'マイクロチューニングのテーブル' }).click();
        await page.getByRole('option').first().waitFor();
      }],
      ['octave table', async () => {
        await page.getByRole('button', { name: TABLE_BUTTONS_JA['Edit octave table'] }).click();
        await page.getByRole('dialog').first().waitFor();
      }],
      ['program table', async () => {
        await page.getByRole('button', { name: TABLE_BUTTONS_JA['Edit program change table'] }).click();
        await page.getByRole('dialog').first().waitFor();
      }],
      ['SysEx dump menu', async () => {
        await page.locator('[data-sysex-menu] .kv-sysex-buttons [aria-haspopup]').nth(2).click();
        await menu(page);
      }],
    ]);
    assert.deepEqual(faults, []);
    await context.close();
  });

  it('boxes already open when the language changes follow it at once', async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial', viewport: { width: 1420, height: 900 } });
    await hostSends(page, 205, JSON.stringify({ lang: 'en' }));
    // A message dialog (the plug-in could not open a port) and the CC entry of a learn box, both
    // opened in English.
    const ports = { inputs: ['TX81Z In', 'Keys'], outputs: ['TX81Z Out'], selectedIn: '', selectedOut: '' };
    await hostSends(page, 208, JSON.stringify({ ...ports, openFailed: { direction: 'in', name: 'Keys' } }));
    const dialog = page.getByRole('dialog');
    await dialog.getByText('The port could not be selected because it is already in use.').waitFor();
    const before = englishFaults(await page.evaluate(shownWords), english);
    assert.ok(before.some((f) => f.includes('midiPortOpenFailed')), before.join('\n'));
    await hostSends(page, 205, JSON.stringify({ lang: 'ja' }));
    assert.match(await dialog.innerText(), /このポートはすでに使用中のため選択できませんでした。/);
    // The document says its language, so a screen reader speaks the names in its voice.
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'ja');
    assert.deepEqual(englishFaults(await page.evaluate(shownWords), english), []);
    await dialog.getByRole('button', { name: 'OK' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.locator('[data-cc-learn]').click();
    await page.locator('[data-learn-box]').first().click();
    await page.locator('[data-cc-entry]').waitFor();
    await hostSends(page, 205, JSON.stringify({ lang: 'en' }));
    await page.locator('[data-cc-entry]').getByRole('button', { name: 'CC down' }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    await hostSends(page, 205, JSON.stringify({ lang: 'ja' }));
    assert.deepEqual(englishFaults(await page.evaluate(shownWords), english), []);
    // A learn box is named after its control, in the control's new name.
    await page.getByRole('button', { name: 'OP1 AR — アタックレート を学習' }).waitFor();
    await context.close();
  });
});

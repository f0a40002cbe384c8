// The page in Japanese: lines break by Japanese rules, and the Performance hardware row speaks
// Japanese wherever the page has the texts.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { lineStartFaults } from './boxes.mjs';
import { hostSends, launch, openPage } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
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

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { hostSends, it, launch, openPage, RESULTS_DIR, taggedTexts } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const PRESET_ACTION = 202;
const FORWARD_KEY = 212;
const UI_PREFS = 205;

// A few hundred entries across Factory, two artists and User, some tagged, one built-in.
const FOLDERS = ['Bass', 'Keys', '- Amy/Leads', '- Zed/Pads', 'Mine'];
const voices = Array.from({ length: 250 }, (_, i) => {
  const folder = FOLDERS[i % FOLDERS.length];
  return {
    name: `${['BAS_', 'LD ', ''][i % 3]}Voice ${String(i).padStart(3, '0')}`,
    path: `${folder}/V${i}.klv`,
    ...(folder === 'Mine' ? {} : { isFactory: true }),
    ...(i % 7 === 0 ? { tags: ['Woodwinds'] } : {}),
  };
});
const LIBRARY = { presetRoot: '/r', voices, performances: [], performanceActive: false };
const actions = async (page) => (await taggedTexts(page, PRESET_ACTION)).map((t) => JSON.parse(t));
const loads = async (page) => (await actions(page)).filter((a) => a.operation === 'loadVoice').map((a) => a.path);
const clearLog = (page) => page.evaluate(() => (window.__posted.length = 0));
const selected = (page) => page.locator('[data-item-path][aria-selected="true"]').getAttribute('data-item-path');

async function browserPage(opts = {}) {
  const env2 = await openPage(env.browser, { host: 'initial', ...opts });
  const { page } = env2;
  await hostSends(page, 204, JSON.stringify(opts.library ?? LIBRARY));
  await hostSends(page, 205, JSON.stringify({ favoriteVoices: ['Keys/V6.klv'], recentVoices: ['Keys/V1.klv'] }));
  await page.locator('[data-browser-toggle]:not([disabled])').click();
  await page.getByRole('dialog', { name: 'Presets' }).waitFor();
  await clearLog(page);
  return env2;
}

describe('preset browser panel', () => {
  it('takes the focus; Restore enables after an audition; the keys walk the grid and load', async () => {
    const { page, context, pageErrors } = await browserPage();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Presets');
    const restore = page.locator('[data-restore]');
    assert.equal(await restore.isDisabled(), true);
    // The initial state's voice differs from its stored baseline: the point was dirty.
    assert.equal(await restore.innerText(), 'Restore Lately Bass*');

    // No highlight among the results (the restored voice is not listed): Down takes the first.
    const order = await page.evaluate(() => [...document.querySelectorAll('[data-item-path]')].map((e) => e.getAttribute('data-item-path')));
    await page.keyboard.press('ArrowDown');
    assert.equal(await restore.isDisabled(), false);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('PageDown');
    await page.keyboard.press('PageUp');
    assert.deepEqual(await loads(page), [order[0], order[1], order[0], order[20], order[0]]);
    await page.keyboard.press('ArrowUp');
    assert.equal((await loads(page)).length, 5, 'moving onto the highlighted item does nothing');

    // Right goes to the next column, level in height; Right on the last column goes to the last item.
    await clearLog(page);
    const yOf = (p) => page.locator(`[data-item-path="${p}"]`).evaluate((e) => e.offsetTop);
    const xOf = (p) => page.locator(`[data-item-path="${p}"]`).evaluate((e) => e.offsetLeft);
    await page.keyboard.press('ArrowRight');
    const right = await selected(page);
    assert.ok((await xOf(right)) > (await xOf(order[0])));
    assert.ok(Math.abs((await yOf(right)) - (await yOf(order[0]))) <= 11);
    await page.keyboard.press('End');
    const last = await selected(page);
    await page.keyboard.press('Home');
    await page.keyboard.press('End');
    await page.keyboard.press('ArrowRight');
    assert.equal(await selected(page), last);
    assert.equal(await page.locator('[data-result-count]').innerText(), '251 / 251');
    assert.equal(await page.locator('[data-status-line]').evaluate((e) => e.getBoundingClientRect().height), 32);
    assert.equal(await page.locator('[data-browser-header]').evaluate((e) => e.getBoundingClientRect().height), 50);
    assert.equal(await page.locator('[data-source-column]').evaluate((e) => e.getBoundingClientRect().width), 200);

    // No key of the panel reaches the host; Ctrl+S does.
    assert.deepEqual(await taggedTexts(page, FORWARD_KEY), []);
    await page.keyboard.press('Control+s');
    assert.equal((await taggedTexts(page, FORWARD_KEY)).length >= 1, true);

    // Enter confirms: the current voice enters the recents, and the browser closes.
    await hostSends(page, 203, JSON.stringify({ operation: 'loadVoice', status: 'ok', fileRef: { name: 'x', path: last } }));
    await page.getByRole('dialog', { name: 'Presets' }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'Presets' }).waitFor({ state: 'detached' });
    const prefs = (await taggedTexts(page, UI_PREFS)).map((t) => JSON.parse(t));
    assert.equal(prefs.at(-1).recentVoices[0], last);
    assert.deepEqual(pageErrors, []);
    await context.close();
  });

  it('a new choice of filters shows its results from the first, whatever the grid was scrolled to', async () => {
    const { page, context } = await browserPage({ viewport: { width: 1020, height: 620 } });
    const grid = page.locator('[data-result-grid]');
    for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowRight');
    assert.ok((await grid.evaluate((g) => g.scrollLeft)) > 0, 'the grid scrolled sideways');
    await page.locator('[data-tag="Woodwinds"]').click();
    const first = await grid.evaluate((g) => {
      const item = g.querySelector('[data-item-path]').getBoundingClientRect();
      const box = g.getBoundingClientRect();
      return { scrollLeft: g.scrollLeft, inView: item.left >= box.left - 0.5 && item.right <= box.right + 0.5 };
    });
    assert.deepEqual(first, { scrollLeft: 0, inView: true });
    await context.close();
  });

  it('tag edit keys, the search field and Escape', async () => {
    const { page, context } = await browserPage();
    await page.getByRole('switch').check();
    await page.getByRole('dialog', { name: 'Presets' }).focus();
    assert.equal(await page.getByRole('dialog').getAttribute('data-preset-browser-keys'), 'tags');
    // "LD Voice 001" in Keys: tagged Keyboard by its folder.
    await page.locator('[data-item-path="Keys/V1.klv"]').click();
    await clearLog(page);
    await page.keyboard.press('3');
    await page.keyboard.press('-');
    await page.keyboard.press('Backspace');
    const sets = (await actions(page)).filter((a) => a.operation === 'setTags');
    assert.deepEqual(sets, [
      { operation: 'setTags', kind: 'voice', path: 'Keys/V1.klv', tags: ['Brass & Poly', 'Keyboard'] },
      { operation: 'setTags', kind: 'voice', path: 'Keys/V1.klv', tags: ['Brass & Poly', 'Keyboard', 'Woodwinds'] },
      { operation: 'setTags', kind: 'voice', path: 'Keys/V1.klv', tags: [] },
    ]);
    assert.deepEqual(await taggedTexts(page, FORWARD_KEY), []);

    // The tagged item stays in the list only while tag edit is on.
    await page.getByRole('switch').uncheck();
    // The search field keeps its keys; Enter loads the first result and gives the panel the focus.
    const search = page.getByRole('textbox', { name: 'Search name, folder, tag…' });
    await search.click();
    await clearLog(page);
    await search.pressSequentially('029');
    await search.press('Enter');
    const first = await page.locator('[data-item-path]').first().getAttribute('data-item-path');
    assert.deepEqual(await loads(page), [first]);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Presets');
    assert.equal(await page.locator('[data-result-count]').innerText(), '1 / 251');
    assert.equal(first, 'Mine/V29.klv');
    await search.click();
    await search.press('Escape');
    assert.equal(await search.inputValue(), '');
    await search.press('Escape');
    await page.getByRole('dialog', { name: 'Presets' }).waitFor({ state: 'detached' });
    await context.close();
  });

  it('mouse: click loads, right click opens the tag menu, a wheel notch moves one column; empty results', async () => {
    const { page, context } = await browserPage();
    await page.locator('[data-item-path="Keys/V1.klv"]').click();
    assert.deepEqual(await loads(page), ['Keys/V1.klv']);
    await page.locator('[data-item-path="Bass/V5.klv"]').click({ button: 'right' });
    const menu = page.getByRole('menu');
    await menu.waitFor();
    assert.equal(await page.getByRole('menuitemcheckbox').count(), 11);
    assert.equal(await selected(page), 'Bass/V5.klv');
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });

    const star = page.locator('[data-item-path="Keys/V6.klv"] .pb-star');
    assert.equal(await star.evaluate((e) => getComputedStyle(e).visibility), 'visible', 'a favourite shows its star');
    const other = page.locator('[data-item-path="Keys/V1.klv"] .pb-star');
    await page.mouse.move(0, 0);
    assert.equal(await other.evaluate((e) => getComputedStyle(e).visibility), 'hidden');

    const grid = page.locator('[data-result-grid]');
    const box = await grid.boundingBox();
    await page.mouse.move(box.x + 50, box.y + 50);
    await grid.dispatchEvent('wheel', { deltaY: 3, deltaMode: 1 });
    await page.waitForFunction(() => document.querySelector('[data-result-grid]').scrollLeft > 100);
    const pitch = await page.evaluate(() => {
      const items = [...document.querySelectorAll('[data-item-path]')].map((e) => e.offsetLeft);
      const xs = [...new Set(items)].sort((a, b) => a - b);
      return xs[1] - xs[0];
    });
    await page.waitForFunction((p) => Math.abs(document.querySelector('[data-result-grid]').scrollLeft - p) < 1, pitch);

    await page.getByRole('textbox', { name: 'Search name, folder, tag…' }).fill('nothing like this');
    assert.equal(await page.locator('[data-empty-result]').innerText(), 'No voices match these filters.\nClear filters');
    await page.getByRole('button', { name: 'Clear filters' }).click();
    assert.equal(await page.locator('[data-result-count]').innerText(), '251 / 251');
    await page.screenshot({ path: path.join(RESULTS_DIR, 'preset-browser.png') });
    await context.close();
  });

  it('10,000 entries: only the columns in view are rendered, and End reaches the last', async () => {
    const many = Array.from({ length: 10000 }, (_, i) => ({ name: `Voice ${String(i).padStart(5, '0')}`, path: `Big/V${i}.klv` }));
    const { page, context } = await browserPage({ library: { ...LIBRARY, voices: many } });
    const grid = await page.locator('[data-result-grid]').boundingBox();
    const rows = Math.floor(grid.height / 11 / 2);
    const visibleColumns = Math.ceil(grid.width / 218) + 1;
    const rendered = await page.locator('[data-item-path]').count();
    assert.ok(rendered <= (visibleColumns + 2) * rows, `${rendered} items rendered`);
    await page.keyboard.press('End');
    await page.locator('[data-item-path="Big/V9999.klv"]').waitFor();
    assert.ok((await page.locator('[data-item-path]').count()) <= (visibleColumns + 2) * rows);
    await context.close();
  });
});

describe('preset browser look', () => {
  it('dims a count of 0 and indents folders by depth', async () => {
    const { page, context } = await browserPage();
    // No entry of the fixture has a folder, prefix or tag for Mallet & Bell.
    const zeroTag = page.locator('[data-tag="Mallet & Bell"] [data-count]');
    assert.equal(await zeroTag.getAttribute('data-count'), '0');
    // An empty filter is dimmed by its pill's grey (still legible), not by fading its count.
    const someTag = page.locator('[data-tag="Woodwinds"] [data-count]');
    assert.notEqual(await someTag.getAttribute('data-count'), '0');
    const pillColour = (l) => l.evaluate((e) => getComputedStyle(e.closest('.pb-pill')).color);
    assert.notEqual(await pillColour(zeroTag), await pillColour(someTag));
    assert.equal(await zeroTag.evaluate((e) => getComputedStyle(e).opacity), '1');
    assert.equal(await someTag.evaluate((e) => getComputedStyle(e).opacity), '0.7');
    // Sources in order Factory, artists, User; the artist's folders indent by depth.
    assert.deepEqual(await page.locator('[data-source-column] [data-source]').evaluateAll((b) => b.map((e) => e.dataset.source)), ['all', 'favorites', 'recent', 'factory', 'artist:- Amy', 'artist:- Zed', 'user']);
    await page.getByRole('button', { name: 'Expand Amy' }).click();
    const amyLeads = page.locator('[data-folder="artist:- Amy|Leads"]');
    assert.equal(await amyLeads.evaluate((e) => getComputedStyle(e).paddingLeft), '22px');
    await context.close();
  });

  for (const [width, height] of [[1020, 620], [1420, 900], [2000, 1200]]) {
    it(`${width} x ${height}: items inside the grid and apart, no lone group title, fixed bands, Japanese tooltips`, async () => {
      const { page, context } = await browserPage({ viewport: { width, height } });
      for (const lang of ['en', 'ja']) {
        await hostSends(page, UI_PREFS, JSON.stringify({ lang }));
        await page.waitForTimeout(100);
        const m = await page.evaluate(() => {
          const bad = [];
          const grid = document.querySelector('[data-result-grid]');
          const g = grid.getBoundingClientRect();
          const items = [...grid.querySelectorAll('[data-item-path]')].map((e) => [e.dataset.itemPath, e.offsetLeft, e.offsetTop, e.offsetWidth, e.offsetHeight]);
          for (const [p, x, y, w, h] of items) if (y < 0 || y + h > grid.clientHeight + 0.5) bad.push(`${p} leaves the grid`);
          const byCol = new Map();
          for (const it of items) byCol.set(it[1], [...(byCol.get(it[1]) ?? []), it]);
          for (const col of byCol.values()) {
            col.sort((a, b) => a[2] - b[2]);
            col.forEach((it, i) => i && it[2] < col[i - 1][2] + col[i - 1][4] && bad.push(`${it[0]} overlaps`));
          }
          // A title is followed by an item in its own column.
          for (const t of grid.querySelectorAll('[data-group-title]')) {
            const below = items.some(([, x, y]) => x === t.offsetLeft && y >= t.offsetTop + t.offsetHeight - 0.5);
            if (!below) bad.push(`${t.dataset.groupTitle} ends its column`);
          }
          // Fixed bands in the page's own pixels: past 1420 x 900 it is drawn zoomed.
          const frame = document.querySelector('[data-synth-frame]');
          const k = frame.getBoundingClientRect().width / frame.offsetWidth;
          const h = (s) => document.querySelector(s).getBoundingClientRect();
          return { bad, header: h('[data-browser-header]').height / k, source: h('[data-source-column]').width / k, status: h('[data-status-line]').height / k, gridW: g.width };
        });
        assert.deepEqual(m.bad, [], `${lang}`);
        assert.deepEqual([m.header, m.source, m.status].map((v) => Math.round(v * 100) / 100), [50, 200, 32]);
        await page.locator('[data-browser-header] label').hover();
        const tip = await page.getByRole('tooltip').innerText();
        assert.equal(tip, lang === 'ja' ? '1〜9、0、- キーで選択中のプリセットのタグを切り替え、Backspace で消去、矢印キーで次へ移動します' : 'Keys 1–9, 0 and - toggle tags on the selected preset, Backspace clears them, arrow keys move to the next one');
        await page.screenshot({ path: path.join(RESULTS_DIR, `preset-browser-${width}x${height}-${lang}.png`) });
        await page.mouse.move(0, 0);
        await page.getByRole('tooltip').waitFor({ state: 'detached' });
      }
      await context.close();
    });
  }
});

import assert from 'node:assert/strict';
import path from 'node:path';
import { readFileSync } from 'node:fs';
import { after, before, describe } from 'node:test';
import { fixture, hostSends, it, launch, openPage, posted, RESULTS_DIR, SCHEMA_TEXT, taggedTexts } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const PRESET_ACTION = 202;
const BANK_STATE = 200;

const voices = [
  { name: 'Lately Bass', path: 'Bass/Lately Bass.klv', isFactory: true },
  { name: 'Deep Bass', path: 'Bass/Deep Bass.klv', isFactory: true },
  { name: 'Sub One', path: 'Bass/Sub/Sub One.klv' },
  { name: 'EP One', path: 'Keys/EP One.klv' },
  { name: 'Amy Pad', path: '- Amy/Pads/Amy Pad.klv', isFactory: true },
  { name: 'Top Voice', path: 'Top Voice.klv' },
  ...Array.from({ length: 60 }, (_, i) => ({ name: `Many ${String(i).padStart(2, '0')}`, path: `Many/Many ${i}.klv` })),
];
const LIBRARY = {
  presetRoot: '/home/u/Documents/Kelvorin',
  voices,
  performances: [
    { name: 'Strings', path: 'Ensembles/Strings.kpf' },
    { name: 'Brass', path: 'Ensembles/Brass.kpf' },
  ],
  performanceActive: false,
  polyphony: 16,
};
const PERF_LIBRARY = { ...LIBRARY, performanceActive: true, performanceName: 'Strings', performancePath: 'Ensembles/Strings.kpf', performanceParts: [] };

const actions = async (page) => (await taggedTexts(page, PRESET_ACTION)).map((t) => JSON.parse(t));
const clearLog = (page) => page.evaluate(() => (window.__posted.length = 0));
const loadReply = (name, p) => JSON.stringify({ operation: 'loadVoice', status: 'ok', fileRef: { name, path: p }, values: {} });

async function barPage(opts = {}) {
  const env2 = await openPage(env.browser, { host: 'initial', ...opts });
  await hostSends(env2.page, 204, JSON.stringify(LIBRARY));
  await hostSends(env2.page, 203, loadReply('Lately Bass', 'Bass/Lately Bass.klv'));
  await env2.page.waitForSelector('[data-preset-name]:not([disabled])');
  await clearLog(env2.page);
  return env2;
}

const nameBox = (page) => page.locator('[data-preset-name]');
const menuLevel = (page, n) => page.locator(`[data-folder-menu-level="${n}"]`);

describe('preset bar requests', () => {
  it('menu, arrows, save, tabs and toggle send their exact actions', async () => {
    const { page, context, pageErrors } = await barPage();
    await nameBox(page).click();
    assert.deepEqual(await actions(page), [{ operation: 'refreshLibrary' }]);
    await menuLevel(page, 0).locator('[data-folder-key="Bass"]').hover();
    await menuLevel(page, 1).locator('[data-preset-path="Bass/Deep Bass.klv"]').click();
    assert.equal(await menuLevel(page, 0).count(), 0, 'the menu closes on a choice when not pinned');
    assert.equal(await page.locator('[data-name-box]').getAttribute('aria-busy'), 'true');
    assert.deepEqual((await actions(page)).slice(1), [{ operation: 'loadVoice', path: 'Bass/Deep Bass.klv' }]);

    await hostSends(page, 203, loadReply('Deep Bass', 'Bass/Deep Bass.klv'));
    assert.equal(await page.locator('[data-name-box]').getAttribute('aria-busy'), 'false');
    await clearLog(page);
    // Bass holds Deep Bass, Lately Bass: next wraps back to the first.
    await page.getByRole('button', { name: 'Next voice' }).click();
    await page.getByRole('button', { name: 'Previous voice' }).click();
    await page.getByRole('button', { name: 'Save voice' }).click();
    assert.deepEqual(await actions(page), [
      { operation: 'loadVoice', path: 'Bass/Lately Bass.klv' },
      { operation: 'loadVoice', path: 'Bass/Lately Bass.klv' },
      { operation: 'saveVoice', defaultName: 'Deep Bass' },
    ]);

    await clearLog(page);
    await page.getByRole('tab', { name: 'Single mode' }).click();
    assert.deepEqual(await actions(page), [], 'Single while Single is on sends nothing');
    await hostSends(page, 203, JSON.stringify({ operation: 'loadVoice', status: 'cancelled' }));
    await page.getByRole('tab', { name: 'Performance mode' }).click();
    assert.equal(await page.locator('[data-name-box]').getAttribute('aria-busy'), 'true');
    await hostSends(page, 204, JSON.stringify(PERF_LIBRARY));
    await page.getByRole('tab', { name: 'Single mode' }).click();
    assert.deepEqual(await actions(page), [{ operation: 'selectPerformance' }, { operation: 'selectSingle' }]);
    assert.deepEqual(pageErrors, []);
    await context.close();
  });

  it('the folder chip opens the menu at its folder', async () => {
    const { page, context } = await barPage();
    const chip = page.getByRole('button', { name: 'Open folder menu: Bass' });
    await chip.click();
    assert.deepEqual(await actions(page), [{ operation: 'refreshLibrary' }]);
    const items = await menuLevel(page, 0).locator('[role="menuitem"]').allInnerTexts();
    assert.deepEqual(items.map((t) => t.replace('▶', '').trim()), ['Sub', 'Deep Bass', 'Lately Bass']);
    await context.close();
  });
});

describe('name box', () => {
  it('shows "*" while the voice differs from its file, and its accessible name', async () => {
    const { page, context } = await barPage();
    assert.equal(await nameBox(page).getAttribute('aria-label'), 'Open voice menu, current: Lately Bass');
    assert.equal(await nameBox(page).innerText(), 'Lately Bass');
    await page.evaluate(() => window.SPVFD(26, 0.75));
    await hostSends(page, 203, loadReply('Lately Bass', 'Bass/Lately Bass.klv'));
    await page.evaluate(() => window.SPVFD(26, 0.25));
    assert.equal(await nameBox(page).innerText(), 'Lately Bass*');
    // Back to within 1e-6 of the loaded value: clean again.
    await page.evaluate(() => window.SPVFD(26, 0.75 + 4e-7));
    assert.equal(await nameBox(page).innerText(), 'Lately Bass');
    await context.close();
  });

  it('Performance mode: its name, its menu and the save rule over capacity', async () => {
    const { page, context } = await barPage();
    await hostSends(page, 204, JSON.stringify({ ...PERF_LIBRARY, performanceDirty: true }));
    const name = page.locator('[data-preset-name]');
    assert.equal(await name.getAttribute('aria-label'), 'Open performance menu, current: Strings');
    assert.equal(await name.innerText(), 'Strings*');
    const save = page.getByRole('button', { name: 'Save performance' });
    assert.equal(await save.isDisabled(), false);
    await hostSends(page, 204, JSON.stringify({ ...PERF_LIBRARY, performanceOverCapacity: true, polyphony: 12 }));
    assert.equal(await save.isDisabled(), true);
    await save.locator('..').hover();
    await page.getByRole('tooltip').waitFor();
    assert.equal(
      await page.getByRole('tooltip').innerText(),
      'Cannot save: the parts assign more voices than Polyphony (12) allows. Reduce Max Notes or raise Polyphony.',
    );
    await context.close();
  });
});

describe('pin', () => {
  it('pinned, a choice and the arrows keep the menu open; unpinned they close it', async () => {
    const { page, context } = await barPage();
    await nameBox(page).click();
    const pin = page.locator('[data-preset-pin]');
    assert.equal(await pin.getAttribute('aria-label'), 'Pin the menu: keep it open while switching presets');
    await pin.click();
    assert.equal(await pin.getAttribute('aria-label'), 'Menu pinned (selecting or ◀▶ keeps it open) — click to unpin');
    await menuLevel(page, 0).locator('[data-folder-key="Keys"]').hover();
    await menuLevel(page, 1).locator('[data-preset-path="Keys/EP One.klv"]').click();
    assert.equal(await menuLevel(page, 0).count(), 1);
    await page.getByRole('button', { name: 'Next voice' }).click();
    assert.equal(await menuLevel(page, 0).count(), 1);
    await pin.click();
    await page.getByRole('button', { name: 'Next voice' }).click();
    assert.equal(await menuLevel(page, 0).count(), 0);
    await context.close();
  });
});

describe('dirty mark', () => {
  it('a value the host pushes after a load marks the voice name', async () => {
    const { page, context } = await barPage();
    assert.equal(await nameBox(page).innerText(), 'Lately Bass');
    await page.evaluate(() => window.SPVFD(6, 0.123456));
    await page.waitForFunction(() => document.querySelector('[data-preset-name]').textContent === 'Lately Bass*');
    await context.close();
  });
});

describe('F4 race', () => {
  const realValues = () => readFileSync(fixture('param-real-values-320.bin')).toString('base64');
  const library = JSON.stringify({ presetRoot: '/r', voices: [], performanceActive: false });
  const restore = JSON.stringify({ patch: { name: 'Stored', path: 'Stored.klv' }, loadedPatchParams: { 6: 0.5 } });

  // The initial state, one evaluation per call, with the fake clock moving between calls as the
  // real evaluations take time: the values alone outlast the 50 ms.
  async function pushInitial(page, withRestore) {
    await hostSends(page, -1, SCHEMA_TEXT);
    const params = JSON.parse(SCHEMA_TEXT).params;
    for (const p of params) {
      await page.evaluate(([i]) => window.SPVFD(i, 0.5), [p.id]);
      await page.clock.runFor(1);
    }
    await page.evaluate((d) => window.SAMFD(207, d.length + 1, d), realValues());
    await page.clock.runFor(30);
    const before = await taggedTexts(page, BANK_STATE);
    if (withRestore) await hostSends(page, 201, restore);
    await page.clock.runFor(30);
    const beforeLibrary = await taggedTexts(page, BANK_STATE);
    await hostSends(page, 204, library);
    await page.clock.runFor(200);
    return { before, beforeLibrary, after: await taggedTexts(page, BANK_STATE) };
  }

  it('with a stored voice, no BankState goes out: the restore keeps the voice and is not echoed', async () => {
    const { page, context } = await openPage(env.browser, { host: true, clock: true });
    const { before, after } = await pushInitial(page, true);
    assert.deepEqual(before, []);
    assert.deepEqual(after, []);
    assert.match(await page.locator('[data-preset-name]').innerText(), /^Stored/);
    await context.close();
  });

  it('without one, exactly one BankState with the current values goes out after the library', async () => {
    const { page, context } = await openPage(env.browser, { host: true, clock: true });
    const { beforeLibrary, after } = await pushInitial(page, false);
    assert.deepEqual(beforeLibrary, []);
    assert.equal(after.length, 1);
    const sent = JSON.parse(after[0]);
    assert.deepEqual(sent.patch, { name: 'Init', path: null });
    assert.equal(sent.loadedPatchParams['6'], 0.5);
    await context.close();
  });
});

describe('folder menu geometry', () => {
  for (const viewport of [
    { width: 1020, height: 620 },
    { width: 2000, height: 1200 },
  ]) {
    it(`levels stay inside the frame at ${viewport.width}×${viewport.height}`, async () => {
      const { page, context } = await barPage({ viewport });
      await nameBox(page).click();
      const frame = await page.locator('[data-synth-frame]').boundingBox();
      await menuLevel(page, 0).locator('[data-folder-key="Bass"]').hover();
      const bassItem = await menuLevel(page, 0).locator('[data-folder-key="Bass"]').boundingBox();
      await menuLevel(page, 1).locator('[data-folder-key="Bass/Sub"]').hover();
      await menuLevel(page, 2).waitFor();
      const l0 = await menuLevel(page, 0).boundingBox();
      const l1 = await menuLevel(page, 1).boundingBox();
      assert.equal(bassItem.height, 32);
      assert.ok(Math.abs(l1.x - (l0.x + l0.width)) <= 1, 'the submenu opens beside its parent');
      assert.ok(Math.abs(l1.y - (bassItem.y - 3)) <= 1.5, `the submenu opens at its item: ${l1.y} vs ${bassItem.y}`);
      await page.screenshot({ path: path.join(RESULTS_DIR, `preset-menu-${viewport.width}.png`) });
      for (const n of [0, 1, 2]) {
        const b = await menuLevel(page, n).boundingBox();
        assert.ok(b.x >= frame.x + 16 - 0.5 && b.y >= frame.y + 16 - 0.5, `level ${n} inside the top left`);
        assert.ok(b.x + b.width <= frame.x + frame.width - 16 + 0.5 && b.y + b.height <= frame.y + frame.height - 16 + 0.5, `level ${n} inside the bottom right`);
      }

      // A presets-only level: max(4, floor((H - 8) / 32)) rows, at most 8 columns of at least 110 px.
      await menuLevel(page, 0).locator('[data-folder-key="Many"]').hover();
      const many = menuLevel(page, 1);
      await many.locator('[data-preset-path]').first().waitFor();
      const top = (await many.boundingBox()).y;
      const usable = frame.y + frame.height - 16 - top;
      const rows = Math.max(4, Math.floor((usable - 8) / 32));
      const columns = Number(await many.getAttribute('data-menu-columns'));
      assert.equal(columns, Math.min(Math.ceil(60 / rows), 8));
      const boxes = await many.locator('[data-preset-path]').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON()));
      const xs = [...new Set(boxes.map((b) => Math.round(b.x)))];
      assert.equal(xs.length, columns);
      assert.ok(boxes.every((b) => b.width >= 110 && b.height === 32));
      assert.equal(new Set(boxes.filter((b) => Math.round(b.x) === xs[0]).map((b) => b.y)).size, Math.min(rows, 60));
      await context.close();
    });
  }

  it('a folder of 2,000 presets renders only the rows in view, and scrolls to its last', async () => {
    const { page, context } = await barPage({ viewport: { width: 1020, height: 620 } });
    const huge = { ...LIBRARY, voices: Array.from({ length: 2000 }, (_, i) => ({ name: `Huge ${i}`, path: `Huge/H${i}.klv` })) };
    await hostSends(page, 204, JSON.stringify(huge));
    await nameBox(page).click();
    await menuLevel(page, 0).locator('[data-folder-key="Huge"]').hover();
    const level = menuLevel(page, 1);
    await level.locator('[data-preset-path]').first().waitFor();
    assert.equal(await level.getAttribute('data-menu-columns'), '8');
    const rendered = await level.locator('[data-preset-path]').count();
    assert.ok(rendered < 400, `${rendered} items rendered`);
    await level.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await level.locator('[data-preset-path="Huge/H1999.klv"]').waitFor();
    await context.close();
  });
});

describe('mode tabs', () => {
  it('the line grows over 420 ms when the mode changes, not at the start nor with reduced motion; Tab and Enter switch', async () => {
    const { page, context } = await barPage();
    const line = page.locator('[data-tab-line]');
    assert.equal(await line.evaluate((el) => getComputedStyle(el).animationName), 'none', 'in place at the start');
    await hostSends(page, 204, JSON.stringify(PERF_LIBRARY));
    assert.equal(await page.locator('[role="tab"][aria-selected="true"]').getAttribute('aria-label'), 'Performance mode');
    assert.equal(await line.evaluate((el) => getComputedStyle(el).animationDuration), '0.42s');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    assert.equal(await line.evaluate((el) => getComputedStyle(el).animationName), 'none');
    await hostSends(page, 204, JSON.stringify(LIBRARY));

    await page.getByRole('button', { name: 'Preset browser' }).focus();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Performance mode');
    await page.keyboard.press('Enter');
    assert.deepEqual(await actions(page), [{ operation: 'selectPerformance' }]);
    assert.equal((await posted(page)).filter((m) => m.msgTag === 212).length, 0, 'the key stays with the tab');
    await context.close();
  });
});

describe('languages', () => {
  it('tooltips and empty texts follow the language', async () => {
    const { page, context } = await barPage();
    await hostSends(page, 205, JSON.stringify({ lang: 'ja' }));
    const tip = async (locator) => {
      await locator.locator('..').hover();
      const t = page.getByRole('tooltip');
      await t.waitFor();
      const text = await t.innerText();
      await page.mouse.move(0, 0);
      await t.waitFor({ state: 'detached' });
      return text;
    };
    assert.equal(await tip(page.getByRole('button', { name: '次のボイス' })), 'フォルダー内の次へ');
    assert.equal(await tip(page.getByRole('button', { name: 'ボイスを保存' })), '名前を付けて保存…');
    assert.equal(await tip(page.locator('[data-browser-toggle]')), 'プリセットブラウザー');
    await hostSends(page, 204, JSON.stringify({ ...PERF_LIBRARY, performances: [] }));
    await page.locator('[data-preset-name]').click();
    assert.equal(await menuLevel(page, 0).innerText(), 'Documents/Kelvorin/Performances にパフォーマンスがありません');
    await context.close();
  });
});

describe('bar layout', () => {
  for (const viewport of [
    { width: 1020, height: 620 },
    { width: 1420, height: 900 },
    { width: 2000, height: 1200 },
  ]) {
    it(`nothing overflows at ${viewport.width}×${viewport.height}; the name box shrinks first`, async () => {
      const { page, context } = await barPage({ viewport });
      await hostSends(page, 203, loadReply('A very long voice name '.repeat(12), 'Bass/Lately Bass.klv'));
      const bar = await page.locator('[data-preset-bar]').boundingBox();
      const boxes = await page.locator('[data-preset-bar] button').evaluateAll((els) => els.map((e) => ({ label: e.getAttribute('aria-label'), ...e.getBoundingClientRect().toJSON() })));
      for (const b of boxes) assert.ok(b.x >= bar.x - 0.5 && b.right <= bar.x + bar.width + 0.5, `${b.label} inside the bar`);
      for (const b of boxes.filter((x) => x.label?.startsWith('Next') || x.label?.startsWith('Save'))) assert.ok(b.width >= 26, `${b.label} keeps its size`);
      const name = page.locator('[data-preset-name]');
      assert.ok(await name.evaluate((el) => el.scrollWidth > el.clientWidth), 'the long name is cut');
      await page.locator('[data-preset-bar]').screenshot({ path: path.join(RESULTS_DIR, `preset-bar-${viewport.width}.png`) });
      await context.close();
    });
  }
});


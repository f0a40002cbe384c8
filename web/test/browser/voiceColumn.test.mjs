import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { hostHandled, hostSends, it, launch, openPage, posted, RESULTS_DIR, taggedTexts } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const ALGORITHM = 76;
const SUSTAIN = 98;
const PORTA_FOOT_SWITCH = 97;
const LFO = [78, 80, 81, 79, 82, 83, 84, 85]; // the "lfo" module's order
const AME = [18, 37, 56, 75];
const CLIPBOARD_WRITE = 215;
const CLIPBOARD_READ = 216;
const CLIPBOARD_RESULT = 217;
const REJECTED = 'rgb(176, 74, 74)';

const clearLog = (page) => page.evaluate(() => (window.__posted.length = 0));
const writes = async (page) =>
  (await posted(page)).filter((m) => ['BPCFUI', 'SPVFUI', 'EPCFUI'].includes(m.msg)).map((m) => (m.msg === 'SPVFUI' ? `${m.msg} ${m.paramIdx} ${+m.value.toFixed(6)}` : `${m.msg} ${m.paramIdx}`));
const gesture = (i, v) => [`BPCFUI ${i}`, `SPVFUI ${i} ${+v.toFixed(6)}`, `EPCFUI ${i}`];
const drawing = (page) => page.locator('[data-voice-column] [role="button"][aria-label^="Algorithm "]');

async function hostPage(opts = {}) {
  const env2 = await openPage(env.browser, { host: 'initial', ...opts });
  if (opts.clock) await env2.page.clock.runFor(100);
  await env2.page.waitForSelector('[data-voice-column] [data-volume-slider="80"] input:not([disabled])');
  await clearLog(env2.page);
  return env2;
}

describe('algorithm panel', () => {
  it('shows the algorithm; a click or Enter opens the picker; a card writes it as one gesture; Escape writes nothing', async () => {
    const { page, context } = await hostPage();
    await page.evaluate((i) => window.SPVFD(i, 2 / 7), ALGORITHM);
    // The page draws a host's value at the next frame.
    await hostHandled(page);
    assert.equal(await drawing(page).getAttribute('aria-label'), 'Algorithm 3 — click to change');
    assert.equal(await page.locator('[data-algorithm-drawing]').getAttribute('data-algorithm-drawing'), '3');

    await drawing(page).click();
    await page.locator('[data-algorithm-card="6"]').click();
    await page.locator('[data-algorithm-picker]').waitFor({ state: 'detached' });
    assert.deepEqual(await writes(page), gesture(ALGORITHM, 5 / 7));
    assert.equal(await drawing(page).getAttribute('aria-label'), 'Algorithm 6 — click to change');
    // Three modulations from operator 4 in algorithm 6.
    assert.equal(await page.locator('[data-voice-column] [data-modulation]').count(), 3);

    // With keyboard focus, Enter opens it; Escape closes it and writes nothing.
    await clearLog(page);
    await page.locator('[aria-label="Paste algorithm parameters"]').focus();
    await page.keyboard.press('Tab');
    assert.equal(await drawing(page).evaluate((el) => el === document.activeElement), true);
    await page.keyboard.press('Enter');
    await page.locator('[data-algorithm-picker]').waitFor();
    await page.keyboard.press('Escape');
    await page.locator('[data-algorithm-picker]').waitFor({ state: 'detached' });
    assert.deepEqual(await writes(page), []);
    await context.close();
  });

  it('captions carry each frequency when the cell is large enough, none when it is small', async () => {
    for (const [viewport, captions] of [
      [{ width: 2000, height: 1200 }, ['1.00', '440Hz', '1.00', '1.02kHz']],
      // Below the smallest window the controls shrink, and the cell with them.
      [{ width: 1020, height: 480 }, []],
    ]) {
      const { page, context } = await hostPage({ viewport });
      await page.evaluate(() => {
        // OP2 fixed at 440 Hz, OP4 fixed at 1.02 kHz.
        for (const [i, v] of [[21, 1], [22, 2 / 7], [23, 25 / 63], [24, 14 / 15], [59, 1], [60, 6 / 7], [61, 0], [62, 8 / 15]]) window.SPVFD(i, v);
      });
      // The pushed values are drawn at the next frame: wait for the captions to show them.
      await page
        .waitForFunction((want) => JSON.stringify([...document.querySelectorAll('[data-op-caption]')].map((e) => e.textContent)) === JSON.stringify(want), captions)
        .catch(() => {});
      assert.deepEqual(await page.locator('[data-op-caption]').allTextContents(), captions);
      assert.match(await drawing(page).getAttribute('aria-label'), /^Algorithm \d — click to change$/);
      await context.close();
    }
  });
});

describe('LFO and function panels', () => {
  it('wave pictures with tooltips, stacked heights by choices + 0.5, and the amp enable switches', async () => {
    const { page, context } = await hostPage();
    const waves = page.locator('[data-toggle-column="78"] button');
    assert.deepEqual(await waves.evaluateAll((b) => b.map((x) => [x.getAttribute('aria-label'), !!x.querySelector('svg polyline')])), [
      ['Saw Up', true], ['Square', true], ['Triangle', true], ['S/Hold', true],
    ]);
    await waves.nth(2).hover();
    await page.getByRole('tooltip', { name: 'Triangle' }).waitFor();

    for (const [panel, ratio] of [['lfo', 4.5 / 2.5], ['portamento', 1]]) {
      const heights = await page.locator(`[data-panel="${panel}"] [data-stack-cell]`).evaluateAll((c) => c.map((x) => x.getBoundingClientRect().height));
      assert.ok(Math.abs(heights[0] / heights[1] - ratio) < 0.02, `${panel}: ${heights}`);
    }

    for (const [op, index] of AME.entries()) {
      await clearLog(page);
      const button = page.locator(`[data-voice-column] [data-toggle-column="${index}"] button`);
      await button.click();
      assert.deepEqual(await writes(page), gesture(index, 1), `OP${op + 1}`);
      assert.equal(await button.textContent(), `OP${op + 1}`);
    }
    await context.close();
  });

  it('the hardware pop-over: foot switch gestures, its panels, footer, and closing', async () => {
    const { page, context } = await hostPage();
    const opener = page.locator('[data-hardware-opener]');
    const dialog = page.locator('[data-hardware-dialog]');
    await opener.click();
    await dialog.waitFor();
    const openerBox = await opener.boundingBox();
    const dialogBox = await dialog.boundingBox();
    assert.ok(dialogBox.y + dialogBox.height <= openerBox.y + 1, 'opens upward');
    assert.equal(await page.locator('[data-hardware-footer]').textContent(), 'Stored in the voice and included in SysEx dumps, like every other parameter.');
    assert.equal(await page.locator('[data-hardware-body]').evaluate((e) => e.offsetHeight), 200);

    const foot = page.locator(`[data-toggle-column="${SUSTAIN}"] button`);
    await page.evaluate(([s, p]) => (window.SPVFD(s, 1), window.SPVFD(p, 0)), [SUSTAIN, PORTA_FOOT_SWITCH]);
    for (const [label, sustain] of [['Porta', 0], ['Sustain', 1]]) {
      await clearLog(page);
      await foot.filter({ hasText: label }).click();
      assert.deepEqual(await writes(page), [...gesture(SUSTAIN, sustain), ...gesture(PORTA_FOOT_SWITCH, 1 - sustain)], label);
    }
    // Every slider of the four panels writes its own parameter.
    const sliders = [88, 89, 103, 90, 91, 92, 93, 17, 36, 55, 74, 101];
    assert.deepEqual(await dialog.locator('[data-volume-slider]').evaluateAll((s) => s.map((x) => Number(x.dataset.volumeSlider))), sliders);
    for (const index of [88, 93, 74]) {
      await clearLog(page);
      const b = await dialog.locator(`[data-volume-slider="${index}"] .kv-slider`).boundingBox();
      await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
      await page.mouse.wheel(0, -100);
      await page.waitForFunction(() => window.__posted.some((m) => m.msg === 'SPVFUI'));
      assert.deepEqual((await writes(page)).map((w) => w.split(' ').slice(0, 2).join(' ')), [`SPVFUI ${index}`]);
    }

    await page.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });
    await opener.click();
    await dialog.waitFor();
    await page.mouse.click(5, 5);
    await dialog.waitFor({ state: 'detached' });
    // A second press on the opener while it is open closes it.
    await opener.click();
    await dialog.waitFor();
    await page.mouse.click(openerBox.x + openerBox.width / 2, openerBox.y + openerBox.height / 2);
    await dialog.waitFor({ state: 'detached' });
    await context.close();
  });
});

describe('module copy and paste', () => {
  it('the icons show only after the pointer rests on the strip for 350 ms', async () => {
    const { page, context } = await hostPage({ clock: true });
    const strip = page.locator('[data-panel="lfo"] [data-panel-strip]');
    const shown = () => page.locator('[data-panel="lfo"] [data-copy-paste][data-shown]').count();
    await strip.hover();
    await page.clock.runFor(300);
    assert.equal(await shown(), 0);
    assert.equal(await page.locator('[data-panel="lfo"] [data-copy-paste]').evaluate((e) => getComputedStyle(e).opacity), '0');
    await page.clock.runFor(100);
    assert.equal(await shown(), 1);
    await page.mouse.move(5, 5);
    assert.equal(await shown(), 0);
    await context.close();
  });

  it('an lfo document pastes onto the LFO panel only; two quick pastes apply once', async () => {
    const { page, context } = await hostPage({ clock: true });
    const source = [1 / 3, 40 / 99, 12 / 99, 1, 70 / 99, 3 / 7, 25 / 99, 2 / 3];
    await page.evaluate((v) => v.forEach(([i, x]) => window.SPVFD(i, x)), LFO.map((i, k) => [i, source[k]]));
    const button = (panel, what) => page.locator(`[data-panel="${panel}"] [aria-label="${what} ${panel} parameters"]`);
    const reveal = async (panel) => {
      await page.locator(`[data-panel="${panel}"] [data-panel-strip]`).hover();
      await page.clock.runFor(400);
      await page.locator(`[data-panel="${panel}"] [data-copy-paste][data-shown]`).waitFor();
    };
    await reveal('lfo');
    await button('lfo', 'Copy').click();
    const [doc] = await taggedTexts(page, CLIPBOARD_WRITE);
    const parsed = JSON.parse(doc);
    assert.equal(parsed.kind, 'lfo');
    assert.deepEqual(parsed.params.map((p) => p.id), LFO);

    // Change everything, switch the amp enables on, then paste.
    await page.evaluate((list) => list.forEach((i) => window.SPVFD(i, 0)), LFO);
    await page.evaluate((list) => list.forEach((i) => window.SPVFD(i, 1)), AME);
    const paste = async (panel, times = 1) => {
      await clearLog(page);
      for (let k = 0; k < times; k++) await button(panel, 'Paste').click();
      await page.waitForFunction((n) => window.__posted.filter((m) => m.msgTag === 216).length === n, times);
      await hostSends(page, CLIPBOARD_RESULT, doc);
    };
    await paste('lfo');
    assert.deepEqual(await writes(page), LFO.flatMap((i, k) => gesture(i, source[k])));
    assert.equal(await button('lfo', 'Paste').getAttribute('data-status'), 'done');

    await reveal('portamento');
    await paste('portamento');
    assert.deepEqual(await writes(page), []);
    // Read while the rejection shows; it lasts 900 ms of the page's still clock.
    const shown = await page.waitForFunction(() => {
      const b = document.querySelector('[data-panel="portamento"] [aria-label="Paste portamento parameters"]');
      return b.dataset.status === 'rejected' && getComputedStyle(b).color;
    });
    assert.equal(await shown.jsonValue(), REJECTED);

    await reveal('lfo');
    await page.clock.runFor(2000);
    await page.waitForFunction(() => document.querySelector('[data-panel="lfo"] [aria-label="Paste lfo parameters"]').dataset.status === 'rest');
    await paste('lfo', 2);
    assert.deepEqual(await writes(page), LFO.flatMap((i, k) => gesture(i, source[k])), 'the first read ends empty and writes nothing');
    assert.deepEqual((await writes(page)).filter((w) => AME.some((i) => w.includes(` ${i}`))), []);
    await context.close();
  });
});

describe('layout', () => {
  const SIZES = [
    [1020, 620, 254],
    [1420, 900, 384],
    // Laid out as at 1500 x 900 (384 px) and drawn at a zoom of 4/3.
    [2000, 1200, 512],
  ];
  for (const [width, height, columnWidth] of SIZES) {
    it(`${width} x ${height}: equal rows, the width rule, nothing overflows or clips, in both languages`, async () => {
      const { page, context } = await hostPage({ viewport: { width, height } });
      for (const lang of ['en', 'ja']) {
        await hostSends(page, 205, JSON.stringify({ lang }));
        await page.waitForTimeout(100);
        const m = await page.evaluate(() => {
          const rect = (e) => e.getBoundingClientRect();
          const col = document.querySelector('[data-voice-column]');
          // A panel's outer element is its identifier's wrapper, which has no box of its own.
          const rows = [...col.children].map((r) => rect(getComputedStyle(r).display === 'contents' ? r.firstElementChild : r).height);
          const panels = [...col.querySelectorAll('[data-panel]')];
          const outside = [];
          for (const p of panels) {
            const r = rect(p);
            for (const c of p.querySelectorAll('[data-volume-slider], [data-toggle-column], button, [role="button"], [data-caption], [data-value-text], [data-algorithm-number]')) {
              const q = rect(c);
              if (q.width === 0) continue;
              if (q.left < r.left - 0.5 || q.right > r.right + 0.5 || q.top < r.top - 0.5 || q.bottom > r.bottom + 0.5) outside.push(`${p.dataset.panel}: ${c.textContent}`);
            }
          }
          const overlaps = [];
          panels.forEach((a, i) => panels.slice(i + 1).forEach((b) => {
            const p = rect(a);
            const q = rect(b);
            if (Math.min(p.right, q.right) - Math.max(p.left, q.left) > 0.5 && Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top) > 0.5) overlaps.push(`${a.dataset.panel}/${b.dataset.panel}`);
          }));
          const clipped = [...col.querySelectorAll('[data-caption], [data-value-text], [data-panel-title]')].filter((e) => e.scrollWidth > e.clientWidth).map((e) => e.textContent);
          return { width: rect(col).width, rows, outside, overlaps, clipped };
        });
        assert.ok(Math.abs(m.width - columnWidth) <= 1, `column ${m.width}`);
        assert.ok(Math.max(...m.rows) - Math.min(...m.rows) <= 1, `rows ${m.rows}`);
        assert.deepEqual(m.outside, [], lang);
        assert.deepEqual(m.overlaps, [], lang);
        assert.deepEqual(m.clipped, [], lang);
        await page.screenshot({ path: path.join(RESULTS_DIR, `voice-column-${width}x${height}-${lang}.png`) });
      }
      await context.close();
    });
  }

  it('every hint caption of the column opens its hint, in Japanese after the switch', async () => {
    const { page, context } = await hostPage();
    const hints = page.locator('[data-voice-column] [data-hint]');
    const count = await hints.count();
    assert.ok(count >= 18, `${count} hint captions`);
    for (const lang of ['en', 'ja']) {
      await hostSends(page, 205, JSON.stringify({ lang }));
      for (let k = 0; k < count; k++) {
        await hints.nth(k).click();
        const paper = page.locator('.MuiPopover-paper');
        await paper.waitFor();
        const text = await paper.innerText();
        if (lang === 'ja') assert.match(text, /[\u3040-\u30ff\u4e00-\u9faf]/, `hint ${k}: ${text}`);
        else assert.doesNotMatch(text, /[\u3040-\u30ff\u4e00-\u9faf]/, `hint ${k}: ${text}`);
        await page.keyboard.press('Escape');
        await paper.waitFor({ state: 'detached' });
      }
    }
    await context.close();
  });
});

describe('keyboard', () => {
  it('Tab visits every control of the column in visual order', async () => {
    const { page, context } = await hostPage();
    const focusables = await page.evaluate(() => {
      const col = document.querySelector('[data-voice-column]');
      return [...col.querySelectorAll('button, input, [tabindex]')].filter((e) => e.tabIndex >= 0 && !e.disabled).length;
    });
    await page.locator('[data-voice-column] [data-panel="algorithm"] button').first().focus();
    const visited = [];
    for (let k = 0; k < focusables; k++) {
      visited.push(
        await page.evaluate(() => {
          const e = document.activeElement;
          const r = e.getBoundingClientRect();
          return { panel: e.closest('[data-panel]')?.dataset.panel ?? null, x: r.left, y: r.top, visible: e.matches(':focus-visible') };
        }),
      );
      await page.keyboard.press('Tab');
    }
    assert.ok(visited.every((v) => v.panel !== null), 'all inside the column');
    const panelOrder = [...new Set(visited.map((v) => v.panel))];
    assert.deepEqual(panelOrder, ['algorithm', 'lfo', 'mod-wheel', 'portamento', 'function']);
    for (let k = 1; k < visited.length; k++) {
      const [a, b] = [visited[k - 1], visited[k]];
      if (a.panel !== b.panel) continue;
      // Never back up and to the left: down a column, or on to the right.
      assert.ok(b.y > a.y + 1 || b.x > a.x + 1, `step ${k}: ${JSON.stringify([a, b])}`);
    }
    assert.ok(visited.slice(1).every((v) => v.visible));
    await context.close();
  });
});

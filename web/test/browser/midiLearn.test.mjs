import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { hostSends, it, launch, openPage, posted, RESULTS_DIR, taggedTexts } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const LEARN_REQUEST = 218;
const LEARN_STATE = 219;
const UI_PREFS = 205;
const TYPE = (s) => 107 + 9 * s;
const [DIGITAL_CHORUS, COMPRESSOR] = [3, 8];

const clearLog = (page) => page.evaluate(() => (window.__posted.length = 0));
const requests = async (page) => (await taggedTexts(page, LEARN_REQUEST)).map((t) => JSON.parse(t));
const learnState = (page, state) => hostSends(page, LEARN_STATE, JSON.stringify({ active: true, selectedParamIdx: null, assignments: {}, ...state }));
const box = (page, target) => page.locator(`[data-learn-box="${target}"]`);

async function learningPage(opts = {}) {
  const env2 = await openPage(env.browser, { host: 'initial', ...opts });
  const { page } = env2;
  await page.waitForSelector('[data-patch-volume] [role="slider"]:not([aria-disabled])');
  await clearLog(page);
  await page.locator('[data-cc-learn]').click();
  assert.deepEqual(await requests(page), [{ op: 'setActive', active: true }]);
  await learnState(page, {});
  await page.waitForSelector('[data-learn-box]');
  await clearLog(page);
  return env2;
}

describe('learn bar', () => {
  it('CC Learn opens the bar in place of the patch volume; its buttons send their requests', async () => {
    const { page, context } = await learningPage();
    assert.equal(await page.locator('[data-patch-volume]').count(), 0);
    assert.equal(await page.locator('[data-effect-lock]').count(), 0);
    assert.equal(await page.locator('[data-learn-caption]').innerText(), 'MIDI CC Learn');
    for (const [label, op] of [['SAVE', 'save'], ['LOAD', 'load'], ['CLEAR', 'clearAll'], ['SET DEFAULT', 'setDefault']]) {
      await clearLog(page);
      await page.locator(`[data-learn-button="${label}"]`).click();
      assert.deepEqual(await requests(page), [{ op }], label);
    }
    // Knob mode: the three modes with their descriptions, in Japanese after the switch.
    await hostSends(page, UI_PREFS, JSON.stringify({ lang: 'ja', knobMode: 'jump' }));
    assert.equal(await page.locator('[data-knob-mode]').textContent(), 'Jump▾');
    await page.locator('[data-knob-mode]').click();
    const items = page.locator('[data-knob-mode-menu] [role="menuitem"]');
    assert.equal(await items.count(), 3);
    assert.match(await items.nth(1).innerText(), /^Pickup\nノブが現在の値を通過してから反応します$/);
    await clearLog(page);
    await items.nth(1).click();
    const prefs = (await taggedTexts(page, UI_PREFS)).map((t) => JSON.parse(t));
    assert.equal(prefs.at(-1).knobMode, 'pickup');
    await hostSends(page, UI_PREFS, JSON.stringify({ knobMode: 'other' }));
    assert.equal(await page.locator('[data-knob-mode]').textContent(), 'Scaling▾');

    await clearLog(page);
    await page.locator('[data-learn-button="CLOSE"]').click();
    assert.deepEqual(await requests(page), [{ op: 'setActive', active: false }]);
    await page.locator('[data-learn-box]').first().waitFor({ state: 'detached' });
    await page.locator('[data-patch-volume]').waitFor();
    await context.close();
  });
});

describe('learn boxes', () => {
  it('a box press selects without touching the control; the CC entry commits clamped; × clears; pills and colours', async () => {
    const { page, context } = await learningPage();
    const ar = box(page, 9);
    await ar.click();
    assert.deepEqual(await requests(page), [{ op: 'selectTarget', paramIdx: 9 }]);
    const gestures = (await posted(page)).filter((m) => ['BPCFUI', 'SPVFUI', 'EPCFUI'].includes(m.msg));
    assert.deepEqual(gestures, [], 'the knob below got nothing');
    assert.equal(await ar.locator('[data-learn-pill]').innerText(), '?');
    assert.equal(await ar.evaluate((e) => getComputedStyle(e).borderTopColor), 'rgb(255, 171, 0)');

    const field = page.locator('[data-cc-entry] input[aria-label="CC"]');
    await page.waitForFunction(() => document.activeElement?.closest('[data-cc-entry]'));
    await field.fill('127');
    await clearLog(page);
    await field.press('Enter');
    assert.deepEqual(await requests(page), [{ op: 'assign', paramIdx: 9, cc: 119 }]);

    await learnState(page, { assignments: { 9: 74 } });
    assert.equal(await ar.locator('[data-learn-pill]').innerText(), '74');
    assert.equal(await ar.evaluate((e) => getComputedStyle(e).borderTopColor), 'rgb(79, 195, 247)');
    assert.equal(await box(page, 10).locator('[data-learn-pill]').innerText(), '—');
    await clearLog(page);
    await ar.locator('[data-learn-clear]').click();
    assert.deepEqual(await requests(page), [{ op: 'clearTarget', paramIdx: 9 }]);

    // Selecting again deselects; Escape in the entry deselects too.
    await clearLog(page);
    await box(page, 10).click();
    await box(page, 10).click();
    assert.deepEqual(await requests(page), [{ op: 'selectTarget', paramIdx: 10 }, { op: 'selectTarget', paramIdx: null }]);
    await learnState(page, { selectedParamIdx: 10 });
    await page.waitForFunction(() => document.activeElement?.closest('[data-cc-entry]'));
    await field.fill('5');
    await page.locator('[data-cc-entry] [aria-label="CC up"]').click();
    assert.equal(await field.inputValue(), '6');
    await page.locator('[data-cc-entry] [aria-label="CC down"]').click();
    await page.locator('[data-cc-entry] [aria-label="CC down"]').click();
    assert.equal(await field.inputValue(), '4');
    await clearLog(page);
    await field.press('Escape');
    assert.deepEqual(await requests(page), [{ op: 'selectTarget', paramIdx: null }]);
    await context.close();
  });

  it('effect knob boxes carry the knob position: Digital Chorus Voices in slot 2 is 128, Compressor Mode in slot 0 is 108', async () => {
    const { page, context } = await learningPage();
    await page.evaluate(([t0, t2]) => {
      window.SPVFD(t0, 8 / 15);
      window.SPVFD(t2, 3 / 15);
    }, [TYPE(0), TYPE(2)]);
    await page.locator('[data-effect-tile="0"] [data-tile-name]').evaluate((e) => e.click());
    await page.waitForSelector('[data-learn-id="effect:slot0:p0"]');
    const over = async (k) => page.locator(`[data-effect-knob="${k}"]`).evaluate((e) => {
      const r = e.getBoundingClientRect();
      return document.elementsFromPoint(r.left + r.width / 2, r.top + r.height / 2).find((x) => x.dataset.learnBox)?.dataset.learnBox;
    });
    assert.equal(await over(5), '108', 'Compressor Mode (p5) is the first knob');
    await page.locator('[data-effect-tile="2"] [data-tile-name]').evaluate((e) => e.click());
    await page.waitForFunction(() => document.querySelector('[data-effect-slot-panel="2"]'));
    await page.waitForFunction(() => document.querySelector('[data-learn-id="effect:slot2:p2"]'));
    assert.equal(await over(5), '128', 'Digital Chorus Voices (p5) is the third knob');
    await context.close();
  });

  it('controls under opacity 0 or display none get no box; a resize moves the boxes', async () => {
    const { page, context } = await learningPage();
    const ids = () => page.locator('[data-learn-box]').evaluateAll((els) => els.map((e) => e.dataset.learnId));
    const inStrips = await page.locator('[data-operator="2"] [data-module-id], [data-operator="3"] [data-module-id]').evaluateAll((els) => els.map((e) => e.dataset.moduleId));
    const before = await ids();
    assert.ok(inStrips.length > 20 && inStrips.every((id) => before.includes(id)));
    await page.evaluate(() => {
      document.querySelector('[data-operator="2"]').style.opacity = '0';
      document.querySelector('[data-operator="3"]').style.display = 'none';
    });
    const ar1 = async () => (await box(page, 9).boundingBox()).x;
    const x0 = await ar1();
    await page.setViewportSize({ width: 1300, height: 900 });
    await page.waitForFunction((x) => document.querySelector('[data-learn-box="9"]').getBoundingClientRect().x !== x, x0);
    const after = await ids();
    assert.ok(after.includes('param:op1.attack-rate'));
    assert.deepEqual(after.filter((id) => inStrips.includes(id)), []);
    await context.close();
  });

  it('boxes hug visible controls only, inside the panel; screenshots at three sizes and both languages', async () => {
    for (const [w, h] of [[1020, 620], [1420, 900], [2000, 1200]]) {
      for (const lang of ['en', 'ja']) {
        const { page, context } = await learningPage({ viewport: { width: w, height: h } });
        await hostSends(page, UI_PREFS, JSON.stringify({ lang }));
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        const problems = await page.evaluate(() => {
          const out = [];
          const panel = document.querySelector('[data-overlay-container]').getBoundingClientRect();
          for (const b of document.querySelectorAll('[data-learn-box]')) {
            const r = b.getBoundingClientRect();
            const control = document.querySelector(`[data-module-id="${b.dataset.learnId}"]`);
            if (r.left < panel.left - 3 || r.right > panel.right + 3 || r.top < panel.top - 3 || r.bottom > panel.bottom + 3) out.push(`outside: ${b.dataset.learnId}`);
            const [cx, cy] = [r.left + r.width / 2, r.top + r.height / 2];
            const inside = [...control.querySelectorAll('*')].some((d) => {
              const q = d.getBoundingClientRect();
              return q.width > 0 && cx >= q.left - 2 && cx <= q.right + 2 && cy >= q.top - 2 && cy <= q.bottom + 2;
            });
            if (!inside) out.push(`centre off its control: ${b.dataset.learnId}`);
          }
          const bar = document.querySelector('[data-midi-learn-bar]').getBoundingClientRect();
          for (const btn of document.querySelectorAll('[data-learn-button], [data-knob-mode]')) {
            const r = btn.getBoundingClientRect();
            if (r.left < bar.left - 0.5 || r.right > bar.right + 0.5 || btn.scrollWidth > btn.clientWidth + 0.5) out.push(`bar button does not fit: ${btn.textContent} ${r.width} ${btn.scrollWidth}`);
          }
          return out;
        });
        assert.ok((await page.locator('[data-learn-box]').count()) > 60);
        await page.screenshot({ path: path.join(RESULTS_DIR, `midi-learn-${w}x${h}-${lang}.png`) });
        assert.deepEqual(problems, [], `${w}×${h} ${lang}`);
        await context.close();
      }
    }
  });
});

describe('learn targets of each view', () => {
  const range = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i);
  // The effect types and bypasses, Master Volume, Master Tune, Polyphony and the preset arrows;
  // patch volume and the chain lock give their place to the learn bar.
  const SHARED = [...range(0, 4).flatMap((s) => [107 + 9 * s, 153 + s]), 104, 105, 159, 10000, 10001];
  // Every operator field but the EG bias sensitivity, and the voice fields of the column: the
  // others are in the hardware parameters' pop-over.
  const OPERATOR = range(0, 75).filter((i) => i % 19 !== 17);
  const VOICE = [...range(76, 87), 94, 95, 96, 99, 100];
  const sorted = (list) => [...new Set(list)].sort((a, b) => a - b);
  const shownTargets = (page) => page.locator('[data-learn-box]').evaluateAll((els) => els.map((e) => Number(e.dataset.learnBox)));

  it('every learnable control of the Single and the Performance view has its box', async () => {
    const { page, context } = await learningPage();
    assert.deepEqual(sorted(await shownTargets(page)), sorted([...OPERATOR, ...VOICE, ...SHARED]));
    const part = { maxNotes: 1, receiveChannel: 0, volume: 99, pan: 0, sourceName: 'Init', voiceNumber: 0 };
    const performance = { voices: [], performances: [], performanceActive: true, performanceName: 'P', performanceParts: Array(8).fill(part), polyphony: 16 };
    await hostSends(page, 204, JSON.stringify(performance));
    await page.waitForSelector('[data-learn-box="20031"]');
    assert.deepEqual(sorted(await shownTargets(page)), sorted([...range(20000, 20031), ...SHARED]));
    await context.close();
  });
});

describe('learn boxes by keyboard', () => {
  it('Tab reaches every box once in visual order; Enter selects and focuses the CC entry; Escape deselects', async () => {
    const { page, context } = await learningPage();
    const count = await page.locator('[data-learn-box]').count();
    assert.ok(count > 60, `${count} boxes`);
    await page.locator('[data-learn-box]').first().focus();
    const visited = [];
    for (let i = 0; i < count; i++) {
      visited.push(
        await page.evaluate(() => {
          const el = document.activeElement;
          const r = el.getBoundingClientRect();
          return { target: el.dataset.learnBox ?? null, top: r.top, left: r.left };
        }),
      );
      await page.keyboard.press('Tab');
    }
    assert.equal(visited.filter((v) => v.target === null).length, 0, 'Tab left the boxes early');
    assert.equal(new Set(visited.map((v) => v.target)).size, count, 'a box was reached twice');
    // visual order: rows from the top down, and left to right within a row
    for (let i = 1; i < visited.length; i++) {
      const [a, b] = [visited[i - 1], visited[i]];
      const sameRow = Math.abs(a.top - b.top) < 0.5;
      assert.ok(sameRow ? b.left > a.left : b.top > a.top, `box ${b.target} after ${a.target}: ${JSON.stringify([a, b])}`);
    }
    // past the last box the focus leaves the overlay
    assert.equal(await page.evaluate(() => document.activeElement?.closest('[data-learn-overlay]') ?? null), null);

    const ar1 = box(page, 9);
    await ar1.focus();
    await page.keyboard.press('Enter');
    await page.locator('[data-cc-entry] input[aria-label="CC"]').waitFor();
    await page.waitForFunction(() => document.activeElement?.matches('[data-cc-entry] input'));
    assert.deepEqual(await requests(page), [{ op: 'selectTarget', paramIdx: 9 }]);
    await learnState(page, { selectedParamIdx: 9 });
    await clearLog(page);
    await page.keyboard.press('Escape');
    assert.deepEqual(await requests(page), [{ op: 'selectTarget', paramIdx: null }]);
    await context.close();
  });
});

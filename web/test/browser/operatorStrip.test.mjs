import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { hostHandled, hostSends, it, launch, openPage, pixels, posted, RESULTS_DIR, sendInitialState, taggedTexts } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const CLIPBOARD_WRITE = 215;
const CLIPBOARD_RESULT = 217;
const op = (n, field) => (n - 1) * 19 + field;
const [FIXED, RANGE, COARSE, FINE] = [2, 3, 4, 5];
const INKS = [[0x29, 0xbf, 0xff], [0x00, 0xd5, 0xc3], [0xe4, 0xdf, 0x00], [0xff, 0x68, 0x1c]];
// Texts on an ink-tinted box: OP4's orange lightened to read at 4.5:1 on its tint.
const TEXT_INKS = [...INKS.slice(0, 3), [0xff, 0x8a, 0x4d]];

const clearLog = (page) => page.evaluate(() => (window.__posted.length = 0));
const log = async (page) =>
  (await posted(page)).filter((m) => ['BPCFUI', 'SPVFUI', 'EPCFUI'].includes(m.msg)).map((m) => (m.msg === 'SPVFUI' ? `${m.msg} ${m.paramIdx} ${+m.value.toFixed(6)}` : `${m.msg} ${m.paramIdx}`));
// Returns once the values are drawn: where a handle sits depends on them, and a busy machine could
// draw them only after the test had read the old place and pressed there.
const set = async (page, pairs) => {
  await page.evaluate((p) => p.forEach(([i, v]) => window.SPVFD(i, v)), pairs);
  await hostHandled(page);
};
const display = (page, n) => page.locator(`[data-frequency-display="${n}"]`);
const nextFrame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
// The fake clock's frames lie on its own 16 ms grid, whose phase depends on how long the page took to
// install the clock; so a fixed step can hold two frames. This stops right at the next one instead.
async function runToNextFrame(page) {
  await page.evaluate(() => {
    window.__frameRan = false;
    requestAnimationFrame(() => (window.__frameRan = true));
  });
  for (let i = 0; i < 17 && !(await page.evaluate(() => window.__frameRan)); i++) await page.clock.runFor(1);
}

async function hostPage(opts = {}) {
  const env2 = await openPage(env.browser, { host: 'initial', ...opts });
  if (opts.clock) await env2.page.clock.runFor(100);
  await env2.page.waitForSelector('[data-operator="4"] [data-volume-slider] input:not([disabled])');
  await clearLog(env2.page);
  return env2;
}

describe('frequency display', () => {
  it('wheel: a whole ratio with two gestures, the next entry with Shift; drags step per 12 px, 6 px fine; arrows and Enter', async () => {
    const { page, context } = await hostPage();
    await set(page, [[op(1, FIXED), 0], [op(1, COARSE), 4 / 63], [op(1, FINE), 0]]);
    const box = await display(page, 1).boundingBox();
    const c = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await page.mouse.move(c.x, c.y);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(() => window.__posted.some((m) => m.msg === 'EPCFUI'));
    assert.deepEqual(await log(page), ['BPCFUI 4', 'BPCFUI 5', `SPVFUI 4 ${+(8 / 63).toFixed(6)}`, 'EPCFUI 4', 'EPCFUI 5']);
    assert.equal(await display(page, 1).textContent(), '2.00');

    const cases = [
      // [what, from (coarse, fine), action, shown after]
      ['Shift wheel: next entry', [4, 0], async () => { await page.keyboard.down('Shift'); await page.mouse.wheel(0, -100); await page.keyboard.up('Shift'); }, '1.06'],
      ['12 px drag: one step', [4, 0], async () => { await page.mouse.down(); await page.mouse.move(c.x, c.y - 12, { steps: 3 }); await page.mouse.up(); }, '2.00'],
      ['11 px drag: none', [4, 0], async () => { await page.mouse.down(); await page.mouse.move(c.x, c.y - 11, { steps: 3 }); await page.mouse.up(); }, '1.00'],
      ['6 px Shift drag: one entry', [4, 0], async () => { await page.keyboard.down('Shift'); await page.mouse.down(); await page.mouse.move(c.x, c.y - 6, { steps: 3 }); await page.mouse.up(); await page.keyboard.up('Shift'); }, '1.06'],
    ];
    for (const [what, [coarse, fine], act, shown] of cases) {
      await set(page, [[op(1, COARSE), coarse / 63], [op(1, FINE), fine / 15]]);
      await page.mouse.move(c.x, c.y);
      await act();
      await nextFrame(page);
      assert.equal(await display(page, 1).textContent(), shown, what);
    }
    // Keyboard: Tab from the wave forms reaches the display; arrows step it, Enter opens the entry.
    await set(page, [[op(1, COARSE), 4 / 63], [op(1, FINE), 0]]);
    await page.locator('[data-operator="1"] [aria-label="Wave form W8"]').focus();
    await page.keyboard.press('Tab');
    assert.equal(await display(page, 1).evaluate((e) => e === document.activeElement), true);
    await page.keyboard.press('ArrowDown');
    assert.equal(await display(page, 1).textContent(), '0.50');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Shift+ArrowUp');
    assert.equal(await display(page, 1).textContent(), '1.06', 'Shift+arrow: the next list entry');
    await page.keyboard.press('Shift+ArrowDown');
    await page.keyboard.press('Enter');
    await page.locator('[data-value-entry]').waitFor();
    assert.equal(await page.locator('[data-range-caption]').innerText(), 'ratio');
    await context.close();
  });

  it('two arrow steps within one frame are two steps, each written at once', async () => {
    const { page, context } = await hostPage({ clock: true });
    await set(page, [[op(1, FIXED), 0], [op(1, COARSE), 4 / 63], [op(1, FINE), 0]]);
    await display(page, 1).focus();
    await clearLog(page);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.equal(await display(page, 1).textContent(), '3.00');
    assert.deepEqual((await log(page)).filter((l) => l.startsWith('SPVFUI')), [`SPVFUI 4 ${+(8 / 63).toFixed(6)}`, `SPVFUI 4 ${+(10 / 63).toFixed(6)}`]);
    await context.close();
  });

  it('a double release within 350 ms opens the entry, 400 ms apart it does not', async () => {
    for (const [gap, opens] of [[400, 0], [200, 1]]) {
      const { page, context } = await hostPage({ clock: true });
      const box = await display(page, 2).boundingBox();
      const click = async () => {
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        await page.mouse.up();
      };
      await click();
      await page.clock.runFor(gap);
      await click();
      await page.clock.runFor(50);
      assert.equal(await page.locator('[data-value-entry]').count(), opens, `${gap} ms`);
      await context.close();
    }
  });

  it('typed frequencies pick the nearest listed one; bad text keeps the entry open, marked red', async () => {
    const { page, context } = await hostPage();
    await set(page, [[op(2, FIXED), 1], [op(2, RANGE), 2 / 7], [op(2, COARSE), 8 / 63], [op(2, FINE), 0]]);
    const openEntry = async () => {
      await page.locator('[data-operator="2"] [aria-label="Wave form W8"]').focus();
      await page.keyboard.press('Tab');
      await page.keyboard.press('Enter');
      await page.locator('[data-value-entry] input').waitFor();
    };
    await openEntry();
    assert.equal(await page.locator('[data-range-caption]').innerText(), 'Hz');
    const field = page.locator('[data-value-entry] input');
    for (const bad of ['', 'abc']) {
      await field.fill(bad);
      await field.press('Enter');
      assert.equal(await page.locator('[data-value-entry]').count(), 1, `"${bad}" keeps it open`);
      assert.equal(await field.evaluate((el) => getComputedStyle(el).borderTopColor), 'rgb(229, 57, 53)');
    }
    // Range 2 steps by 4 Hz: 1000 Hz and 440 Hz are listed.
    for (const [text, shown] of [['1k', '1.00 kHz'], ['440hz', '440 Hz'], ['440 Hz', '440 Hz']]) {
      if ((await page.locator('[data-value-entry]').count()) === 0) await openEntry();
      await field.fill(text);
      await field.press('Enter');
      await page.locator('[data-value-entry]').waitFor({ state: 'detached' });
      assert.equal(await display(page, 2).textContent(), shown, text);
    }
    await context.close();
  });
});

describe('envelope graph and wave forms', () => {
  it('the AR handle raises AR by dx × 31; the D1R handle writes D1R and D1L as two gestures', async () => {
    const { page, context } = await hostPage();
    await set(page, [[op(1, 9), 10 / 31], [op(1, 10), 10 / 31], [op(1, 11), 8 / 15], [op(1, 12), 0]]);
    const graph = await page.locator('[data-envelope-graph="1"]').boundingBox();
    const w = graph.width - 10;
    const h = graph.height - 10;
    const handle = async (t) => page.locator(`[data-envelope-graph="1"] [data-envelope-handle="${t}"]`).boundingBox();
    let b = await handle('AR');
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2 - w * 0.2, b.y + b.height / 2, { steps: 4 });
    await page.mouse.up();
    let l = await log(page);
    assert.equal(l[0], 'BPCFUI 9');
    assert.equal(l.at(-1), 'EPCFUI 9');
    assert.equal(l.at(-2), `SPVFUI 9 ${+(Math.round(10 + 0.2 * 31) / 31).toFixed(6)}`);

    await clearLog(page);
    b = await handle('D1R / D1L');
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2 + w * 0.1, b.y + b.height / 2 + h * 0.2, { steps: 4 });
    await page.mouse.up();
    l = await log(page);
    assert.deepEqual([l[0], l[1]], ['BPCFUI 10', 'BPCFUI 11']);
    assert.deepEqual(l.filter((x) => x.startsWith('EPCFUI')), ['EPCFUI 10', 'EPCFUI 11']);
    const last = (i) => l.filter((x) => x.startsWith(`SPVFUI ${i} `)).at(-1);
    assert.equal(last(10), `SPVFUI 10 ${+(Math.round(10 - 0.1 * 31) / 31).toFixed(6)}`);
    assert.equal(last(11), `SPVFUI 11 ${+(Math.round(8 - 0.2 * 15) / 15).toFixed(6)}`);

    // D2R 0: the D1L level holds up to the key-off line.
    await set(page, [[op(1, 12), 0], [op(1, 11), 8 / 15]]);
    await nextFrame(page);
    const pts = await page.locator('[data-envelope-graph="1"] [data-envelope-handle]').evaluateAll((c) => c.map((e) => [Number(e.getAttribute('cx')), Number(e.getAttribute('cy'))]));
    assert.equal(pts[1][1], pts[2][1], 'D1R and D2R points at one level');
    const keyOff = Number(await page.locator('[data-envelope-graph="1"] [data-key-off]').getAttribute('x1'));
    assert.equal(keyOff, pts[2][0]);
    const y = graph.y + pts[1][1];
    // Each probe the brightest of three rows: the line need not fall on a whole pixel row.
    const xs = [0.25, 0.5, 0.75].map((t) => graph.x + pts[1][0] + t * (pts[2][0] - pts[1][0]));
    const rows = await pixels(page, xs.flatMap((x) => [-1, 0, 1].map((dy) => [x, y + dy])));
    const probes = xs.map((_, i) => rows.slice(3 * i, 3 * i + 3).reduce((a, p) => (p[2] > a[2] ? p : a)));
    for (const p of probes) assert.ok(p[2] > 140 && p[2] > p[0] + 80, `flat line ${p}`);

    // W5 writes 4/7 as one gesture and is framed in the operator's colour.
    await clearLog(page);
    const w5 = page.locator('[data-operator="1"] [aria-label="Wave form W5"]');
    await w5.click();
    assert.deepEqual(await log(page), ['BPCFUI 1', `SPVFUI 1 ${+(4 / 7).toFixed(6)}`, 'EPCFUI 1']);
    assert.equal(await w5.evaluate((e) => getComputedStyle(e).borderTopColor), 'rgb(41, 191, 255)');
    await context.close();
  });
});

describe('wave and copy tooltips', () => {
  it('one tooltip follows hover and keyboard focus from button to button and its control\'s text, closes on leaving and Escape', async () => {
    const { page, context } = await hostPage();
    const tips = page.getByRole('tooltip');
    const wave = (n, w) => page.locator(`[data-operator="${n}"] [aria-label="Wave form ${w}"]`);
    const shows = async (text, anchor) => {
      await page.getByRole('tooltip', { name: text }).waitFor();
      assert.equal(await tips.count(), 1, `one tooltip for ${text}`);
      const [t, a] = [await tips.boundingBox(), await anchor.boundingBox()];
      assert.ok(Math.abs(t.x + t.width / 2 - (a.x + a.width / 2)) < 2 && t.y >= a.y + a.height - 1, `${text} under its button: ${JSON.stringify([t, a])}`);
    };
    await wave(1, 'W5').hover();
    await shows('W5', wave(1, 'W5'));
    await wave(2, 'W6').hover();
    await shows('W6', wave(2, 'W6'));
    const copy = page.getByRole('button', { name: 'Copy OP3 envelope' });
    await page.locator('[data-envelope-graph="3"]').hover();
    await copy.hover();
    await shows('Copy this envelope (AR / D1R / D1L / D2R / RR)', copy);
    // A shown text follows its control: OP2's ratio made fixed by the host.
    await display(page, 2).hover();
    await shows('Drag / wheel: whole ratio, +modifier: finest step. Double-click to type.', display(page, 2));
    await set(page, [[op(2, FIXED), 1]]);
    await shows('Drag / wheel: 16 steps, +modifier: 1 step. Double-click to type.', display(page, 2));
    await page.mouse.move(2, 2);
    await tips.waitFor({ state: 'detached' });

    await wave(4, 'W1').focus();
    await page.keyboard.press('Tab');
    await shows('W2', wave(4, 'W2'));
    await page.keyboard.press('Escape');
    await tips.waitFor({ state: 'detached' });
    await page.keyboard.press('Tab');
    await shows('W3', wave(4, 'W3'));
    // The buttons keep their own names; the tooltip adds none.
    assert.equal(await page.getByRole('button', { name: 'Wave form W3' }).count(), 4);
    await page.keyboard.press('Enter');
    await page.mouse.move(2, 2);
    assert.deepEqual((await log(page)).slice(-3), ['BPCFUI 58', `SPVFUI 58 ${+(2 / 7).toFixed(6)}`, 'EPCFUI 58']);
    await context.close();
  });
});

describe('envelope drag writes', () => {
  it('many moves within one frame write each parameter once in that frame', async () => {
    const { page, context } = await hostPage({ clock: true });
    await set(page, [[op(1, 10), 10 / 31], [op(1, 11), 8 / 15]]);
    await page.clock.runFor(50);
    const b = await page.locator('[data-envelope-graph="1"] [data-envelope-handle="D1R / D1L"]').boundingBox();
    const [x, y] = [b.x + b.width / 2, b.y + b.height / 2];
    await page.mouse.move(x, y);
    await page.mouse.down();
    await clearLog(page);
    const writes = async () => (await log(page)).filter((l) => l.startsWith('SPVFUI')).map((l) => l.split(' ')[1]);
    for (const [dx, dy] of [[40, 30], [-20, -10]]) {
      await page.mouse.move(x + dx, y + dy, { steps: 25 });
      assert.deepEqual(await writes(), [], 'nothing before the frame');
      await page.clock.runFor(17);
      assert.deepEqual((await writes()).sort(), ['10', '11']);
      await clearLog(page);
    }
    await page.mouse.up();
    await context.close();
  });

  it('a release after this frame\'s write leaves the last values and the gesture ends to the next frame', async () => {
    const { page, context } = await hostPage({ clock: true });
    await set(page, [[op(1, 10), 10 / 31], [op(1, 11), 8 / 15]]);
    await page.clock.runFor(50);
    const b = await page.locator('[data-envelope-graph="1"] [data-envelope-handle="D1R / D1L"]').boundingBox();
    const [x, y] = [b.x + b.width / 2, b.y + b.height / 2];
    await page.mouse.move(x, y);
    await page.mouse.down();
    // Chromium hands moves to the page with its own (real) frames, so on a loaded machine they can
    // arrive after the test's frame: wait in real time until the page has seen the last one.
    await page.evaluate(() => window.addEventListener('pointermove', (e) => (window.__lastMoveX = e.clientX), true));
    await page.mouse.move(x + 40, y + 30, { steps: 5 });
    for (let i = 0; i < 200 && Math.abs((await page.evaluate(() => window.__lastMoveX ?? 0)) - (x + 40)) > 0.5; i++) await new Promise((r) => setTimeout(r, 10));
    await runToNextFrame(page);
    assert.deepEqual((await log(page)).filter((l) => l.startsWith('SPVFUI')).map((l) => l.split(' ')[1]).sort(), ['10', '11'], 'both values in one frame');
    await clearLog(page);
    // Still inside the frame that sent D1R and D1L: one more move, then the release.
    await page.mouse.move(x + 20, y + 10);
    await page.mouse.up();
    assert.deepEqual(await log(page), [], 'nothing more in this frame');
    await page.clock.runFor(17);
    const sent = await log(page);
    assert.deepEqual(sent.filter((l) => l.startsWith('SPVFUI')).map((l) => l.split(' ')[1]).sort(), ['10', '11']);
    assert.deepEqual(sent.filter((l) => l.startsWith('EPCFUI')), ['EPCFUI 10', 'EPCFUI 11']);
    assert.ok(sent.indexOf('EPCFUI 10') > sent.findIndex((l) => l.startsWith('SPVFUI 10')), sent.join('|'));
    await context.close();
  });
});

describe('routing lanes and the operator switch', () => {
  const TABLE = [[3, [1]], [3, [1]], [3, [1]], [3, [1]], [2, [1, 3]], [3, [1, 2, 3]], [1, [1, 2, 3]], [0, [1, 2, 3, 4]]];
  it('draws each algorithm\'s modulations and carriers; feedback faint at 0; right-click switches an operator', async () => {
    const { page, context } = await hostPage();
    for (const [a, [m, carriers]] of TABLE.entries()) {
      await set(page, [[76, a / 7], [77, a % 2 ? 3 / 7 : 0]]);
      await page.waitForSelector(`[data-modulation-lane="${a + 1}"]`);
      const xs = await page.locator('[data-lane-modulation]').evaluateAll((g) => g.map((e) => Number(e.dataset.x)));
      assert.equal(xs.length, m, `algorithm ${a + 1}`);
      const s = m > 1 ? Math.min(12, 16 / (m - 1)) : 0;
      assert.deepEqual(xs, xs.map((_, i) => 28 - (m - 1 - i) * s));
      assert.deepEqual(await page.locator('[data-lane-carrier]').evaluateAll((g) => g.map((e) => Number(e.dataset.laneCarrier))), carriers);
      assert.equal(await page.locator('[data-lane-feedback]').getAttribute('data-lane-feedback'), a % 2 ? 'on' : 'off');
      assert.equal(await page.locator('[data-feedback-arrow]').count(), a % 2 ? 1 : 0);
      assert.equal(await page.locator('[data-lane-feedback]').getAttribute('opacity'), a % 2 ? '1' : '0.25');
    }
    await clearLog(page);
    const strip = page.locator('[data-operator="3"]');
    const b = await strip.boundingBox();
    await page.mouse.click(b.x + b.width - 6, b.y + 4, { button: 'right' });
    assert.deepEqual(await log(page), ['BPCFUI 38', 'SPVFUI 38 0', 'EPCFUI 38']);
    assert.equal(await strip.evaluate((e) => getComputedStyle(e).opacity), '0.45');
    await context.close();
  });
});

describe('envelope and frequency copy and paste', () => {
  const envelopeDoc = (values) => JSON.stringify({ format: 'kelvorin-eg', version: 1, values });
  it('through the mock host: copy OP1, paste on OP3, releaseRate 0 as 1, a damaged document is refused', async () => {
    const { page, context } = await hostPage({ clock: true });
    await set(page, [[op(1, 9), 20 / 31], [op(1, 10), 5 / 31], [op(1, 11), 9 / 15], [op(1, 12), 3 / 31], [op(1, 13), 6 / 14]]);
    const button = (label) => page.locator(`[aria-label="${label}"]`);
    await page.locator('[data-envelope-graph="1"]').hover();
    await button('Copy OP1 envelope').click();
    assert.equal(await button('Copy OP1 envelope').evaluate((e) => getComputedStyle(e).color), 'rgb(10, 125, 40)');
    const [doc] = await taggedTexts(page, CLIPBOARD_WRITE);
    assert.deepEqual(JSON.parse(doc).values, { attackRate: 20, decay1Rate: 5, decay1Level: 9, decay2Rate: 3, releaseRate: 7 });

    const paste = async (text, label = 'Paste OP3 envelope', graph = '[data-envelope-graph="3"]') => {
      await clearLog(page);
      await page.locator(graph).hover();
      await button(label).click();
      await page.waitForFunction(() => window.__posted.some((m) => m.msgTag === 216));
      await hostSends(page, CLIPBOARD_RESULT, text);
      await page.waitForFunction((l) => document.querySelector(`[aria-label="${l}"]`).dataset.status !== 'rest', label);
      return log(page);
    };
    const opThree = [op(3, 9), op(3, 10), op(3, 11), op(3, 12), op(3, 13)];
    assert.deepEqual(await paste(doc), opThree.flatMap((i, k) => [`BPCFUI ${i}`, `SPVFUI ${i} ${+[20 / 31, 5 / 31, 9 / 15, 3 / 31, 6 / 14][k].toFixed(6)}`, `EPCFUI ${i}`]));
    await page.clock.runFor(1200);
    const zeroRelease = await paste(envelopeDoc({ attackRate: 1, decay1Rate: 1, decay1Level: 1, decay2Rate: 1, releaseRate: 0 }));
    assert.equal(zeroRelease.filter((x) => x.startsWith(`SPVFUI ${op(3, 13)} `))[0], `SPVFUI ${op(3, 13)} 0`, 'release 0 is taken as 1, the bottom of 1..15');
    await page.clock.runFor(1200);
    assert.deepEqual(await paste(envelopeDoc({ attackRate: 1, decay1Rate: 1, decay1Level: 1, releaseRate: 3 })), []);
    assert.equal(await button('Paste OP3 envelope').evaluate((e) => getComputedStyle(e).color), 'rgb(176, 74, 74)');

    // A frequency document writes its four values.
    const freq = JSON.stringify({ format: 'kelvorin-freq', version: 1, values: { fixed: 1, fixedRange: 3, coarse: 12, fine: 7 } });
    assert.equal((await paste(freq, 'Paste OP2 frequency', '[data-frequency-display="2"]')).filter((x) => x.startsWith('BPCFUI')).length, 4);
    assert.equal(await display(page, 2).textContent(), `${(16 * 3 + 7) * 8} Hz`);
    await context.close();
  });

  it('a clipboard read that times out tells the user', async () => {
    const { page, context } = await hostPage();
    await page.locator('[data-envelope-graph="2"]').hover();
    await page.locator('[aria-label="Paste OP2 envelope"]').click();
    await page.getByText("Couldn't paste").waitFor({ timeout: 5000 });
    await context.close();
  });
});

describe('plain browser clipboard', () => {
  it('copies and pastes an envelope through the browser clipboard; a damaged document or a refused read changes nothing', async () => {
    const { page, context } = await openPage(env.browser);
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await sendInitialState(page);
    await page.waitForSelector('[data-operator="4"] [data-volume-slider] input:not([disabled])');
    const knobs = (n) => page.locator(`[data-operator="${n}"] [data-envelope-knobs] [role="slider"]`).evaluateAll((k) => k.map((e) => e.getAttribute('aria-valuetext')));
    await set(page, [[op(1, 9), 20 / 31], [op(1, 10), 5 / 31], [op(1, 11), 9 / 15], [op(1, 12), 3 / 31], [op(1, 13), 6 / 14]]);
    // Pushed values are drawn at the next frame: read OP1's knobs once its attack rate shows.
    await page.waitForFunction(() => document.querySelector('[data-operator="1"] [data-envelope-knobs] [role="slider"]')?.getAttribute('aria-valuetext') === '20');
    const source = await knobs(1);
    assert.notDeepEqual(await knobs(3), source);
    const click = async (n, what) => {
      await page.locator(`[data-envelope-graph="${n}"]`).hover();
      await page.locator(`[aria-label="${what} OP${n} envelope"]`).click();
    };
    await click(1, 'Copy');
    assert.equal(JSON.parse(await page.evaluate(() => navigator.clipboard.readText())).values.attackRate, 20);
    await click(3, 'Paste');
    await page.waitForFunction(() => document.querySelector('[aria-label="Paste OP3 envelope"]').dataset.status === 'done');
    assert.deepEqual(await knobs(3), source);

    const before = await knobs(2);
    await page.evaluate(() => navigator.clipboard.writeText('{"format":"kelvorin-eg","version":1,"values":{"attackRate":3}}'));
    await click(2, 'Paste');
    await page.waitForFunction(() => document.querySelector('[aria-label="Paste OP2 envelope"]').dataset.status === 'rejected');
    assert.deepEqual(await knobs(2), before);

    await context.clearPermissions();
    await click(4, 'Paste');
    await page.getByText("Couldn't paste").waitFor({ timeout: 5000 });
    await context.close();
  });
});

describe('keyboard', () => {
  it('Tab walks every control of a strip in column order', async () => {
    const { page, context } = await hostPage();
    await page.locator('[data-operator="2"] [data-badge] button').first().focus();
    const columns = [];
    for (let guard = 0; guard < 80; guard++) {
      const at = await page.evaluate(() => {
        const a = document.activeElement;
        const strip = a.closest('[data-operator]');
        if (strip?.dataset.operator !== '2') return null;
        let cell = a;
        while (cell.parentElement !== strip) cell = cell.parentElement;
        return [...strip.children].indexOf(cell);
      });
      if (at === null) break;
      if (columns.at(-1) !== at) columns.push(at);
      await page.keyboard.press('Tab');
    }
    assert.deepEqual(columns, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
    // The envelope is reached through its five knobs.
    assert.equal(await page.locator('[data-operator="2"] [data-envelope-knobs] [role="slider"][tabindex="0"]').count(), 5);
    await context.close();
  });
});

describe('layout', () => {
  for (const [width, height] of [[1020, 620], [1420, 900], [2000, 1200]]) {
    it(`${width} x ${height}: 13 columns inside each strip, the envelope at least 120 px, captions whole, badge colours`, async () => {
      const { page, context } = await hostPage({ viewport: { width, height } });
      for (const lang of ['en', 'ja']) {
        await hostSends(page, 205, JSON.stringify({ lang }));
        await page.waitForTimeout(100);
        const m = await page.evaluate(() => {
          const out = { bad: [], env: Infinity, clipped: [] };
          for (const s of document.querySelectorAll('[data-operator]')) {
            const r = s.getBoundingClientRect();
            const cells = [...s.children].map((c) => (getComputedStyle(c).display === 'contents' ? c.firstElementChild : c).getBoundingClientRect());
            if (cells.length !== 13) out.bad.push(`${s.dataset.operator}: ${cells.length} columns`);
            cells.forEach((q, i) => {
              if (q.left < r.left - 0.5 || q.right > r.right + 0.5 || q.top < r.top - 0.5 || q.bottom > r.bottom + 0.5) out.bad.push(`${s.dataset.operator}:${i} outside`);
              if (i && q.left < cells[i - 1].right - 0.5) out.bad.push(`${s.dataset.operator}:${i} overlaps`);
            });
            out.env = Math.min(out.env, cells[9].width);
          }
          out.clipped = [...document.querySelectorAll('[data-operator-area] [data-caption], [data-operator-area] [data-value-text]')].filter((e) => e.scrollWidth > e.clientWidth).map((e) => e.textContent);
          return out;
        });
        assert.deepEqual(m.bad, []);
        assert.ok(m.env >= 120, `envelope ${m.env}`);
        assert.deepEqual(m.clipped, []);
        for (let n = 1; n <= 4; n++) {
          const label = page.locator(`[data-operator="${n}"] [data-badge-label]`);
          const rgb = (c) => `rgb(${c.join(', ')})`;
          assert.deepEqual(await label.evaluate((e) => [getComputedStyle(e).color, getComputedStyle(e).borderTopColor]), [rgb(TEXT_INKS[n - 1]), rgb(INKS[n - 1])], `OP${n}`);
          // The text itself is drawn in its ink: the brightest pixel of the label's middle row.
          const b = await label.boundingBox();
          const row = await pixels(page, Array.from({ length: 24 }, (_, k) => [b.x + b.width * (0.2 + 0.025 * k), b.y + 8]));
          const best = row.reduce((a, p) => (p[0] + p[1] + p[2] > a[0] + a[1] + a[2] ? p : a));
          assert.ok(best.every((x, i) => Math.abs(x - TEXT_INKS[n - 1][i]) < 40), `OP${n} text ${best}`);
        }
        await page.screenshot({ path: path.join(RESULTS_DIR, `operator-strips-${width}x${height}-${lang}.png`) });
      }
      await context.close();
    });
  }
});

import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import path from 'node:path';
import { hostHandled, hostSends, it, launch, openPage, pixels, posted, RESULTS_DIR } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const clearLog = (page) => page.evaluate(() => (window.__posted.length = 0));
const midi = async (page) => (await posted(page)).filter((m) => m.msg === 'SMMFUI').map((m) => [m.statusByte, m.dataByte1, m.dataByte2]);
const gestures = async (page, idx) =>
  (await posted(page)).filter((m) => ['BPCFUI', 'SPVFUI', 'EPCFUI'].includes(m.msg) && m.paramIdx === idx).map((m) => (m.msg === 'SPVFUI' ? `${m.msg} ${+m.value.toFixed(6)}` : m.msg));
const resizes = async (page) =>
  (await posted(page))
    .filter((m) => m.msg === 'SAMFUI' && m.msgTag === 100)
    .map((m) => {
      const b = Buffer.from(m.data, 'base64');
      return [b.readInt32LE(0), b.readInt32LE(4)];
    });

async function framePage(opts = {}) {
  const env2 = await openPage(env.browser, { host: 'initial', clock: true, ...opts });
  await env2.page.clock.runFor(100);
  await env2.page.waitForSelector('[data-polyphony] button:not([disabled])');
  await clearLog(env2.page);
  return env2;
}

describe('performance wheels', () => {
  it('BEND: 75 px covers the range, one message per frame, the spring ends on 224 0 64; wheel notches; MOD shows the store after 250 ms', async () => {
    const { page, context } = await framePage();
    const bend = page.locator('[data-wheel="BEND"]');
    const b = await bend.boundingBox();
    assert.deepEqual([b.width, b.height], [10, 75]);
    const [x, y] = [b.x + 5, b.y + 37.5];
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 20, { steps: 10 });
    await page.mouse.move(x, y - 37.5, { steps: 10 });
    await page.clock.runFor(17);
    assert.deepEqual(await midi(page), [[224, 127, 127]], 'many moves in one frame: one message, at the top after half the height');
    await clearLog(page);
    await page.mouse.up();
    await page.clock.runFor(300);
    const spring = await midi(page);
    assert.ok(spring.length >= 7 && spring.length <= 10, `one per frame for 140 ms: ${spring.length}`);
    assert.deepEqual(spring.at(-1), [224, 0, 64]);
    const n = spring.map(([, lo, hi]) => hi * 128 + lo);
    assert.ok(n.every((v, i) => i === 0 || v <= n[i - 1]), 'falls back steadily');

    await clearLog(page);
    await page.mouse.move(x, y);
    await page.mouse.wheel(0, -100);
    await page.keyboard.down('Shift');
    await page.mouse.wheel(0, -100);
    await page.keyboard.up('Shift');
    // 8192 + 64, then + 8.
    assert.deepEqual(await midi(page), [[224, 8256 & 127, 8256 >> 7], [224, 8264 & 127, 8264 >> 7]]);

    await page.evaluate(() => window.SCVFD(3, 0.25));
    const mod = page.locator('[data-wheel="MOD"]');
    assert.equal(await mod.getAttribute('aria-valuenow'), '0.25');
    const m = await mod.boundingBox();
    // The marker row of the face: (1 - 0.25) × 74 from the top, and the ribs around it; the row
    // it left at the rest (74) is a rib again.
    const [RIB_DARK, RIB_LIGHT, MARKER] = [[0x26, 0x2c, 0x30], [0x3a, 0x42, 0x48], [0x4f, 0xc3, 0xf7]];
    const face = await pixels(page, [54, 55, 56, 74].map((row) => [m.x + 5, m.y + row + 0.25]));
    assert.deepEqual(face.map((p) => p.slice(0, 3)), [RIB_DARK, RIB_DARK, MARKER, RIB_DARK]);
    await page.mouse.move(m.x + 5, m.y + 30);
    await page.mouse.wheel(0, -100);
    assert.equal(await mod.getAttribute('aria-valuenow'), String(+(0.25 + 2 / 127).toFixed(4)));
    await page.clock.runFor(200);
    assert.equal(await mod.getAttribute('aria-valuenow'), String(+(0.25 + 2 / 127).toFixed(4)));
    await page.clock.runFor(60);
    assert.equal(await mod.getAttribute('aria-valuenow'), '0.25', 'the store again after 250 ms');

    // BEND's marker leaves the dashed centre row (37) for row 7: the dashes are drawn again.
    await page.evaluate(() => window.SCVFD(2, 0.9));
    const [centre, rib, marker] = await pixels(page, [[b.x + 4.25, b.y + 37.25], [b.x + 5.25, b.y + 37.25], [b.x + 5, b.y + 7.25]]);
    assert.deepEqual([rib.slice(0, 3), marker.slice(0, 3)], [RIB_LIGHT, MARKER]);
    const dash = RIB_LIGHT.map((c) => c + (255 - c) * 0.35);
    assert.ok(centre.slice(0, 3).every((c, i) => Math.abs(c - dash[i]) <= 3), `a dash of the centre: ${centre}`);
    await context.close();
  });
});

describe('master controls', () => {
  it('polyphony and master tune write one gesture per change; the typed entry shows the range', async () => {
    const { page, context } = await framePage();
    await page.locator('[data-polyphony] button', { hasText: '32' }).click();
    assert.deepEqual(await gestures(page, 159), ['BPCFUI', 'SPVFUI 1', 'EPCFUI']);

    await clearLog(page);
    const slider = page.locator('[data-master-tune] .kv-slider');
    const s = await slider.boundingBox();
    await page.mouse.move(s.x + s.width / 2, s.y + s.height / 2);
    await page.mouse.wheel(0, -100);
    await page.keyboard.down('Shift');
    await page.mouse.wheel(0, -100);
    await page.keyboard.up('Shift');
    const value = page.getByRole('button', { name: 'Master tune value' });
    assert.equal(await value.innerText(), '+4');
    assert.deepEqual(await gestures(page, 105), ['BPCFUI', `SPVFUI ${+(67 / 127).toFixed(6)}`, 'EPCFUI', 'BPCFUI', `SPVFUI ${+(68 / 127).toFixed(6)}`, 'EPCFUI']);
    await clearLog(page);
    await page.locator('[data-master-tune] .kv-hslider-thumb').dblclick();
    assert.equal(await value.innerText(), '0');
    assert.deepEqual((await gestures(page, 105)).slice(-3), ['BPCFUI', `SPVFUI ${+(64 / 127).toFixed(6)}`, 'EPCFUI']);

    await value.click();
    await page.locator('[data-value-entry]').waitFor();
    assert.equal(await page.locator('[data-range-caption]').innerText(), '-64..+63');
    const field = page.locator('[data-value-entry] input');
    await field.fill('64');
    await field.press('Enter');
    assert.equal(await page.locator('[data-value-entry]').count(), 1, '64 is refused');
    await field.fill('+63');
    await field.press('Enter');
    assert.equal(await value.innerText(), '+63');

    // Keys typed before the next frame (held here by the test clock) reach the entry: Escape
    // closes it and gives the focus back, a typed value is taken whole.
    await value.focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('[data-value-entry]').count(), 0, 'Escape closes the entry');
    assert.ok(await value.evaluate((e) => e === document.activeElement), 'the focus is back on the value');
    await page.keyboard.press('Enter');
    await page.keyboard.type('-5');
    await page.keyboard.press('Enter');
    assert.equal(await value.innerText(), '-5');
    await context.close();
  });
});

describe('resize grip and meter', () => {
  it('the grip sends one size per frame, stops at the minimum, and sends the last size on release', async () => {
    const { page, context } = await framePage();
    const g = await page.getByRole('separator', { name: 'resize editor' }).boundingBox();
    const [x, y] = [g.x + 12, g.y + 12];
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let i = 1; i <= 50; i++) await page.mouse.move(x + i, y + i);
    await page.clock.runFor(17);
    assert.deepEqual(await resizes(page), [[1470, 950]]);
    // Far above: the height stops at 620, and moving further sends nothing.
    await page.mouse.move(x, y - 500);
    await page.clock.runFor(17);
    await page.mouse.move(x, y - 700);
    await page.clock.runFor(17);
    await page.mouse.move(x + 3, y - 700);
    await page.mouse.up();
    assert.deepEqual(await resizes(page), [[1470, 950], [1420, 620], [1423, 620]]);
    await context.close();
  });

  it('bars are empty without levels; a peak at -0.5 dB is red, at -3 dB white', async () => {
    const { page, context } = await framePage();
    const bar = page.locator('[data-meter-bar="0"]');
    const b = await bar.boundingBox();
    const column = (n) => Array.from({ length: n }, (_, i) => [b.x + b.width * 0.75, b.y + ((i + 0.5) * b.height) / n]);
    for (const p of await pixels(page, column(12))) assert.deepEqual(p.slice(0, 3), [0x16, 0x16, 0x16]);
    const peakY = (dB) => b.y + b.height * (-dB / 30);
    for (const [dB, colour] of [[-0.5, [0xff, 0x52, 0x52]], [-3, [0xd9, 0xd9, 0xd9]]]) {
      await page.evaluate((v) => window.SCVFD(0, v), dB);
      await page.evaluate((v) => window.SCVFD(0, -29), dB);
      await page.clock.runFor(17);
      const [p] = await pixels(page, [[b.x + b.width / 2, peakY(dB)]]);
      assert.ok(p.slice(0, 3).every((c, i) => Math.abs(c - colour[i]) < 40), `${dB} dB peak ${p}`);
      await page.clock.runFor(2100);
    }
    await context.close();
  });
});

describe('meter on device pixels', () => {
  const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
  const [BG, TICK, RED, BLUE, YELLOW] = ['#161616', '#666666', '#ff5252', '#4fc3f7', '#ffeb3b'].map(hex);
  const WHITE = [220, 220, 220]; // 85 % white over the background
  const same = (a, b, tol = 0) => a.every((c, i) => Math.abs(c - b[i]) <= tol);
  const pos = (dB) => -dB / 30;
  /** One column of the left bar's canvas, in device pixels, read back from the canvas itself. */
  const column = (page, at) =>
    page.locator('[data-meter-bar="0"]').evaluate((c, f) => {
      const x = Math.min(c.width - 1, Math.floor(c.width * f));
      const d = c.getContext('2d').getImageData(x, 0, 1, c.height).data;
      return { h: c.height, rows: Array.from({ length: c.height }, (_, y) => [d[y * 4], d[y * 4 + 1], d[y * 4 + 2]]) };
    }, at);
  /** Runs of rows of one colour: [first row, length]. */
  const runs = (rows, colour) => {
    const out = [];
    rows.forEach((p, y) => {
      if (!same(p, colour)) return;
      if (out.length && out.at(-1)[0] + out.at(-1)[1] === y) out.at(-1)[1]++;
      else out.push([y, 1]);
    });
    return out;
  };

  for (const dpr of [1, 2]) {
    it(`at pixel ratio ${dpr}: ticks and peak lines fill whole rows; the gradient; the peak hold`, async () => {
      const { page, context } = await framePage({ deviceScaleFactor: dpr });
      const cssH = await page.locator('[data-meter-bar="0"]').evaluate((c) => c.clientHeight);
      let { h, rows } = await column(page, 0);
      assert.equal(h, Math.round(cssH * dpr));
      // Ticks: one device row each, fully drawn, at -6, -12, -18 and -24 dB; nothing else.
      assert.ok(rows.every((p) => same(p, BG) || same(p, TICK)), 'no half-covered rows');
      const ticks = runs(rows, TICK);
      assert.deepEqual(ticks.map(([, n]) => n), [1, 1, 1, 1]);
      ticks.forEach(([y], i) => assert.ok(Math.abs(y + 0.5 - h * pos([-6, -12, -18, -24][i])) <= 1, `tick ${i} at row ${y} of ${h}`));
      assert.ok((await column(page, 0.75)).rows.every((p) => same(p, BG)), 'empty without levels');

      // A red peak line at -0.5 dB, whole rows (1.5 px rounded to device rows).
      const lineRows = Math.round(1.5 * dpr);
      const peakAt = async (colour, dB) => {
        ({ rows } = await column(page, 0.75));
        const r = runs(rows, colour);
        assert.equal(r.length, 1, `one line of ${colour} for ${dB} dB: ${JSON.stringify(r)}`);
        const [y, n] = r[0];
        assert.equal(n, lineRows);
        assert.ok(Math.abs(y + n / 2 - h * pos(dB)) <= 1, `peak at row ${y}`);
        for (const beside of [y - 1, y + n]) if (beside >= 0 && beside < h) assert.ok(same(rows[beside], BG), `row ${beside} beside the line untouched`);
      };
      await page.evaluate(() => window.SCVFD(0, -0.5));
      await page.evaluate(() => window.SCVFD(0, -29));
      await peakAt(RED, -0.5);
      // Held for 2000 ms: a lower level does not move it; after that the next level is the peak.
      await page.clock.runFor(1500);
      await page.evaluate(() => window.SCVFD(0, -3));
      await peakAt(RED, -0.5);
      await page.clock.runFor(600);
      await page.evaluate(() => window.SCVFD(0, -12));
      await page.evaluate(() => window.SCVFD(0, -29));
      await peakAt(WHITE, -12);

      // The gradient of a full bar: #4fc3f7 up to 60 %, #ffeb3b at 80 %, #ff5252 at the top.
      await page.evaluate(() => window.SCVFD(0, 0));
      ({ rows } = await column(page, 0.75));
      const mix = (a, b, t) => a.map((c, i) => c + (b[i] - c) * t);
      const expected = (f) => (f <= 0.6 ? BLUE : f <= 0.8 ? mix(BLUE, YELLOW, (f - 0.6) / 0.2) : mix(YELLOW, RED, (f - 0.8) / 0.2));
      for (const f of [0.1, 0.3, 0.55, 0.7, 0.8, 0.9, 0.96]) {
        const y = Math.floor(h * (1 - f));
        const at = 1 - (y + 0.5) / h;
        assert.ok(same(rows[y], expected(at), 6), `${f}: ${rows[y]} vs ${expected(at).map(Math.round)}`);
      }
      assert.ok(same(rows[0], RED), 'top row red');
      await context.close();
    });
  }
});

describe('VOLUME', () => {
  it('marks at (12 - dB) / 42 of the track, the meter spans the track, wheel notches of 1 and 0.5 dB', async () => {
    const { page, context } = await framePage();
    const slider = page.locator('[data-master-volume] [data-volume-slider="104"]');
    const track = await slider.locator('[data-slider-track]').boundingBox();
    // The scale's box draws each mark as a background band of its own.
    const marks = await slider.locator('[data-slider-track] > [data-slider-marks]').evaluate((el) => {
      const top = el.getBoundingClientRect().top;
      return getComputedStyle(el).backgroundPositionY.split(',').map((y) => top + parseFloat(y));
    });
    const tops = [...new Set(marks)].sort((a, b) => a - b);
    assert.equal(tops.length, 5);
    [12, 0, -8, -16, -24].forEach((dB, i) => assert.ok(Math.abs(tops[i] - track.y - ((12 - dB) / 42) * track.height) < 0.1, `${dB} dB mark`));
    const labels = await slider.locator('[data-slider-track] > [data-slider-marks]').innerText();
    assert.deepEqual(labels.split('\n').filter(Boolean), ['+12', '0', '-8', '-16', '-24']);
    const meter = await page.locator('[data-master-volume] [data-output-meter]').boundingBox();
    assert.ok(Math.abs(meter.y - track.y) <= 1 && Math.abs(meter.height - track.height) <= 1, `meter ${JSON.stringify(meter)} track ${JSON.stringify(track)}`);

    const input = slider.locator('input');
    const db = async () => (await input.getAttribute('aria-valuetext')).trim();
    await page.evaluate(() => window.SPVFD(104, 30 / 42));
    assert.equal(await db(), '0.0 dB');
    await page.mouse.move(track.x + track.width / 2, track.y + track.height / 2);
    await page.mouse.wheel(0, -100);
    assert.equal(await db(), '1.0 dB');
    await page.keyboard.down('Shift');
    await page.mouse.wheel(0, 100);
    await page.keyboard.up('Shift');
    assert.equal(await db(), '0.5 dB');
    await context.close();
  });
});

describe('keyboard in the bottom row', () => {
  it('wheels, master tune and VOLUME are sliders stepped by the arrows; Tab reaches polyphony and About; Escape closes About', async () => {
    const { page, context } = await framePage();
    const now = (loc) => loc.evaluate((e) => Number(e.getAttribute('aria-valuenow')));
    // Keyboard focus: Tab from the control before, so the arrows stay with the control.
    const tabTo = async (loc) => {
      for (let i = 0; i < 40; i++) {
        if (await loc.evaluate((e) => e === document.activeElement)) return;
        await page.keyboard.press('Tab');
      }
      assert.fail(`Tab never reached ${await loc.evaluate((e) => e.outerHTML.slice(0, 80))}`);
    };
    const slidersInOrder = [
      page.getByRole('slider', { name: 'BEND', exact: true }),
      page.getByRole('slider', { name: 'MOD', exact: true }),
      page.getByRole('slider', { name: 'VOL', exact: true }),
    ];
    await slidersInOrder[0].focus();
    await page.keyboard.press('Shift+Tab');
    for (const s of slidersInOrder) {
      await page.keyboard.press('Tab');
      assert.ok(await s.evaluate((e) => e === document.activeElement), `Tab reaches ${await s.getAttribute('aria-label')}`);
      const before = await now(s);
      await clearLog(page);
      // Up, unless the wheel rests at its top (VOL).
      await page.keyboard.press(before < 1 ? 'ArrowUp' : 'ArrowDown');
      assert.notEqual(await now(s), before, `${await s.getAttribute('aria-label')} steps`);
      assert.equal((await midi(page)).length, 1, 'one MIDI message');
      assert.ok(!(await posted(page)).some((m) => m.msg === 'SAMFUI' && m.msgTag === 212), 'no key went to the host');
    }
    const tune = page.getByRole('slider', { name: 'Master tune', exact: true });
    await tune.focus();
    await page.keyboard.press('Shift+Tab');
    await tabTo(tune);
    await clearLog(page);
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.getByRole('button', { name: 'Master tune value' }).innerText(), '+1');
    assert.deepEqual(await gestures(page, 105), ['BPCFUI', `SPVFUI ${+(65 / 127).toFixed(6)}`, 'EPCFUI']);
    await tabTo(page.locator('[data-polyphony] button', { hasText: '8' }));
    for (const label of ['16', '24', '32']) await tabTo(page.locator('[data-polyphony] button', { hasText: label }));
    await page.keyboard.press('Enter');
    assert.deepEqual((await gestures(page, 159)).slice(-3), ['BPCFUI', 'SPVFUI 1', 'EPCFUI']);

    const volume = page.getByRole('slider', { name: 'VOLUME', exact: true });
    await page.evaluate(() => window.SPVFD(104, 30 / 42));
    await tabTo(volume);
    await clearLog(page);
    await page.keyboard.press('ArrowUp');
    assert.equal(await volume.getAttribute('aria-valuetext'), '0.5 dB');
    assert.deepEqual(await gestures(page, 104), ['BPCFUI', `SPVFUI ${+(30.5 / 42).toFixed(6)}`, 'EPCFUI']);

    // About from the header caption, by Tab from the page's start.
    const caption = page.locator('[data-about-caption]');
    await page.locator('body').evaluate((b) => document.activeElement?.blur?.());
    await tabTo(caption);
    await page.keyboard.press('Enter');
    const dlg = page.locator('[data-licenses-dialog] .MuiDialog-paper');
    await dlg.waitFor();
    await page.clock.runFor(400);
    await page.keyboard.press('Escape');
    await page.clock.runFor(400);
    await dlg.waitFor({ state: 'detached' });
    await context.close();
  });
});

describe('whole frame', () => {
  const UI_PREFS = 205;
  for (const [width, height] of [[1020, 620], [1420, 900], [2000, 1200]]) {
    it(`${width} x ${height}, English and Japanese: header, panel and bottom row apart; fixed sizes; the whole frame in the window`, async () => {
      const { page, context } = await openPage(env.browser, { host: 'initial', viewport: { width, height } });
      await page.waitForSelector('[data-polyphony] button:not([disabled])');
      for (const lang of ['en', 'ja']) {
        await hostSends(page, UI_PREFS, JSON.stringify({ lang }));
        await page.waitForTimeout(150);
        const m = await page.evaluate(() => {
          const r = (sel) => {
            const e = document.querySelector(sel);
            if (!e) return null;
            const b = e.getBoundingClientRect();
            return { top: b.top, bottom: b.bottom, left: b.left, right: b.right, width: b.width, height: b.height };
          };
          const frame = document.querySelector('[data-synth-frame]');
          return {
            header: r('[data-frame-header]'),
            panel: r('[data-main-panel]'),
            editing: r('[data-browser-area]'),
            voice: r('[data-voice-column]'),
            bottom: r('[data-bottom-row]'),
            side: r('[data-effect-side]'),
            wheels: [...document.querySelectorAll('[data-wheel]')].map((e) => [e.getBoundingClientRect().width, e.getBoundingClientRect().height]),
            scroll: [frame.scrollWidth - frame.clientWidth, frame.scrollHeight - frame.clientHeight],
            lang: document.documentElement.lang,
          };
        });
        const where = `${width}x${height} ${lang}: ${JSON.stringify(m)}`;
        assert.ok(m.header.bottom <= m.panel.top + 0.5, `header above the panel ${where}`);
        assert.ok(m.editing.bottom <= m.bottom.top + 0.5, `editing area above the bottom row ${where}`);
        assert.ok(m.voice.bottom <= m.bottom.top + 0.5, `voice column above the bottom row ${where}`);
        // The smallest window holds the whole frame too: nothing is below its bottom edge.
        assert.ok(m.bottom.bottom <= m.panel.bottom + 0.5 && m.panel.bottom <= height - 16 + 0.5, `bottom row inside the panel, the panel inside the window ${where}`);
        // Past 1420 x 900 the page is drawn zoomed as one, fixed sizes with it.
        const zoom = Math.max(1, Math.min(width / 1420, height / 900));
        const near = (a, b) => Math.abs(a - b) < 0.5;
        assert.ok(m.bottom.height >= 115 * zoom, where);
        assert.ok(near(m.side.width, 143 * zoom), where);
        assert.ok(m.wheels.length === 3 && m.wheels.every(([w, h]) => near(w, 10 * zoom) && near(h, 75 * zoom)), where);
        assert.equal(m.scroll[0], 0, `no sideways scrolling at or above the minimum size ${where}`);
        assert.equal(m.scroll[1], 0, `no scrolling at or above the minimum size ${where}`);
        await page.screenshot({ path: path.join(RESULTS_DIR, `frame-${width}x${height}-${lang}.png`) });
      }
      await context.close();
    });
  }

  it('below the minimum size the frame scrolls instead of squeezing', async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial', viewport: { width: 900, height: 400 } });
    await page.waitForSelector('[data-polyphony] button:not([disabled])');
    const m = await page.evaluate(() => {
      const f = document.querySelector('[data-synth-frame]');
      const v = document.querySelector('[data-voice-column]').getBoundingClientRect();
      const b = document.querySelector('[data-bottom-row]').getBoundingClientRect();
      return { scroll: [f.scrollWidth > f.clientWidth, f.scrollHeight > f.clientHeight], apart: v.bottom <= b.top + 0.5 };
    });
    assert.deepEqual(m, { scroll: [true, true], apart: true });
    await context.close();
  });
});

describe('first view tooltips', () => {
  // Each trigger, the one tooltip's text, and the trigger's name: the text itself when the
  // trigger has no name of its own, as the library's tooltip names it. A bar button's tooltip
  // is on a box around it, so that a disabled button shows it too.
  const TRIGGERS = [
    ['[data-effect-lock]', 'Lock chain to preserve effects across patch loads'],
    ['[data-chain-copy]', 'Copy the entire effect chain'],
    ['[data-chain-paste]', 'Paste the entire effect chain'],
    ['[data-cc-learn]', 'Assign external MIDI CC to controls'],
    ['[data-fixed-off]', 'OP1 is fixed to Off on the hardware'],
    ['[aria-label="Master tune value"]', 'Click to type a value (-64 … +63)', 'Master tune value'],
    ['span:has(> [data-browser-toggle])', 'Preset browser'],
    ['span:has(> [data-preset-save])', 'Save as…'],
  ];

  it('each trigger shows its text in the one tooltip under it and keeps its name; so does keyboard focus on a wrapped bar button', async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial' });
    await page.waitForSelector('[data-polyphony] button:not([disabled])');
    const tips = page.getByRole('tooltip');
    for (const [selector, text, name = text] of TRIGGERS) {
      const trigger = page.locator(selector);
      assert.equal(await trigger.getAttribute('aria-label'), name, selector);
      await trigger.hover();
      await page.getByRole('tooltip', { name: text }).waitFor();
      assert.equal(await tips.count(), 1, selector);
      const [t, a] = [await tips.boundingBox(), await trigger.boundingBox()];
      assert.ok(t.y >= a.y + a.height - 1 || t.y + t.height <= a.y + 1, `${selector}: tooltip beside its trigger`);
      await page.mouse.move(2, 2);
      await tips.waitFor({ state: 'detached' });
    }
    await page.locator('[data-browser-toggle]').focus();
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    await page.getByRole('tooltip', { name: 'Preset browser' }).waitFor();
    await context.close();
  });

  it('a trigger left before its delay shows nothing, after another trigger\'s tooltip was shown', async () => {
    const { page, context } = await framePage();
    const tips = page.getByRole('tooltip');
    await page.locator('[data-chain-copy]').hover();
    await page.clock.runFor(150);
    await tips.waitFor();
    await page.mouse.move(2, 2);
    // Long enough after that one closed for the next to wait for its delay.
    await page.clock.runFor(2000);
    await tips.waitFor({ state: 'detached' });
    await page.locator('[data-chain-paste]').hover();
    await page.clock.runFor(50);
    await page.mouse.move(2, 2);
    await page.clock.runFor(500);
    await hostHandled(page);
    assert.equal(await tips.count(), 0);
    await context.close();
  });
});

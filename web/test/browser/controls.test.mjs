import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { hostHandled, hostSends, it, launch, LIBRARY, openPage, pixels, posted, RESULTS_DIR, SCHEMA_TEXT } from './harness.mjs';

let env;
const SHORT = { timeout: 5000 };
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const SCHEMA = new Map(JSON.parse(SCHEMA_TEXT).params.map((p) => [p.id, p]));
const AR1 = 9; // OP1 attack rate, a knob 0..31
const OUT2 = 19 + 7; // OP2 output level, a slider 0..99
const TRANSPOSE = 100;
const snap = (v, index) => {
  const span = SCHEMA.get(index).max - SCHEMA.get(index).min;
  return Math.round(v * span) / span;
};

const clearLog = (page) => page.evaluate(() => (window.__posted.length = 0));
const gestureLog = async (page, index) =>
  (await posted(page)).filter((m) => ['BPCFUI', 'SPVFUI', 'EPCFUI'].includes(m.msg) && (index === undefined || m.paramIdx === index));
const names = (log) => log.map((m) => m.msg);
const values = (log) => log.filter((m) => m.msg === 'SPVFUI').map((m) => m.value);
const nextFrame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
const knob = (page, index) => page.locator(`[data-knob="${index}"] [role="slider"]`);

async function centre(locator) {
  const b = await locator.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

async function hostPage(opts = {}) {
  const env2 = await openPage(env.browser, { host: 'initial', ...opts });
  if (opts.clock) await env2.page.clock.runFor(100);
  await env2.page.waitForSelector(`[data-knob="${AR1}"] [role="slider"]:not([aria-disabled])`);
  await clearLog(env2.page);
  return env2;
}

/** Every value written to a voice parameter lies on its grid k / (max - min). */
async function assertOnGrid(page) {
  for (const m of (await posted(page)).filter((x) => x.msg === 'SPVFUI' && x.paramIdx < 104)) {
    const span = SCHEMA.get(m.paramIdx).max - SCHEMA.get(m.paramIdx).min;
    assert.ok(Math.abs(m.value - Math.round(m.value * span) / span) < 1e-12, `${m.paramIdx}: ${m.value}`);
  }
}

describe('knob', () => {
  it('drags 100 px up: full and fine, as one gesture', async () => {
    const { page, context } = await hostPage();
    for (const [shift, expected] of [[false, 0.75], [true, 0.35]]) {
      await page.evaluate((i) => window.SPVFD(i, 0.25), AR1);
      await clearLog(page);
      const c = await centre(knob(page, AR1));
      await page.mouse.move(c.x, c.y);
      await page.mouse.down();
      if (shift) await page.keyboard.down('Shift');
      await page.mouse.move(c.x, c.y - 50, { steps: 5 });
      await page.mouse.move(c.x, c.y - 100, { steps: 5 });
      await page.mouse.up();
      if (shift) await page.keyboard.up('Shift');
      const log = await gestureLog(page, AR1);
      const n = names(log);
      assert.equal(n[0], 'BPCFUI');
      assert.equal(n.at(-1), 'EPCFUI');
      assert.ok(n.slice(1, -1).length > 0 && n.slice(1, -1).every((x) => x === 'SPVFUI'), n.join());
      assert.ok(Math.abs(values(log).at(-1) - snap(expected, AR1)) < 1e-12, `shift ${shift}`);
    }
    await assertOnGrid(page);
    await context.close();
  });

  it('a 2 px wiggle is a click; two clicks 300 ms apart open the entry, 400 ms apart do not', async () => {
    for (const [gap, opens] of [[300, true], [400, false]]) {
      const { page, context } = await hostPage({ clock: true });
      const c = await centre(knob(page, AR1));
      const wiggleClick = async () => {
        await page.mouse.move(c.x, c.y);
        await page.mouse.down();
        await page.mouse.move(c.x, c.y - 2);
        await page.mouse.up();
      };
      await wiggleClick();
      await page.clock.runFor(gap);
      await wiggleClick();
      await page.clock.runFor(50);
      assert.equal(await page.locator('[data-value-entry]').count(), opens ? 1 : 0, `${gap} ms`);
      assert.deepEqual(values(await gestureLog(page, AR1)), [], 'a click writes nothing');
      await context.close();
    }
  });

  it('Ctrl-click resets after the press gesture; a wheel notch writes alone', async () => {
    const { page, context } = await hostPage();
    await page.evaluate((i) => window.SPVFD(i, 0.5), AR1);
    const c = await centre(knob(page, AR1));
    await page.keyboard.down('Control');
    await page.mouse.click(c.x, c.y);
    await page.keyboard.up('Control');
    let log = await gestureLog(page, AR1);
    assert.deepEqual(names(log), ['BPCFUI', 'EPCFUI', 'SPVFUI']);
    assert.equal(log[2].value, 1, 'default 31 of 0..31');

    await page.evaluate((i) => window.SPVFD(i, 10 / 31), AR1);
    await clearLog(page);
    await page.mouse.move(c.x, c.y);
    await page.mouse.wheel(0, 100);
    await nextFrame(page);
    log = await gestureLog(page, AR1);
    assert.deepEqual(names(log), ['SPVFUI']);
    assert.ok(Math.abs(log[0].value - 9 / 31) < 1e-12);
    await context.close();
  });

  it('20 moves inside one frame send one value; the release sends the last', async () => {
    const { page, context } = await hostPage();
    await page.evaluate((i) => window.SPVFD(i, 0), AR1);
    const c = await centre(knob(page, AR1));
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    const moves = (from, release) =>
      page.evaluate(
        ([x, y, i0, rel]) => {
          const el = document.querySelector('[data-knob="9"] [role="slider"]');
          const ev = (type, dy) => new PointerEvent(type, { pointerId: 1, isPrimary: true, bubbles: true, clientX: x, clientY: y - dy, button: 0 });
          for (let i = 1; i <= 20; i++) el.dispatchEvent(ev('pointermove', 4 * (i0 + i)));
          if (rel) el.dispatchEvent(ev('pointerup', 4 * (i0 + 20)));
        },
        [c.x, c.y, from, release],
      );
    await moves(0, false);
    await nextFrame(page);
    assert.deepEqual(values(await gestureLog(page, AR1)), [snap(80 / 200, AR1)]);
    await moves(20, true);
    // A release in the frame that sent a value leaves the last one to the next frame.
    await nextFrame(page);
    const log = await gestureLog(page, AR1);
    assert.deepEqual(names(log), ['BPCFUI', 'SPVFUI', 'SPVFUI', 'EPCFUI']);
    assert.equal(log[2].value, snap(160 / 200, AR1));
    await page.mouse.up();
    await context.close();
  });
});

describe('slider', () => {
  it('one wheel notch on the output level moves exactly 1/99', async () => {
    const { page, context } = await hostPage();
    const c = await centre(page.locator(`[data-volume-slider="${OUT2}"] .kv-slider`));
    await page.mouse.move(c.x, c.y);
    await page.mouse.wheel(0, -100);
    await nextFrame(page);
    const log = await gestureLog(page, OUT2);
    assert.deepEqual(names(log), ['SPVFUI']);
    assert.ok(Math.abs(log[0].value - 1 / 99) < 1e-12);
    await context.close();
  });

  it('a press on the cap grabs it where it is; a press on the track moves the value there', async () => {
    const { page, context } = await hostPage();
    const track = page.locator(`[data-volume-slider="${OUT2}"] [data-slider-track]`);
    const cap = await page.locator(`[data-volume-slider="${OUT2}"] [data-slider-cap]`).boundingBox();
    const t = await track.boundingBox();
    // A few pixels off the cap's centre, still inside it: no value, then a drag from there.
    await page.mouse.move(cap.x + cap.width / 2 + 3, cap.y + cap.height / 2 - 4);
    await page.mouse.down();
    await nextFrame(page);
    assert.deepEqual(await gestureLog(page, OUT2), [], 'the press alone writes nothing');
    await page.mouse.move(cap.x + cap.width / 2 + 3, cap.y + cap.height / 2 - 4 - t.height / 2, { steps: 3 });
    await page.mouse.up();
    await nextFrame(page);
    const log = await gestureLog(page, OUT2);
    assert.equal(names(log)[0], 'BPCFUI');
    assert.equal(names(log).at(-1), 'EPCFUI');
    const start = snap(1 - (cap.y + cap.height / 2 - t.y) / t.height, OUT2);
    assert.ok(Math.abs(values(log).at(-1) - snap(Math.min(1, start + 0.5), OUT2)) < 0.011, `${start} -> ${values(log).at(-1)}`);
    // The track far from the cap still takes the value to the pointer.
    await clearLog(page);
    await page.mouse.click(t.x + t.width / 2, t.y + t.height - 1);
    await nextFrame(page);
    assert.ok(values(await gestureLog(page, OUT2)).at(-1) < 0.05);
    await assertOnGrid(page);
    await context.close();
  });

  it('a slider removed while dragged ends its gesture', async () => {
    const { page, context } = await hostPage();
    const rail = page.locator(`[data-volume-slider="${OUT2}"] .kv-slider`);
    const b = await rail.boundingBox();
    await page.mouse.move(b.x + b.width / 2, b.y + b.height - 2);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 4 });
    assert.equal(names(await gestureLog(page, OUT2))[0], 'BPCFUI');
    await hostSends(page, 204, JSON.stringify({ ...JSON.parse(LIBRARY), performanceActive: true }));
    await page.waitForSelector(`[data-volume-slider="${OUT2}"]`, { state: 'detached' });
    assert.equal(names(await gestureLog(page, OUT2)).at(-1), 'EPCFUI');
    await page.mouse.up();
    await assertOnGrid(page);
    await context.close();
  });
});

describe('slider drawing', () => {
  it('the cap sits at the value and the fill runs from the bottom, or from the centre of a bipolar slider', async () => {
    const { page, context } = await hostPage();
    const track = (index) => page.locator(`[data-volume-slider="${index}"] [data-slider-track]`);
    // Whether the rail's centre line is filled at a share of the track from its bottom.
    const filledAt = async (index, shares) => {
      const b = await track(index).boundingBox();
      const x = b.x + b.width / 2;
      const probe = await pixels(page, shares.map((s) => [x, b.y + (1 - s) * b.height]));
      // The empty rail is a dark grey; the fill is the strip's bright ink.
      return probe.map(([r, g, bl]) => Math.max(r, g, bl) > 120);
    };
    for (const [index, v, filled, empty] of [
      [OUT2, 1, [0.1, 0.4, 0.7], []],
      [OUT2, 0, [], [0.3, 0.6, 0.9]],
      [TRANSPOSE, 0, [0.3, 0.45], [0.55, 0.8]],
      [TRANSPOSE, 1, [0.55, 0.7], [0.2, 0.45]],
    ]) {
      await page.evaluate(([i, value]) => window.SPVFD(i, value), [index, v]);
      await nextFrame(page);
      await nextFrame(page);
      const shares = [...filled, ...empty];
      assert.deepEqual(await filledAt(index, shares), shares.map((_, k) => k < filled.length), `${index} at ${v}`);
    }
    for (const v of [0.25, 0.75]) {
      await page.evaluate(([i, value]) => window.SPVFD(i, value), [OUT2, v]);
      // Until the page has handled the value, a frame can pass with the cap at its old place.
      await hostHandled(page);
      const b = await track(OUT2).boundingBox();
      const cap = await page.locator(`[data-volume-slider="${OUT2}"] [data-slider-cap]`).boundingBox();
      const want = b.y + (1 - snap(v, OUT2)) * b.height;
      assert.ok(Math.abs(cap.y + cap.height / 2 - want) < 1, `cap centre ${cap.y + cap.height / 2}, value at ${want}`);
      const text = await page.locator(`[data-volume-slider="${OUT2}"] [data-value-text]`).innerText();
      assert.equal(text, String(Math.round(v * 99)));
      assert.equal(await page.locator(`[data-volume-slider="${OUT2}"] input`).getAttribute('aria-valuetext'), text);
    }
    await context.close();
  });
});

describe('slider reset, scale and entry placement', () => {
  it('a Ctrl press is taken from the slider: released in place it resets alone, moved away it does nothing', async () => {
    const { page, context } = await hostPage();
    await page.evaluate((i) => window.SPVFD(i, 10 / 99), OUT2);
    const rail = page.locator(`[data-volume-slider="${OUT2}"] .kv-slider`);
    const b = await rail.boundingBox();
    const [x, y] = [b.x + b.width / 2, b.y + b.height * 0.25];
    const ctrlPress = async (dy) => {
      await clearLog(page);
      await page.keyboard.down('Control');
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x, y + dy, { steps: 2 });
      await page.mouse.up();
      await page.keyboard.up('Control');
      await nextFrame(page);
      return gestureLog(page, OUT2);
    };
    const def = SCHEMA.get(OUT2);
    let log = await ctrlPress(2);
    assert.deepEqual(names(log), ['SPVFUI'], 'no gesture and no value from the press position');
    assert.equal(log[0].value, (def.default - def.min) / (def.max - def.min));
    await page.evaluate((i) => window.SPVFD(i, 10 / 99), OUT2);
    log = await ctrlPress(10);
    assert.deepEqual(log, []);
    await context.close();
  });

  it('Master Volume: labels on the left at (12 - dB) / 42 of the track, and its entry flips above near the bottom', async () => {
    const { page, context } = await hostPage({ viewport: { width: 1020, height: 620 } });
    // The smallest window scrolls: the bottom row is at the window's bottom once scrolled there.
    await page.locator('[data-synth-frame]').evaluate((f) => f.scrollTo(0, f.scrollHeight));
    const slider = page.locator('[data-volume-slider="104"]');
    const rail = await slider.locator('.kv-slider').boundingBox();
    const labels = await slider.locator('[data-slider-track] > [data-slider-marks] > div:not(:empty)').evaluateAll((els) =>
      els.map((e) => {
        const r = e.getBoundingClientRect();
        return { text: e.textContent, y: r.top + r.height / 2, right: r.right };
      }),
    );
    assert.deepEqual(labels.map((l) => l.text), ['+12', '0', '-8', '-16', '-24']);
    for (const l of labels) {
      const db = Number(l.text);
      assert.ok(Math.abs(l.y - (rail.y + ((12 - db) / 42) * rail.height)) < 1, `${l.text} at ${l.y}`);
      assert.ok(l.right <= rail.x, `${l.text} left of the rail`);
    }
    assert.equal(await slider.locator('[data-value-text]').innerText(), '14.0 dB', 'the unit on the readout line');

    // The bottom row keeps room below the slider at every window size; moved down without a new
    // layout (a transform), the slider sits where an entry below it would leave the window.
    await page.evaluate(() => {
      document.querySelector('[data-master-volume]').style.transform = 'translateY(52px)';
    });
    await slider.locator('[data-value-text]').click();
    const entry = page.locator('[data-value-entry]');
    await entry.waitFor();
    const e = await entry.boundingBox();
    const track = await slider.locator('.kv-slider').boundingBox();
    const { width, height } = page.viewportSize();
    assert.ok(track.y + track.height + 6 + e.height > height - 8, 'no room below the slider');
    assert.ok(e.y + e.height <= track.y + 1, `flipped above: entry ${e.y}+${e.height}, track ${track.y}`);
    assert.ok(e.x >= 8 - 0.5 && e.x + e.width <= width - 8 + 0.5 && e.y >= 8 - 0.5 && e.y + e.height <= height - 8 + 0.5, 'keeps 8 px from the edges');
    await context.close();
  });
});

describe('typed value entry', () => {
  it('writes typed values on the grid, marks bad text and closes on Escape or outside clicks', async () => {
    const { page, context } = await hostPage();
    const entry = page.locator('[data-value-entry]');
    // Wait for the popover itself, then one timer turn: its outside-click
    // watch arms on a zero-delay timer after it shows, so that the opening
    // click cannot close it.
    const open = async () => {
      await page.locator(`[data-volume-slider="${TRANSPOSE}"] [data-value-text]`).click();
      await entry.waitFor();
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    };
    const closed = () => entry.waitFor({ state: 'detached', timeout: 5000 });
    const field = page.locator('[data-value-entry] input');
    for (const [text, real] of [['+12', 36], ['30', 48]]) {
      await open();
      await field.fill(text);
      await field.press('Enter');
      await closed();
      const log = await gestureLog(page, TRANSPOSE);
      assert.deepEqual(names(log).slice(-3), ['BPCFUI', 'SPVFUI', 'EPCFUI']);
      assert.equal(log.at(-2).value, real / 48, text);
    }
    await open();
    assert.equal(await page.locator('[data-range-caption]').innerText(), '-24..+24');
    await field.fill('abc');
    await page.getByRole('button', { name: 'SET', exact: true }).click();
    assert.equal(await entry.count(), 1);
    const border = () => field.evaluate((el) => getComputedStyle(el).borderTopColor);
    assert.equal(await border(), 'rgb(229, 57, 53)');
    await field.press('Backspace');
    assert.notEqual(await border(), 'rgb(229, 57, 53)');
    await field.press('Escape');
    await closed();
    await open();
    await page.mouse.click(5, 5);
    await closed();
    // Typing in the field never reaches the host.
    const keydowns = (await posted(page)).filter((m) => m.msg === 'SAMFUI' && m.msgTag === 212 && Buffer.from(m.data, 'base64').toString().includes('"keydown"'));
    assert.deepEqual(keydowns, []);
    await context.close();
  });
});

describe('toggle columns', () => {
  const column = (page, index) => page.locator(`[data-toggle-column="${index}"] button`);
  it('flip, switch, link, step by wheel and reset to the default', async () => {
    const { page, context } = await hostPage();
    assert.deepEqual(await column(page, 6).allInnerTexts(), ['+3', '+2', '+1', '0', '-1', '-2', '-3']);
    const cases = [
      // [what, action, index to check, expected log of that index, expected values of it]
      ['two-choice flips', () => column(page, 0).filter({ hasText: 'On' }).click(), 0, ['BPCFUI', 'SPVFUI', 'EPCFUI'], [0]],
      ['detune top is +3', () => column(page, 6).first().click(), 6, ['BPCFUI', 'SPVFUI', 'EPCFUI'], [1]],
      ['switch on by notch up', async () => { await page.hover('[data-toggle-column="79"] button'); await page.mouse.wheel(0, -100); }, 79, ['BPCFUI', 'SPVFUI', 'EPCFUI'], [1]],
      ['switch off by notch down', () => page.mouse.wheel(0, 100), 79, ['BPCFUI', 'SPVFUI', 'EPCFUI'], [0]],
      ['linked inverse: Sustain', async () => { await page.locator('[data-hardware-opener]').click(); await column(page, 98).filter({ hasText: 'Sustain' }).click(); await page.keyboard.press('Escape'); }, 97, ['BPCFUI', 'SPVFUI', 'EPCFUI'], [0]],
      ['detune notch down is one gesture', async () => { await page.hover('[data-toggle-column="6"] button >> nth=3'); await page.mouse.wheel(0, 100); }, 6, ['BPCFUI', 'SPVFUI', 'EPCFUI'], [5 / 6]],
      ['reset by Ctrl-click', async () => { await page.keyboard.down('Control'); await column(page, 6).last().click(); await page.keyboard.up('Control'); }, 6, ['BPCFUI', 'SPVFUI', 'EPCFUI'], [3 / 6]],
    ];
    for (const [what, act, index, expectLog, expectValues] of cases) {
      await clearLog(page);
      await act();
      await nextFrame(page);
      const log = await gestureLog(page, index);
      assert.deepEqual(names(log), expectLog, what);
      assert.deepEqual(values(log), expectValues, what);
      if (index === 97) {
        const all = await gestureLog(page);
        assert.deepEqual(all.map((m) => `${m.msg} ${m.paramIdx}`), ['BPCFUI 98', 'SPVFUI 98', 'EPCFUI 98', 'BPCFUI 97', 'SPVFUI 97', 'EPCFUI 97'], 'both in one step, each its own gesture');
        assert.deepEqual(values(await gestureLog(page, 98)), [1]);
      }
    }
    await context.close();
  });
});

describe('keyboard', () => {
  async function tabToKnob(page) {
    // Keyboard focus on the control before it, then Tab past the knob's hint caption.
    await page.locator('[data-volume-slider="8"] input').focus();
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.hasAttribute('data-hint')), true);
    await page.keyboard.press('Tab');
    assert.equal(await knob(page, AR1).evaluate((el) => el === document.activeElement && el.matches(':focus-visible')), true);
  }
  const forwarded = async (page, key) =>
    (await posted(page)).filter((m) => m.msg === 'SAMFUI' && m.msgTag === 212).map((m) => JSON.parse(Buffer.from(m.data, 'base64').toString())).filter((k) => k.key === key);

  it('two arrow presses on a slider within one frame are two steps, each written at once', async () => {
    const { page, context } = await hostPage({ clock: true });
    await page.evaluate((i) => window.SPVFD(i, 50 / 99), OUT2);
    await page.locator(`[data-volume-slider="${OUT2}"] input`).focus();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.deepEqual(values(await gestureLog(page, OUT2)).map((v) => Math.round(v * 99)), [51, 52]);
    await context.close();
  });

  it('with a host: Tab reaches a knob, arrows step it, Enter opens the entry, Escape leaves', async () => {
    const { page, context } = await hostPage();
    await page.evaluate((i) => window.SPVFD(i, 10 / 31), AR1);
    await tabToKnob(page);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowRight');
    assert.deepEqual(values(await gestureLog(page, AR1)).map((v) => Math.round(v * 31)), [11, 10, 11]);
    assert.deepEqual(await forwarded(page, 'ArrowUp'), []);
    assert.deepEqual(await forwarded(page, 'Tab'), []);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
    await page.keyboard.press('ArrowUp');
    assert.equal((await forwarded(page, 'ArrowUp')).length, 2, 'keydown and keyup go to the host');

    await tabToKnob(page);
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-value-entry]');
    await page.keyboard.press('Escape');
    // The entry gives the focus back to its knob; Escape there gives the keys back to the host.
    assert.equal(await knob(page, AR1).evaluate((el) => el === document.activeElement), true);
    await page.keyboard.press('Escape');

    // A pointer press gives no keyboard focus: the arrow goes to the host.
    await clearLog(page);
    const c = await centre(knob(page, AR1));
    await page.mouse.click(c.x, c.y);
    await page.keyboard.press('ArrowDown');
    assert.equal((await forwarded(page, 'ArrowDown')).length, 2);
    assert.deepEqual(values(await gestureLog(page, AR1)), []);
    await context.close();
  });

  it('a value changed under an open entry starts its text again, selected before the next key', async () => {
    const { page, context } = await hostPage();
    await page.locator(`[data-knob="${AR1}"] [role="slider"]`).focus();
    await page.keyboard.press('Enter');
    const field = page.locator('[data-value-entry] input');
    await field.waitFor();
    await page.keyboard.press('5');
    // Looked at as the new text lands, before any key could come between.
    const span = SCHEMA.get(AR1).max - SCHEMA.get(AR1).min;
    const seen = await page.evaluate(
      ([id, v]) =>
        new Promise((resolve) => {
          const input = document.querySelector('[data-value-entry] input');
          new MutationObserver(() => resolve({ text: input.value, from: input.selectionStart, to: input.selectionEnd })).observe(input, { attributes: true });
          window.SPVFD(id, v);
        }),
      [AR1, 20 / span],
    );
    assert.deepEqual(seen, { text: '20', from: 0, to: 2 });
    await page.keyboard.type('12');
    await page.keyboard.press('Enter');
    await field.waitFor({ state: 'detached' });
    assert.equal(values(await gestureLog(page, AR1)).at(-1), 12 / span);
    await context.close();
  });

  it('with a host: Enter on a slider opens its entry, the typed value is written and the focus comes back', async () => {
    const { page, context } = await hostPage();
    const input = page.locator(`[data-volume-slider="${OUT2}"] input`);
    await page.locator('[data-volume-slider="8"] input').focus();
    await input.focus();
    await clearLog(page);
    await page.keyboard.press('Enter');
    const field = page.locator('[data-value-entry] input');
    await field.waitFor(SHORT);
    await field.fill('40');
    await field.press('Enter');
    await field.waitFor({ state: 'detached', ...SHORT });
    assert.deepEqual(values(await gestureLog(page, OUT2)).map((v) => Math.round(v * 99)), [40]);
    assert.equal(await input.evaluate((el) => el === document.activeElement), true);
    await page.keyboard.press('ArrowUp');
    assert.deepEqual(await forwarded(page, 'Enter'), []);
    assert.deepEqual(await forwarded(page, 'ArrowUp'), [], 'the slider keeps its keys after the entry');
    await context.close();
  });

  it('knobs are named by their parameters or captions; the language and manual buttons keep Enter and Space and show a focus ring', async () => {
    const { page, context } = await hostPage();
    await page.evaluate(() => window.SPVFD(107, 3 / 15)); // slot 1: Digital Chorus
    await hostHandled(page);
    for (const [name, count] of [['OP1 AR', 1], ['OP4 RR', 1], ['AR', 0], ['PATCH VOLUME', 1], ['Voices', 1]]) {
      assert.equal(await page.getByRole('slider', { name, exact: true }).count(), count, name);
    }
    const jp = page.getByRole('button', { name: 'Jp', exact: true });
    // The manual button's name follows the language.
    const manual = page.locator('[data-language-switch] button').nth(2);
    await page.getByRole('button', { name: 'Eng', exact: true }).focus();
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.notEqual(await jp.evaluate((e) => getComputedStyle(e).outlineStyle), 'none', 'Jp shows its focus');
    await clearLog(page);
    await page.keyboard.press('Enter');
    assert.equal(await jp.getAttribute('aria-pressed'), 'true');
    await page.keyboard.press('Tab');
    assert.notEqual(await manual.evaluate((e) => getComputedStyle(e).outlineStyle), 'none', 'the manual button shows its focus');
    await page.keyboard.press(' ');
    await page.getByRole('menu').waitFor(SHORT);
    assert.deepEqual([...(await forwarded(page, 'Enter')), ...(await forwarded(page, ' '))], []);
    await context.close();
  });

  it('in a plain browser the same keys work', async () => {
    const { page, context } = await openPage(env.browser);
    await hostSends(page, -1, SCHEMA_TEXT);
    await page.evaluate((i) => window.SPVFD(i, 10 / 31), AR1);
    // The page draws host values on its next frame: step from the value shown, not the default.
    await page.waitForFunction((i) => Number(document.querySelector(`[data-knob="${i}"] [role="slider"]`)?.getAttribute('aria-valuenow')) === Number((10 / 31).toFixed(4)), AR1);
    await tabToKnob(page);
    await page.keyboard.press('ArrowUp');
    assert.equal(Number(await knob(page, AR1).getAttribute('aria-valuenow')), Number((11 / 31).toFixed(4)));
    await page.keyboard.press('End');
    assert.equal(await knob(page, AR1).getAttribute('aria-valuenow'), '1');
    await context.close();
  });
});

describe('hints', () => {
  it('a control caption opens its hint in the current language', async () => {
    const { page, context } = await hostPage();
    for (const [lang, text] of [['en', 'AR — Attack Rate'], ['ja', 'AR — アタックレート']]) {
      await hostSends(page, 205, JSON.stringify({ lang }));
      await page.locator(`[data-knob="${AR1}"] [data-hint]`).click();
      await page.getByText(text).waitFor();
      await page.keyboard.press('Escape');
      await page.getByText(text).waitFor({ state: 'detached' });
    }
    await context.close();
  });
});

export { RESULTS_DIR, path };

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { hostHandled, hostSends, it, launch, openPage, pixels, posted, RESULTS_DIR, taggedTexts } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const CLIPBOARD_WRITE = 215;
const CLIPBOARD_READ = 216;
const CLIPBOARD_RESULT = 217;
const TYPE = (s) => 107 + 9 * s;
const P = (s, k) => 108 + 9 * s + k;
const BYPASS = (s) => 153 + s;
const LOCK = 152;
const [DELAY, EQ, COMPRESSOR, REVERB] = [4, 7, 8, 10];

const clearLog = (page) => page.evaluate(() => (window.__posted.length = 0));
/** The gesture log as "B i", "S i v", "E i" lines. */
const log = async (page) =>
  (await posted(page))
    .filter((m) => ['BPCFUI', 'SPVFUI', 'EPCFUI'].includes(m.msg))
    .map((m) => (m.msg === 'SPVFUI' ? `S ${m.paramIdx} ${+m.value.toFixed(4)}` : `${m.msg[0]} ${m.paramIdx}`));
/** One whole gesture per write, as the chain writes everything. */
const gestures = (writes) => writes.flatMap(([i, v]) => [`B ${i}`, `S ${i} ${+v.toFixed(4)}`, `E ${i}`]);
/** Host values, shown: the panel hears of them at the next frame, as every control does. */
const set = async (page, pairs) => {
  await page.evaluate((p) => p.forEach(([i, v]) => window.SPVFD(i, v)), pairs);
  await hostHandled(page);
};
const tile = (page, s) => page.locator(`[data-effect-tile="${s}"]`);
const panelKnobs = (page) => page.locator('[data-effect-slot-panel] [data-effect-knob]');
const knobSlider = (page, k) => page.locator(`[data-effect-slot-panel] [data-effect-knob="${k}"] [role="slider"]`);
const nextFrames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));

async function centre(locator) {
  const b = await locator.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

async function hostPage(opts = {}) {
  const env2 = await openPage(env.browser, { host: 'initial', ...opts });
  if (opts.clock) await env2.page.clock.runFor(100);
  await env2.page.waitForSelector('[data-effect-tile="4"]');
  await env2.page.waitForSelector('[data-patch-volume] [role="slider"]:not([aria-disabled])');
  await clearLog(env2.page);
  return env2;
}

async function chooseFromMenu(page, slot, name) {
  await tile(page, slot).locator('[data-chevron]').click();
  await page.locator('[data-effect-type-menu] [role="menuitem"]', { hasText: new RegExp(`^${name}$`) }).click();
  await page.locator('[data-effect-type-menu]').waitFor({ state: 'detached' });
}

describe('effect types', () => {
  it('an unused type reads Off; choosing a type writes the type and its defaults, nothing else', async () => {
    const { page, context } = await hostPage();
    await set(page, [[TYPE(0), 14 / 15]]);
    assert.equal(await tile(page, 0).locator('[data-tile-name]').innerText(), 'Off');
    assert.equal(await panelKnobs(page).count(), 0);
    const empty = page.locator('[data-empty-slot]');
    assert.equal(await empty.innerText(), '— slot 1: Off —');
    assert.equal(await empty.evaluate((e) => getComputedStyle(e).fontStyle), 'italic');

    await chooseFromMenu(page, 0, 'Reverb');
    const reverbDefaults = [0.5, 0.175, 0.6266, 0.35, 0.5, 0.5, 0.5, 0.15];
    assert.deepEqual(await log(page), gestures([[TYPE(0), 10 / 15], ...reverbDefaults.map((v, k) => [P(0, k), Math.round(v * 1000) / 1000])]));
    assert.equal(await panelKnobs(page).count(), 8);

    await clearLog(page);
    await chooseFromMenu(page, 2, 'Studio Chorus');
    assert.deepEqual(await log(page), gestures([[TYPE(2), 2 / 15], [P(2, 0), 0.333], [P(2, 1), 0.5]]));
    assert.equal(await tile(page, 2).getAttribute('data-selected'), '', 'the chosen slot is selected');
    await context.close();
  });

  it('EQ low gain shows its dB; Ctrl-click resets to 0 dB', async () => {
    const { page, context } = await hostPage();
    await set(page, [[TYPE(0), EQ / 15]]);
    const gain = knobSlider(page, 0);
    for (const [v, text] of [[0, '-36.0 dB'], [0.5, '0.0 dB'], [1, '12.0 dB']]) {
      await set(page, [[P(0, 0), v]]);
      assert.equal(await gain.getAttribute('aria-valuetext'), text);
    }
    const c = await centre(gain);
    await page.keyboard.down('Control');
    await page.mouse.click(c.x, c.y);
    await page.keyboard.up('Control');
    assert.deepEqual(await log(page), [`B ${P(0, 0)}`, `E ${P(0, 0)}`, `S ${P(0, 0)} 0.5`]);
    await context.close();
  });

  it('Delay: seven knobs in Sync, the free time in Free, "2k" typed into Tone is 2000 Hz', async () => {
    const { page, context } = await hostPage();
    await set(page, [[TYPE(0), DELAY / 15], [P(0, 0), 0], [P(0, 2), 0.7707]]);
    const shown = async () => (await panelKnobs(page).evaluateAll((els) => els.map((e) => e.dataset.effectKnob))).join(',');
    assert.equal(await shown(), '0,1,3,4,5,6,7');
    // Drag the Mode knob up to "Free".
    const c = await centre(knobSlider(page, 0));
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x, c.y - 150, { steps: 5 });
    await page.mouse.up();
    assert.equal(await shown(), '0,2,3,4,5,6,7');
    assert.equal(await knobSlider(page, 2).getAttribute('aria-valuetext'), '350 ms');

    await clearLog(page);
    await knobSlider(page, 5).focus();
    await page.keyboard.press('Enter');
    const field = page.locator('[data-value-entry] input');
    await field.waitFor();
    await field.fill('2k');
    await field.press('Enter');
    const expected = Math.round((Math.log(2000 / 500) / Math.log(18000 / 500)) * 1000) / 1000;
    assert.deepEqual(await log(page), gestures([[P(0, 5), expected]]));
    assert.equal(await knobSlider(page, 5).getAttribute('aria-valuetext'), '2001 Hz', 'the 0.001 grid lands within a hertz');
    await context.close();
  });
});

describe('reordering', () => {
  /** Five slots of distinct contents; slot s holds type s + 1, values s/10 + k/100, bypass on slot 2. */
  const CONTENTS = Array.from({ length: 5 }, (_, s) => [(s + 1) / 15, ...Array.from({ length: 8 }, (_, k) => s / 10 + k / 100), s === 2 ? 1 : 0]);
  const slotIndices = (s) => [TYPE(s), ...Array.from({ length: 8 }, (_, k) => P(s, k)), BYPASS(s)];
  const fill = (page) => set(page, CONTENTS.flatMap((values, s) => slotIndices(s).map((i, n) => [i, values[n]])));

  async function dragTile(page, from, to, dx = null, dy = 30) {
    const a = await centre(tile(page, from).locator('[data-tile-name]'));
    const b = await centre(tile(page, to).locator('[data-tile-name]'));
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(a.x + (dx ?? b.x - a.x), a.y + dy, { steps: 12 });
    await page.mouse.up();
    await nextFrames(page);
  }

  it('dropping tile 1 on tile 4 rewrites slots 0..3 whole with the rotated contents; the selection follows', async () => {
    const { page, context } = await hostPage();
    await fill(page);
    await tile(page, 0).locator('[data-tile-name]').click();
    await clearLog(page);
    await dragTile(page, 0, 3);
    const rotated = [1, 2, 3, 0];
    const expected = gestures(rotated.flatMap((source, slot) => slotIndices(slot).map((i, n) => [i, CONTENTS[source][n]])));
    assert.equal(expected.length, 120, '40 gestures');
    assert.deepEqual(await log(page), expected);
    assert.equal(await tile(page, 3).getAttribute('data-selected'), '', 'the selection moved with its effect');
    assert.equal(await tile(page, 3).locator('[data-tile-name]').innerText(), 'Synth Chorus');

    await clearLog(page);
    await dragTile(page, 1, 1, 12);
    assert.deepEqual(await log(page), [], 'a tile dropped on itself writes nothing');
    await context.close();
  });

  it('a 4 px move is a click that selects', async () => {
    const { page, context } = await hostPage();
    await dragTile(page, 2, 2, 4, 0);
    assert.equal(await tile(page, 2).getAttribute('data-selected'), '');
    assert.deepEqual(await log(page), []);
    await context.close();
  });
});

describe('bypass and tile colours', () => {
  it('the dot toggles bypass as one gesture and selects; filled or hollow dot, opacity and selected background', async () => {
    const { page, context } = await hostPage();
    await set(page, [[TYPE(1), 1 / 15], [BYPASS(1), 0]]);
    const dot = tile(page, 1).locator('[data-bypass-dot]');
    const dotCentre = async () => {
      const c = await centre(dot.locator('[data-dot]'));
      return (await pixels(page, [[c.x, c.y]]))[0];
    };
    const activeFill = await dotCentre();
    await dot.click();
    assert.deepEqual(await log(page), gestures([[BYPASS(1), 1]]));
    assert.equal(await tile(page, 1).getAttribute('data-selected'), '');
    const hollow = await dotCentre();
    // Filled with the light ink on the dark selected tile before; hollow shows the dark tile through.
    assert.ok(activeFill.every((x) => x < 60), `unselected active dot is filled dark: ${activeFill}`);
    assert.ok(hollow[0] > 30 && hollow[0] < 70, `hollow dot shows the tile: ${hollow}`);
    const opacity = (s) => tile(page, s).evaluate((e) => getComputedStyle(e).opacity);
    assert.equal(await opacity(1), '0.9');
    assert.equal(await tile(page, 1).evaluate((e) => getComputedStyle(e).backgroundColor), 'rgb(44, 58, 69)');
    await tile(page, 0).locator('[data-tile-name]').click();
    assert.equal(await opacity(1), '0.8');
    assert.equal(await opacity(0), '1');
    await context.close();
  });
});

describe('effect lock', () => {
  it('toggles parameter 152 and names its state in the current language', async () => {
    const { page, context } = await hostPage();
    const lock = page.locator('[data-effect-lock]');
    await lock.click();
    assert.deepEqual(await log(page), gestures([[LOCK, 1]]));
    for (const [lang, text] of [['en', 'Chain locked: patch load preserves effects'], ['ja', 'チェーンをロック中：パッチを読み込んでもエフェクトを保持します']]) {
      await hostSends(page, 205, JSON.stringify({ lang }));
      await page.mouse.move(0, 0);
      await lock.hover();
      await page.getByRole('tooltip').getByText(text).waitFor();
    }
    await set(page, [[LOCK, 0]]);
    await page.mouse.move(0, 0);
    await lock.hover();
    await page.getByRole('tooltip').getByText('チェーンをロックして、パッチを読み込んでもエフェクトを保持します').waitFor();
    await context.close();
  });
});

describe('chain copy and paste', () => {
  const button = (page, which) => page.locator(`[data-chain-${which}]`);
  async function paste(page, text) {
    await clearLog(page);
    await button(page, 'paste').click();
    await page.waitForFunction((tag) => window.__posted.some((m) => m.msgTag === tag), CLIPBOARD_READ);
    await hostSends(page, CLIPBOARD_RESULT, text);
    await page.waitForFunction(() => document.querySelector('[data-chain-paste]').dataset.status !== 'rest');
  }

  it('copies the chain, pastes short and renamed documents, marks a damaged one and returns to rest', async () => {
    const { page, context } = await hostPage({ clock: true });
    await set(page, [[TYPE(0), REVERB / 15], [P(0, 7), 0.25], [BYPASS(0), 1]]);
    await button(page, 'copy').click();
    assert.equal(await button(page, 'copy').innerText(), 'Copied');
    const [doc] = await taggedTexts(page, CLIPBOARD_WRITE);
    const copied = JSON.parse(doc);
    assert.equal(copied.slots.length, 5);
    assert.deepEqual(copied.slots[0], { type: REVERB, bypass: true, params: [0, 0, 0, 0, 0, 0, 0, 0.25] });

    const three = { format: 'kelvorin-effect-chain', version: 1, slots: [0, 1, 2].map((s) => ({ type: s + 5, bypass: false, params: [0.5, 0, 0, 0, 0, 0, 0, 0] })) };
    await paste(page, JSON.stringify(three));
    assert.equal(await button(page, 'paste').innerText(), 'Pasted');
    const written = new Set((await log(page)).filter((l) => l.startsWith('S')).map((l) => Number(l.split(' ')[1])));
    const slotsOf = [...written].map((i) => (i >= 153 ? i - 153 : Math.floor((i - 107) / 9)));
    assert.deepEqual([...new Set(slotsOf)].sort(), [0, 1, 2]);
    assert.equal(written.size, 30);
    assert.equal(await tile(page, 1).locator('[data-tile-name]').innerText(), 'Flanger');

    await page.clock.runFor(1200);
    await paste(page, '{"format":"drovik-effect-chain","slots":[{"type":"x"}]}');
    assert.equal(await button(page, 'paste').innerText(), 'Paste');
    assert.equal(await button(page, 'paste').evaluate((e) => getComputedStyle(e).color), 'rgb(176, 74, 74)');
    assert.deepEqual(await log(page), [], 'a damaged document changes nothing');
    await page.clock.runFor(1000);
    assert.equal(await button(page, 'paste').getAttribute('data-status'), 'rejected');
    await page.clock.runFor(150);
    assert.equal(await button(page, 'paste').getAttribute('data-status'), 'rest');
    await context.close();
  });
});

describe('type menu and keyboard', () => {
  it('the menu opened near the bottom at 1020×620 ends 4 px above it', async () => {
    const { page, context } = await hostPage({ viewport: { width: 1020, height: 620 } });
    await tile(page, 4).locator('[data-chevron]').click();
    const menu = page.locator('[data-effect-type-menu]');
    await menu.waitFor();
    const b = await menu.boundingBox();
    assert.ok(Math.abs(b.y + b.height - (620 - 4)) < 1, `menu ${b.y}+${b.height}`);
    assert.equal(await menu.locator('[role="menuitem"]').count(), 13);
    await context.close();
  });

  it('Tab reaches tiles, chevrons, knobs, the lock and the buttons; Enter selects, Enter or Space opens the menu', async () => {
    const { page, context } = await hostPage();
    await set(page, [[TYPE(0), EQ / 15]]);
    await tile(page, 0).locator('[data-bypass-dot]').focus();
    const order = [];
    for (let i = 0; i < 32; i++) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => {
        const e = document.activeElement;
        const tileOf = e.closest('[data-effect-tile]')?.dataset.effectTile;
        for (const a of ['data-tile-name', 'data-chevron', 'data-bypass-dot', 'data-effect-lock', 'data-chain-copy', 'data-chain-paste']) if (e.hasAttribute(a)) return `${a.slice(5)}${tileOf ?? ''}`;
        if (e.closest('[data-effect-knob]')) return `${e.hasAttribute('data-hint') ? 'caption' : 'knob'}${e.closest('[data-effect-knob]').dataset.effectKnob}`;
        if (e.closest('[data-patch-volume]')) return 'patch-volume';
        return e.tagName;
      }));
    }
    const want = ['tile-name0', 'chevron0', 'bypass-dot1', 'tile-name1', 'chevron1', 'bypass-dot2', 'tile-name2', 'chevron2', 'bypass-dot3', 'tile-name3', 'chevron3', 'bypass-dot4', 'tile-name4', 'chevron4', ...[0, 1, 2, 3, 4, 5].flatMap((k) => [`caption${k}`, `knob${k}`]), 'chain-copy', 'chain-paste', 'effect-lock', 'patch-volume'];
    assert.deepEqual(order.slice(0, want.length), want);

    // Enter on a tile's name selects it; the keys stay in the page.
    await tile(page, 3).locator('[data-tile-name]').focus();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    assert.equal(await tile(page, 3).getAttribute('data-selected'), '');
    for (const key of ['Enter', 'Space']) {
      await page.keyboard.press('Tab');
      await page.keyboard.press(key);
      await page.locator('[data-effect-type-menu]').waitFor();
      await page.keyboard.press('Escape');
      await page.locator('[data-effect-type-menu]').waitFor({ state: 'detached' });
      await page.keyboard.press('Shift+Tab');
    }
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.locator('[data-effect-type-menu]').waitFor();
    await clearLog(page);
    // "Off" is marked and focused; two steps down is "Studio Chorus".
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.locator('[data-effect-type-menu]').waitFor({ state: 'detached' });
    assert.deepEqual((await log(page)).slice(0, 3), gestures([[TYPE(3), 2 / 15]]));
    const forwarded = (await posted(page)).filter((m) => m.msg === 'SAMFUI' && m.msgTag === 212);
    assert.deepEqual(forwarded, [], 'no key went to the host');
    await context.close();
  });
});

describe('layout', () => {
  // Window, uiScale of the size the page is laid out at, and the zoom it is drawn with.
  const SIZES = [
    [1020, 620, 0, 1],
    [1420, 900, 1.4, 1],
    [2000, 1200, 1.4, 4 / 3],
  ];
  for (const [w, h, ui, zoom] of SIZES) {
    for (const lang of ['en', 'ja']) {
      it(`${w}×${h} ${lang}: caption column, 8 : 1 split, bypass cell, knobs inside the panel for every type`, async () => {
        const { page, context, pageErrors } = await hostPage({ viewport: { width: w, height: h } });
        await hostSends(page, 205, JSON.stringify({ lang }));
        const box = (sel) => page.locator(sel).boundingBox();
        assert.ok(Math.abs((await box('[data-effect-caption]')).width - 18 * zoom) < 0.6);
        const main = await box('[data-effect-main]');
        const right = await box('[data-effect-right]');
        assert.ok(Math.abs(main.width / right.width - 8) < 0.05, `split ${main.width} : ${right.width}`);
        assert.ok(Math.abs((await box('[data-effect-tile="0"] [data-bypass-dot]')).width - (12 + 6 * ui) * zoom) < 0.6);
        const problems = [];
        for (let type = 0; type <= 12; type++) {
          await set(page, [[TYPE(0), type / 15]]);
          problems.push(...(await page.evaluate((t) => {
            const out = [];
            const panel = document.querySelector('[data-effect-slot-panel]').getBoundingClientRect();
            const knobs = [...document.querySelectorAll('[data-effect-slot-panel] [data-effect-knob]')].map((e) => e.getBoundingClientRect());
            knobs.forEach((b, i) => {
              if (b.left < panel.left - 0.5 || b.right > panel.right + 0.5 || b.bottom > panel.bottom + 0.5) out.push(`type ${t}: knob ${i} outside the panel`);
              if (i > 0 && b.left < knobs[i - 1].right - 0.5) out.push(`type ${t}: knobs ${i - 1} and ${i} overlap`);
            });
            // The dials stand in one line whatever their captions' lines ("Pre-\nDelay").
            const dials = [...document.querySelectorAll('[data-effect-slot-panel] [data-effect-knob] [role="slider"]')].map((e) => e.getBoundingClientRect().top);
            if (dials.length && Math.max(...dials) - Math.min(...dials) > 1) out.push(`type ${t}: dials at ${dials.map(Math.round)}`);
            for (const el of document.querySelectorAll('[data-effect-chain] [data-caption], [data-effect-chain] [data-value-text], [data-tile-name] > span')) {
              if (el.scrollWidth > el.clientWidth + 0.5 && !el.closest('[data-tile-name]')) out.push(`type ${t}: clipped ${el.textContent}`);
            }
            const chain = document.querySelector('[data-effect-chain]').getBoundingClientRect();
            const effectPanel = document.querySelector('[data-effect-panel]').getBoundingClientRect();
            if (chain.bottom > effectPanel.bottom + 0.5) out.push(`type ${t}: the chain overflows its panel`);
            return out;
          }, type)));
          if (type === REVERB) await page.screenshot({ path: path.join(RESULTS_DIR, `effect-chain-${w}x${h}-${lang}.png`) });
        }
        assert.deepEqual(problems, []);
        assert.deepEqual(pageErrors, []);
        await context.close();
      });
    }
  }
});

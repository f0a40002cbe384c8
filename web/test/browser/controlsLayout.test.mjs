import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { hostSends, it, launch, openPage, pixels, RESULTS_DIR } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const ACCENT = [79, 195, 247];
const near = (a, b, tol) => a.every((x, i) => Math.abs(x - b[i]) <= tol);

/** A point of a knob's ring at an angle clockwise from the top. */
async function ringPoint(page, selector, deg) {
  const b = await page.locator(`${selector} svg[data-knob-dial]`).boundingBox();
  const c = b.width / 2;
  const r = (b.width - 5) / 2 - 1;
  const a = (deg * Math.PI) / 180;
  return [b.x + c + r * Math.sin(a), b.y + c - r * Math.cos(a)];
}

describe('knob drawing', () => {
  it('arc end at 1, no arc at 0, centre mark coloured only when centred, disabled grey', async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial' });
    const ar = '[data-knob="9"]';
    await page.evaluate(() => window.SPVFD(9, 1));
    const [end] = await pixels(page, [await ringPoint(page, ar, 470)]);
    assert.ok(near(end, ACCENT, 40), `arc end ${end}`);
    await page.evaluate(() => window.SPVFD(9, 0));
    const [start] = await pixels(page, [await ringPoint(page, ar, 250)]);
    assert.ok(!near(start, ACCENT, 60), `no arc ${start}`);

    const pv = '[data-knob="106"]';
    const triangle = async () => {
      const b = await page.locator(`${pv} svg`).boundingBox();
      const size = b.width;
      const c = size / 2;
      const r = (size - 5) / 2 - 1;
      const h = Math.max(3, Math.round(size * 0.09));
      const tip = c - r + 2.5 + 3 + h;
      return (await pixels(page, [[b.x + c, b.y + tip - h * 0.6]]))[0];
    };
    await page.evaluate(() => window.SPVFD(106, 0.5));
    const centred = await triangle();
    assert.ok(centred[2] - centred[0] > 80, `centred mark ${centred}`);
    await page.evaluate(() => window.SPVFD(106, 0.75));
    const off = await triangle();
    assert.ok(Math.abs(off[2] - off[0]) < 40, `mark off centre ${off}`);
    await context.close();

    const plain = await openPage(env.browser);
    const svg = plain.page.locator(`${ar} svg`);
    await svg.waitFor();
    assert.equal(await svg.evaluate((el) => getComputedStyle(el).opacity), '0.35');
    assert.equal(await svg.locator('path').first().getAttribute('stroke'), '#777');
    await plain.context.close();
  });
});

describe('sizes and layout', () => {
  // Window, uiScale of the size the page is laid out at, and the zoom it is drawn with.
  const SIZES = [
    [1020, 620, 0, 1],
    [1420, 900, 1.4, 1],
    [2000, 1200, 1.4, 4 / 3],
  ];
  for (const [w, h, ui, zoom] of SIZES) {
    for (const lang of ['en', 'ja']) {
      it(`${w}×${h} ${lang}: control sizes, no overlaps, nothing clipped`, async () => {
        const { page, context, pageErrors } = await openPage(env.browser, { host: 'initial', viewport: { width: w, height: h } });
        await hostSends(page, 205, JSON.stringify({ lang }));
        await page.waitForSelector('[data-knob="9"] [role="slider"]:not([aria-disabled])');
        const knob = await page.locator('[data-knob="9"] svg').boundingBox();
        assert.ok(Math.abs(knob.width - Math.round(20 * (1 + 0.3 * ui)) * zoom) < 0.6, `knob ${knob.width}`);
        const thumb = await page.locator('[data-volume-slider="7"] [data-slider-cap]').boundingBox();
        assert.ok(Math.abs(thumb.height - (18 + 8 * ui) * zoom) < 0.6, `thumb ${thumb.height}`);
        // The sliders' tracks follow their area's measured height (a strip's or a voice panel's).
        const [opFill, voiceFill] = await page.evaluate(() => {
          const fill = (s, box) => s.querySelector('[data-slider-track]').getBoundingClientRect().height / s.closest(box).getBoundingClientRect().height;
          const least = (sel, box) => Math.min(...[...document.querySelectorAll(sel)].map((s) => fill(s, box)));
          return [least('[data-operator] [data-volume-slider]', '[data-operator]'), least('[data-voice-column] [data-volume-slider]', '[data-panel]')];
        });
        assert.ok(opFill > 0.3 && voiceFill > 0.15, `track share of its area: operators ${opFill}, voice ${voiceFill}`);

        const problems = await page.evaluate(() => {
          const out = [];
          for (const panel of document.querySelectorAll('[data-panel], [data-operator]')) {
            const pb = panel.getBoundingClientRect();
            const boxes = [...panel.querySelectorAll('[data-knob], [data-volume-slider], [data-toggle-column]')].map((el) => [el, el.getBoundingClientRect()]);
            for (const [el, b] of boxes) {
              if (b.left < pb.left - 0.5 || b.right > pb.right + 0.5) out.push(`outside its panel: ${el.outerHTML.slice(0, 60)}`);
            }
            for (let i = 0; i < boxes.length; i++) {
              for (let j = i + 1; j < boxes.length; j++) {
                const [a, b] = [boxes[i][1], boxes[j][1]];
                const overlap = Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
                if (overlap) out.push(`overlap: ${boxes[i][0].outerHTML.slice(0, 50)} / ${boxes[j][0].outerHTML.slice(0, 50)}`);
              }
            }
          }
          for (const el of document.querySelectorAll('[data-caption], [data-value-text]')) {
            if (el.scrollWidth > el.clientWidth + 0.5) out.push(`clipped: ${el.textContent}`);
          }
          // A value's box is fixed while the value changes, yet wide enough for the text it shows.
          for (const el of document.querySelectorAll('[data-value-text], [data-frequency-display]')) {
            const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
            const text = document.createRange();
            for (let node = walk.nextNode(), first = true; node; node = walk.nextNode(), first = false) {
              if (first) text.setStart(node, 0);
              text.setEnd(node, node.length);
            }
            const [t, b] = [text.getBoundingClientRect(), el.getBoundingClientRect()];
            // Glyphs reach a little past their line's box; a wrapped line lies a whole line lower.
            const outside = t.left < b.left - 0.5 || t.right > b.right + 0.5 || t.top < b.top - 4 || t.bottom > b.bottom + 4;
            if (outside) out.push(`spills out of its box: ${el.textContent}`);
          }
          return out;
        });
        await page.screenshot({ path: path.join(RESULTS_DIR, `controls-${w}x${h}-${lang}.png`) });
        assert.deepEqual(problems, []);
        assert.deepEqual(pageErrors, []);
        await context.close();
      });
    }
  }
});

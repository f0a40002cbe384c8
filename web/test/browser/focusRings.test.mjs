// Every control that Tab reaches shows that it has the focus: its pixels focused and unfocused
// differ clearly (by 3:1 contrast or more) over at least a thin ring around it.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { hostSends, installPngPixels, it, launch, openPage, perfPart as part, RESULTS_DIR } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const VIEWPORT = { width: 1420, height: 900 };
// Room around a control for a ring drawn outside it.
const MARGIN = 10;
// How far (CIE76) a pixel's colour must move to count as part of the ring.
const RING_DELTA = 25;

const library = (perf) => ({
  presetRoot: '/home/u/Documents/Kelvorin',
  voices: [
    { name: 'Deep Bass', path: 'Bass/Deep Bass.klv' },
    { name: 'Sub Bass', path: 'Bass/Sub Bass.klv' },
  ],
  performances: [{ name: 'Split', path: 'Perf/Split.klp' }],
  polyphony: 16,
  ...(perf
    ? {
        performanceActive: true,
        performanceName: 'Split',
        performancePath: 'Perf/Split.klp',
        performanceGeneration: '1',
        // Pans and volumes at both ends and between: a ring must show wherever the thumb is.
        performanceParts: [-100, -40, 0, 30, 100, 60, -70, 10].map((pan, i) => part({ pan, volume: [99, 0, 50, 75, 20, 99, 88, 5][i], maxNotes: i < 6 ? 2 : 0 })),
        performanceCommon: { assignMode: 0, effectSelect: 1, effectData: [10, 24, 3, 99], microTuneTable: 2, microTuneKey: 0, programTable: [] },
        performanceMultiTimbral: true,
      }
    : { performanceActive: false }),
});

// In the page: the screenshot of the unfocused page, kept as pixels.
async function keepUnfocused([png]) {
  window.__unfocused = await window.pngPixels(png);
}

// In the page: how many pixels of the clip differ clearly in colour from the unfocused page.
async function clearlyChanged([png, clip, RING_DELTA]) {
  const shot = await window.pngPixels(png);
  const c = { width: shot.width, height: shot.height };
  const focused = shot.data;
  const base = window.__unfocused;
  // CIE L*a*b* of an sRGB pixel, and the distance of two (CIE76): about 2 is just noticed,
  // a ring the eye finds at once differs by far more.
  const lin = (v) => {
    const s = v / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  const lab = (d, i) => {
    const [r, g, b] = [lin(d[i]), lin(d[i + 1]), lin(d[i + 2])];
    const f = (t) => (t > 216 / 24389 ? Math.cbrt(t) : (24389 / 27 * t + 16) / 116);
    const fx = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
    const fy = f(0.2126 * r + 0.7152 * g + 0.0722 * b);
    const fz = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
    return [116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)];
  };
  let n = 0;
  for (let y = 0; y < c.height; y++) {
    for (let x = 0; x < c.width; x++) {
      const p = lab(focused, (y * c.width + x) * 4);
      const q = lab(base.data, ((clip.y + y) * base.width + clip.x + x) * 4);
      if (Math.hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) >= RING_DELTA) n++;
    }
  }
  return n;
}

const settled = (page) => page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity));

async function ringsOf(page) {
  // Tooltips that keyboard focus opens are no ring: hidden, as is the text caret.
  await page.addStyleTag({ content: '.MuiTooltip-popper, [role="tooltip"] { visibility: hidden !important; } * { caret-color: transparent !important; }' });
  await page.mouse.move(0, 0);
  await page.evaluate(() => {
    const start = document.createElement('div');
    start.tabIndex = -1;
    document.body.prepend(start);
    start.focus();
  });
  await settled(page);
  await installPngPixels(page);
  await page.evaluate(keepUnfocused, [(await page.screenshot()).toString('base64')]);
  const results = [];
  for (let i = 0; i < 600; i++) {
    await page.keyboard.press('Tab');
    const d = await page.evaluate(() => {
      const a = document.activeElement;
      if (!a || a === document.body || a.__ringSeen) return null;
      a.__ringSeen = true;
      // A slider's input is unseen: its slider is what shows.
      const shown = a.matches('.kv-slider-input') ? a.closest('.kv-slider') : a;
      const r = shown.getBoundingClientRect();
      const labelledBy = a.getAttribute('aria-labelledby');
      const name = a.getAttribute('aria-label') ?? (labelledBy ? document.getElementById(labelledBy)?.textContent : a.textContent);
      return { name: (name ?? '').replace(/\s+/g, ' ').trim().slice(0, 60), x: r.x, y: r.y, w: r.width, h: r.height };
    });
    if (!d) break;
    if (d.w === 0 || d.h === 0) continue;
    await settled(page);
    const x = Math.max(0, Math.floor(d.x - MARGIN));
    const y = Math.max(0, Math.floor(d.y - MARGIN));
    const clip = { x, y, width: Math.min(VIEWPORT.width, Math.ceil(d.x + d.w + MARGIN)) - x, height: Math.min(VIEWPORT.height, Math.ceil(d.y + d.h + MARGIN)) - y };
    const png = (await page.screenshot({ clip })).toString('base64');
    const changed = await page.evaluate(clearlyChanged, [png, clip, RING_DELTA]);
    // A ring of one pixel around the control, or around a slider's thumb (16 px) when larger.
    const ring = Math.min(2 * (Math.round(d.w) + Math.round(d.h)), 4 * 16);
    results.push({ ...d, changed, ring });
  }
  return results;
}

describe('focus rings', () => {
  for (const view of ['Single', 'Performance']) {
    it(`${view}: every control Tab reaches changes clearly when focused`, async () => {
      const { page, context, pageErrors } = await openPage(env.browser, { host: 'initial', viewport: VIEWPORT });
      await hostSends(page, 204, JSON.stringify(library(view === 'Performance')));
      if (view === 'Single') {
        await page.waitForSelector('[data-knob="9"]');
        await page.evaluate(() => window.SPVFD(107, 4 / 15));
        await page.locator('[data-effect-tile="0"] [data-tile-name]').click();
      } else {
        await page.waitForSelector('[data-part-row="1"]');
        await page.getByRole('button', { name: 'Toggle hardware parameters' }).click();
      }
      const results = await ringsOf(page);
      assert.ok(results.length > (view === 'Single' ? 200 : 140), `${results.length} controls`);
      const faint = results.filter((r) => r.changed < r.ring).map((r) => `${r.name} (${r.changed} of ${r.ring})`);
      if (faint.length) await page.screenshot({ path: path.join(RESULTS_DIR, `focus-rings-${view}.png`) });
      assert.deepEqual(faint, [], 'controls whose focus hardly shows');
      assert.deepEqual(pageErrors, []);
      await context.close();
    });
  }
});

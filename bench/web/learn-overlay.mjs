// MIDI learn overlay cost: with every view of the page mounted (all five effect slots filled,
// the hardware parameters open) and learning on, the window is resized 40 times; each time the
// benchmark measures from the overlay's measurement of its container (the start of a box
// recomputation) to the moment the moved boxes are in the page. Reports the median and the
// worst; the target is a median under 16 ms. Run by hand after "npm run build" in web/:
// node bench/web/learn-overlay.mjs
import { hostSends, launch, openPage } from '../../web/test/browser/harness.mjs';

const LEARN_STATE = 219;
const TYPE = (s) => 107 + 9 * s;
// Types with the most knobs: Delay, Phaser, Flanger, Reverb, Pitch Chorus.
const TYPES = [4, 5, 6, 10, 11];
const SIZES = [[1020, 620], [1300, 820], [1420, 900], [2000, 1200], [1160, 700]];
const RESIZES = 40;

const env = await launch();
try {
  const { page } = await openPage(env.browser, { host: 'initial', viewport: { width: 1420, height: 900 } });
  await page.waitForSelector('[data-patch-volume] [role="slider"]:not([aria-disabled])');
  await page.evaluate(([types, first]) => types.forEach((t, s) => window.SPVFD(first + 9 * s, t / 15)), [TYPES, TYPE(0)]);
  await page.locator('[data-cc-learn]').click();
  await hostSends(page, LEARN_STATE, JSON.stringify({ active: true, selectedParamIdx: null, assignments: { 9: 74, 108: 20 } }));
  await page.waitForSelector('[data-learn-box]');
  await page.locator('[aria-label="Open hardware compatibility parameters"]').click();
  const boxes = await page.locator('[data-learn-box]').count();

  // Start: the container's measurement inside an animation frame, which opens each box
  // recomputation. End: the first change of the boxes after it, seen by a mutation observer once
  // the new boxes are committed.
  await page.evaluate(() => {
    const container = document.querySelector('[data-overlay-container]');
    const measure = container.getBoundingClientRect.bind(container);
    const raf = window.requestAnimationFrame.bind(window);
    let inFrame = false;
    window.requestAnimationFrame = (cb) =>
      raf((t) => {
        inFrame = true;
        try {
          cb(t);
        } finally {
          inFrame = false;
          if (start !== null && computed === null) computed = performance.now() - start;
        }
      });
    window.__runs = [];
    let start = null;
    let computed = null;
    let layout = 0;
    container.getBoundingClientRect = () => {
      if (!inFrame || start !== null) return measure();
      start = performance.now();
      const r = measure();
      layout = performance.now() - start; // a layout the resize left pending is paid here
      return r;
    };
    new MutationObserver(() => {
      if (start === null) return;
      window.__runs.push({ layout, compute: computed, commit: performance.now() - start });
      start = null;
      computed = null;
    }).observe(document.querySelector('[data-learn-overlay]'), { subtree: true, attributes: true, childList: true });
  });

  for (let i = 0; i < RESIZES; i++) {
    const [width, height] = SIZES[i % SIZES.length];
    await page.setViewportSize({ width, height });
    // let the page settle so each resize is measured on its own
    await page.waitForTimeout(150);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  }
  const runs = await page.evaluate(() => window.__runs);
  const stats = (key) => {
    const sorted = runs.map((r) => r[key] ?? 0).sort((a, b) => a - b);
    return { median: sorted[Math.floor(sorted.length / 2)], worst: sorted.at(-1) };
  };
  const line = (what, { median, worst }) => console.log(`${what}: median ${median.toFixed(2)} ms, worst ${worst.toFixed(2)} ms`);
  console.log(`learn boxes: ${boxes}`);
  console.log(`recomputations measured: ${runs.length} over ${RESIZES} resizes`);
  // the recomputation: measuring the container and every learnable control, in the frame
  const { median } = stats('compute');
  line('recomputation', stats('compute'));
  line('  of which the pending layout of the resized page', stats('layout'));
  line('until the moved boxes are committed', stats('commit'));
  if (!(median < 16)) {
    console.log('FAIL: median recomputation at or over 16 ms');
    process.exitCode = 1;
  }
} finally {
  await env.close();
}

// The preset browser panel with 10,000 synthetic entries in the built page (web/dist) with the
// mock host, over repeated runs: opening until the first frame with results, one search keystroke
// until the list and counts are painted, one arrow step until the highlight is painted, and the
// long tasks. Targets: opening under 400 ms, a keystroke under 100 ms, an arrow step under 50 ms,
// no long task over 200 ms. Run by hand: node bench/web/preset-browser.mjs [runs]
import { hostSends, launch, openPage } from '../../web/test/browser/harness.mjs';

const RUNS = Number(process.argv[2] ?? 5);
const words = ['Warm', 'Bright', 'Soft', 'Hard', 'Glass', 'Wood', 'Dark', 'Wide', 'Tiny', 'Deep'];
const voices = Array.from({ length: 10000 }, (_, i) => ({
  name: `${['BAS_', 'LD ', ''][i % 3]}${words[i % 10]} ${words[(i * 7) % 10]} ${i}`,
  path: `${['Bass', 'Keys', '- Amy/Leads', 'Pads', 'Mine'][i % 5]}/V${i}.klv`,
  ...(i % 5 === 4 ? {} : { isFactory: true }),
}));
const library = JSON.stringify({ presetRoot: '/r', voices, performanceActive: false });

// Resolves with the time from `act` until the frame after `ready()` holds.
const timed = (page, act, ready) =>
  page.evaluate(
    ([actSrc, readySrc]) =>
      new Promise((resolve) => {
        const start = performance.now();
        new Function(actSrc)();
        const check = () => {
          if (new Function(`return (${readySrc})`)()) requestAnimationFrame(() => resolve(performance.now() - start));
          else requestAnimationFrame(check);
        };
        check();
      }),
    [act, ready],
  );

const env = await launch();
try {
  const { page } = await openPage(env.browser, { host: 'initial' });
  await hostSends(page, 204, library);
  await page.locator('[data-browser-toggle]:not([disabled])').waitFor();
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((l) => window.__longTasks.push(...l.getEntries().map((e) => e.duration))).observe({ entryTypes: ['longtask'] });
  });
  const open = [];
  const key = [];
  const arrow = [];
  for (let r = 0; r < RUNS; r++) {
    open.push(await timed(page, "document.querySelector('[data-browser-toggle]').click()", "document.querySelector('[data-item-path]')"));
    const input = page.getByRole('textbox', { name: 'Search name, folder, tag…' });
    await input.fill('');
    await input.focus();
    key.push(
      await timed(
        page,
        `const i = document.querySelector('[data-browser-header] input'); const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set; set.call(i, 'warm'); i.dispatchEvent(new Event('input', { bubbles: true }));`,
        "document.querySelector('[data-result-count]')?.textContent.startsWith('1000 ')",
      ),
    );
    await page.getByRole('dialog', { name: 'Presets' }).focus();
    await page.keyboard.press('Home');
    await page.waitForTimeout(50);
    arrow.push(
      await timed(
        page,
        "document.querySelector('[data-preset-browser]').dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }))",
        "document.querySelectorAll('[data-item-path]')[1]?.getAttribute('aria-selected') === 'true'",
      ),
    );
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Presets' }).waitFor({ state: 'detached' });
  }
  const longTasks = await page.evaluate(() => window.__longTasks);
  const med = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
  const fmt = (a) => `median ${med(a).toFixed(1)} ms, worst ${Math.max(...a).toFixed(1)} ms`;
  console.log(`open to first frame with results: ${fmt(open)}`);
  console.log(`search keystroke to list and counts: ${fmt(key)}`);
  console.log(`arrow step to highlight: ${fmt(arrow)}`);
  console.log(`long tasks: ${longTasks.length}, longest ${Math.max(0, ...longTasks).toFixed(1)} ms`);
  if (Math.max(...open) > 400 || Math.max(...key) > 100 || Math.max(...arrow) > 50 || Math.max(0, ...longTasks) > 200) {
    console.log('FAIL: over a target');
    process.exitCode = 1;
  }
} finally {
  await env.close();
}

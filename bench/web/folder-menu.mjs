// Opening a folder of 2,000 presets in the preset menu, in the built page (web/dist) with the mock
// host, over repeated runs. Reports the time from the hover to the first painted frame of the level
// and the long tasks; targets: under 300 ms, no long task over 100 ms.
// Run by hand: node bench/web/folder-menu.mjs [runs]
import { hostSends, launch, openPage } from '../../web/test/browser/harness.mjs';

const RUNS = Number(process.argv[2] ?? 10);
const voices = Array.from({ length: 2000 }, (_, i) => ({ name: `Voice ${String(i).padStart(4, '0')}`, path: `Big/Voice ${i}.klv` }));
voices.push({ name: 'Other', path: 'Small/Other.klv' });
const library = JSON.stringify({ presetRoot: '/r', voices, performanceActive: false });

const env = await launch();
try {
  const { page } = await openPage(env.browser, { host: 'initial' });
  await hostSends(page, 204, library);
  await page.locator('[data-preset-name]:not([disabled])').waitFor();
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ entryTypes: ['longtask'] });
  });
  const times = [];
  const longTasks = [];
  let firstOpen = 0;
  // Run 0 warms up (the first canvas measurement of the font, the first tree build); it is reported apart.
  for (let run = 0; run <= RUNS; run++) {
    await page.locator('[data-preset-name]').click();
    await page.locator('[data-folder-key="Small"]').hover();
    await page.locator('[data-folder-menu-level="1"] [data-preset-path]').first().waitFor();
    const box = await page.locator('[data-folder-key="Big"]').boundingBox();
    // Hover inside the page and wait for the frame after the level is in the DOM; the long
    // tasks counted are those of this opening only.
    await page.evaluate(() => (window.__longTasks.length = 0));
    const ms = await page.evaluate(
      ([x, y]) =>
        new Promise((resolve) => {
          const start = performance.now();
          const el = document.elementFromPoint(x, y);
          el.dispatchEvent(new MouseEvent('mouseover', { bubbles: true, clientX: x, clientY: y }));
          const check = () => {
            if (document.querySelector('[data-folder-menu-level="1"] [data-preset-path^="Big/"]')) {
              requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
            } else requestAnimationFrame(check);
          };
          requestAnimationFrame(check);
        }),
      [box.x + box.width / 2, box.y + box.height / 2],
    );
    await page.waitForTimeout(50);
    const tasks = await page.evaluate(() => [...window.__longTasks]);
    if (run === 0) firstOpen = ms;
    else {
      times.push(ms);
      longTasks.push(...tasks);
    }
    await page.keyboard.press('Escape');
    await page.mouse.click(5, 5);
  }
  times.sort((a, b) => a - b);
  const worst = Math.max(0, ...longTasks);
  console.log(`open a level of 2,000 presets to its first frame: median ${times[Math.floor(times.length / 2)].toFixed(1)} ms, worst ${times.at(-1).toFixed(1)} ms over ${RUNS} runs`);
  console.log(`first opening after load (warm-up): ${firstOpen.toFixed(1)} ms`);
  console.log(`long tasks while opening: ${longTasks.length}, longest ${worst.toFixed(1)} ms`);
  if (times.at(-1) > 300 || worst > 100) {
    console.log('FAIL: over 300 ms or a long task over 100 ms');
    process.exitCode = 1;
  }
} finally {
  await env.close();
}

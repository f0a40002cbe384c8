// A 2 s knob drag at about 120 pointer events per second while meters arrive at 50 Hz, in the
// built page (web/dist) with the mock host. Reports frames drawn, SPVFUI messages and long
// tasks; the target is no long task over 50 ms. Run by hand: node bench/web/knob-drag.mjs
import { launch, openPage } from '../../web/test/browser/harness.mjs';

const AR1 = 9;
const env = await launch();
try {
  const { page } = await openPage(env.browser, { host: 'initial' });
  const knob = page.locator(`[data-knob="${AR1}"] [role="slider"]:not([aria-disabled])`);
  await knob.waitFor();
  await page.evaluate(() => {
    window.__posted.length = 0;
    window.__longTasks = [];
    window.__frames = 0;
    new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ entryTypes: ['longtask'] });
    const count = () => {
      window.__frames++;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
    // Meters at 50 Hz, as the plug-in's idle pass sends them.
    window.__meters = setInterval(() => {
      window.SCVFD(0, -12 + Math.random() * 6);
      window.SCVFD(1, -12 + Math.random() * 6);
    }, 20);
  });
  const b = await knob.boundingBox();
  const x = b.x + b.width / 2;
  const y = b.y + b.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  // The moves are made inside the page (one every ~8 ms): driving them one by one from here
  // cannot reach 120 per second.
  const { i, seconds } = await page.evaluate(
    ([cx, cy, index]) =>
      new Promise((resolve) => {
        const el = document.querySelector(`[data-knob="${index}"] [role="slider"]`);
        const start = performance.now();
        let n = 0;
        const timer = setInterval(() => {
          n++;
          const dy = 75 * Math.sin(n / 20);
          el.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, isPrimary: true, bubbles: true, clientX: cx, clientY: cy - dy }));
          if (performance.now() - start >= 2000) {
            clearInterval(timer);
            resolve({ i: n, seconds: (performance.now() - start) / 1000 });
          }
        }, 8);
      }),
    [x, y, AR1],
  );
  await page.mouse.up();
  const result = await page.evaluate(() => {
    clearInterval(window.__meters);
    return {
      frames: window.__frames,
      spvfui: window.__posted.filter((m) => m.msg === 'SPVFUI').length,
      longTasks: window.__longTasks,
    };
  });
  const worst = Math.max(0, ...result.longTasks);
  console.log(`pointer events: ${i} in ${seconds.toFixed(2)} s (${(i / seconds).toFixed(0)}/s)`);
  console.log(`frames drawn: ${result.frames}`);
  console.log(`SPVFUI sent: ${result.spvfui}`);
  console.log(`long tasks: ${result.longTasks.length}, longest ${worst.toFixed(1)} ms`);
  if (worst > 50) {
    console.log('FAIL: a long task over 50 ms');
    process.exitCode = 1;
  }
} finally {
  await env.close();
}

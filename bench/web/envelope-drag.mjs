// A 2 s drag of OP1's D1R / D1L handle at about 120 pointer events per second while meters
// arrive at 50 Hz, in the built page (web/dist) with the mock host. Reports frames drawn, SPVFUI
// messages per frame (at most one per parameter per frame) and long tasks; the target is no long
// task over 50 ms. Run by hand: node bench/web/envelope-drag.mjs
import { launch, openPage } from '../../web/test/browser/harness.mjs';

const env = await launch();
try {
  const { page } = await openPage(env.browser, { host: 'initial' });
  const handle = page.locator('[data-envelope-graph="1"] [data-envelope-handle="D1R / D1L"]');
  await page.waitForSelector('[data-operator="4"] [data-volume-slider] input:not([disabled])');
  await page.evaluate(() => {
    window.__posted.length = 0;
    window.__longTasks = [];
    window.__frames = 0;
    // Each message is stamped with the frame it was sent in.
    window.__stamped = [];
    const post = window.webkit.messageHandlers.callback.postMessage;
    window.webkit.messageHandlers.callback.postMessage = (m) => {
      window.__stamped.push([window.__frames, m.msg, m.paramIdx]);
      post(m);
    };
    new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ entryTypes: ['longtask'] });
    const count = () => {
      window.__frames++;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
    window.__meters = setInterval(() => {
      window.SCVFD(0, -12 + Math.random() * 6);
      window.SCVFD(1, -12 + Math.random() * 6);
    }, 20);
  });
  const b = await handle.boundingBox();
  const x = b.x + b.width / 2;
  const y = b.y + b.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  // The moves are made inside the page (one every ~8 ms): driving them one by one from here
  // cannot reach 120 per second. The handle has the pointer captured, so it gets them all.
  const { n, seconds } = await page.evaluate(
    ([cx, cy]) =>
      new Promise((resolve) => {
        const el = document.querySelector('[data-envelope-graph="1"] [data-envelope-handle="D1R / D1L"]');
        const start = performance.now();
        let i = 0;
        const timer = setInterval(() => {
          i++;
          el.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, isPrimary: true, bubbles: true, clientX: cx + 30 * Math.sin(i / 15), clientY: cy + 20 * Math.sin(i / 23) }));
          if (performance.now() - start >= 2000) {
            clearInterval(timer);
            resolve({ n: i, seconds: (performance.now() - start) / 1000 });
          }
        }, 8);
      }),
    [x, y],
  );
  await page.mouse.up();
  const r = await page.evaluate(() => {
    clearInterval(window.__meters);
    return { frames: window.__frames, stamped: window.__stamped, longTasks: window.__longTasks };
  });
  const perFrame = new Map();
  for (const [frame, msg, idx] of r.stamped) if (msg === 'SPVFUI') perFrame.set(`${frame}:${idx}`, (perFrame.get(`${frame}:${idx}`) ?? 0) + 1);
  const spvfui = r.stamped.filter((s) => s[1] === 'SPVFUI').length;
  const most = Math.max(0, ...perFrame.values());
  const worst = Math.max(0, ...r.longTasks);
  console.log(`pointer events: ${n} in ${seconds.toFixed(2)} s (${(n / seconds).toFixed(0)}/s)`);
  console.log(`frames drawn: ${r.frames}`);
  console.log(`SPVFUI sent: ${spvfui} (${(spvfui / Math.max(1, r.frames)).toFixed(2)} per frame; most for one parameter in one frame: ${most})`);
  console.log(`long tasks: ${r.longTasks.length}, longest ${worst.toFixed(1)} ms`);
  if (worst > 50 || most > 1) {
    console.log('FAIL: a long task over 50 ms, or a parameter written twice in a frame');
    process.exitCode = 1;
  }
} finally {
  await env.close();
}

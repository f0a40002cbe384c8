// The plug-in's idle pushes for 10 s at 50 Hz, in the built page (web/dist) with the mock host:
// each tick six control values (meters and wheel positions), 20 parameter values and a
// state-only library message. Reports the main thread's busy share and the long tasks (target:
// under 25 % busy, no long task over 50 ms), and the cold start: navigation to the first frame
// with controls while the initial state is pushed at load (target: under 1.5 s).
// Run by hand: node bench/web/idle-storm.mjs [seconds]
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { hostSends, launch, openPage, pushInitialStateAtLoad, RESULTS_DIR, sendInitialState } from '../../web/test/browser/harness.mjs';

const SECONDS = Number(process.argv[2] ?? 10);
const LIBRARY = JSON.stringify({
  performanceActive: false,
  polyphony: 16,
  performanceGeneration: '1',
});

const COLD_RUNS = 5;

/** The time the busiest renderer main thread of a trace spent in tasks (nested ones counted once). */
function mainThreadBusyMs(events) {
  const mains = events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  const busy = mains.map((m) => {
    const tasks = events
      .filter((e) => e.pid === m.pid && e.tid === m.tid && e.ph === 'X' && e.name === 'ThreadControllerImpl::RunTask')
      .sort((a, b) => a.ts - b.ts);
    let sum = 0;
    let end = 0;
    for (const t of tasks) {
      if (t.ts >= end) sum += t.dur;
      else if (t.ts + t.dur > end) sum += t.ts + t.dur - end;
      end = Math.max(end, t.ts + t.dur);
    }
    return sum;
  });
  return Math.max(0, ...busy) / 1000;
}

// The page's own clock at the first frame that shows enabled controls.
const CONTROLS_CLOCK = `
new MutationObserver((_, observer) => {
  if (!document.querySelector('[data-polyphony] button:not([disabled])')) return;
  observer.disconnect();
  requestAnimationFrame(() => { window.__controlsAt = performance.now(); });
}).observe(document, { childList: true, subtree: true, attributes: true });`;

const env = await launch();
try {
  // Cold start: the host pushes its whole initial state at the load event, one script per call
  // (pushInitialStateAtLoad), as the plug-in does when the view reports its load finished; a
  // driver's round trip per call would measure the driver. Each run is a fresh context.
  const coldRuns = [];
  for (let i = 0; i < COLD_RUNS; i++) {
    const start = Date.now();
    const { context, page: cold } = await openPage(env.browser, { host: true, initScript: pushInitialStateAtLoad() + CONTROLS_CLOCK });
    await cold.waitForFunction(() => window.__controlsAt !== undefined);
    coldRuns.push({ wall: Date.now() - start, page: await cold.evaluate(() => window.__controlsAt) });
    await context.close();
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const coldPage = median(coldRuns.map((r) => r.page));
  const coldWall = median(coldRuns.map((r) => r.wall));

  const { page } = await openPage(env.browser, { host: true });
  await sendInitialState(page);
  await page.waitForSelector('[data-polyphony] button:not([disabled])');
  await hostSends(page, 204, LIBRARY);
  // The busy share is read from the browser's own trace: the time the page's main thread spends
  // in tasks (script, the deferred handling of the host's scripts, style, layout and paint).
  const tracePath = path.join(RESULTS_DIR, 'idle-storm-trace.json');
  await env.browser.startTracing(page, { path: tracePath, categories: ['toplevel'] });
  const result = await page.evaluate(
    ([seconds, library]) =>
      new Promise((resolve) => {
        const longTasks = [];
        let busy = 0;
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) longTasks.push(e.duration);
        }).observe({ entryTypes: ['longtask'] });
        // Besides the traced busy share: how long a tick takes until the page has handled it,
        // and how late the frames come (the gap a frame callback sees beyond its slot).
        const data = btoa(library);
        let tick = 0;
        let lastFrame = performance.now();
        let frameOver = 0;
        let frames = 0;
        const onFrame = (t) => {
          frames++;
          frameOver += Math.max(0, t - lastFrame - 1000 / 60);
          lastFrame = t;
          if (!done) requestAnimationFrame(onFrame);
        };
        let done = false;
        requestAnimationFrame(onFrame);
        // The page handles the host's scripts in a task after them; a message posted after the
        // tick's calls arrives once that is done (with any frame drawn in between).
        const settle = new MessageChannel();
        let tickStart = 0;
        settle.port1.onmessage = () => {
          busy += performance.now() - tickStart;
        };
        const began = performance.now();
        const timer = setInterval(() => {
          tickStart = performance.now();
          tick++;
          const wave = Math.sin(tick / 10);
          window.SCVFD(0, -12 + 6 * wave);
          window.SCVFD(1, -13 + 6 * wave);
          window.SCVFD(2, 0.5 + 0.4 * wave);
          window.SCVFD(3, 0.3 + 0.2 * wave);
          window.SCVFD(4, 0.8);
          window.SCVFD(5, 120);
          for (let i = 0; i < 20; i++) window.SPVFD((tick + i) % 104, (Math.sin(tick + i) + 1) / 2);
          window.SAMFD(204, data.length + 1, data);
          settle.port2.postMessage(0);
          if (performance.now() - began >= seconds * 1000) {
            clearInterval(timer);
            done = true;
            setTimeout(() => {
              const elapsed = performance.now() - began;
              resolve({ ticks: tick, elapsed, handlerMs: busy, frameOverMs: frameOver, frames, longTasks });
            }, 100);
          }
        }, 20);
      }),
    [SECONDS, LIBRARY],
  );
  await env.browser.stopTracing();
  const busyShare = mainThreadBusyMs(JSON.parse(readFileSync(tracePath, 'utf8')).traceEvents) / result.elapsed;
  const longest = result.longTasks.length ? Math.max(...result.longTasks) : 0;
  console.log(`idle storm: ${result.ticks} ticks in ${(result.elapsed / 1000).toFixed(1)} s, ${result.frames} frames`);
  console.log(`  main thread busy ${(busyShare * 100).toFixed(1)} % (target < 25 %); a tick until its handling is done: ${(result.handlerMs / result.ticks).toFixed(2)} ms, late frames ${result.frameOverMs.toFixed(0)} ms`);
  console.log(`  long tasks: ${result.longTasks.length}, longest ${longest.toFixed(0)} ms (target none over 50 ms)`);
  console.log(`cold start, median of ${COLD_RUNS}: ${coldPage.toFixed(0)} ms from navigation to the first frame with controls (target < 1500 ms); ${coldWall} ms with the browser context's creation`);
  console.log(`  runs (page clock): ${coldRuns.map((r) => r.page.toFixed(0)).join(' ')}`);
} finally {
  await env.close();
}

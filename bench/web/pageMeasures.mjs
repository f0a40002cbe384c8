// The page's speed figures, each taken in a fresh page of a given build (web/dist by default):
// the cold start, the plug-in's idle storm, a knob drag and an envelope drag. The single
// benchmarks print one figure set; page-speed.mjs sets two builds side by side.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { hostSends, openPage, PAGE_URL, pushInitialStateAtLoad, RESULTS_DIR, sendInitialState } from '../../web/test/browser/harness.mjs';

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const LIBRARY = JSON.stringify({
  performanceActive: false,
  polyphony: 16,
  performanceGeneration: '1',
});

/**
 * The time the busiest renderer main thread of a trace spent in tasks (nested ones counted once):
 * by the wall clock, and by the thread's own CPU time, which a loaded machine does not inflate
 * with the time the thread waited for a core.
 */
function mainThreadBusyMs(events) {
  const mains = events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  const busy = mains.map((m) => {
    const tasks = events
      .filter((e) => e.pid === m.pid && e.tid === m.tid && e.ph === 'X' && e.name === 'ThreadControllerImpl::RunTask')
      .sort((a, b) => a.ts - b.ts);
    let wall = 0;
    let cpu = 0;
    let end = 0;
    for (const t of tasks) {
      if (t.ts >= end) {
        wall += t.dur;
        cpu += t.tdur ?? 0;
      } else if (t.ts + t.dur > end) wall += t.ts + t.dur - end;
      end = Math.max(end, t.ts + t.dur);
    }
    return { wall: wall / 1000, cpu: cpu / 1000 };
  });
  return busy.reduce((a, b) => (b.wall > a.wall ? b : a), { wall: 0, cpu: 0 });
}

// The page's own clock at the first frame that shows enabled controls.
const CONTROLS_CLOCK = `
new MutationObserver((_, observer) => {
  if (!document.querySelector('[data-polyphony] button:not([disabled])')) return;
  observer.disconnect();
  requestAnimationFrame(() => { window.__controlsAt = performance.now(); });
}).observe(document, { childList: true, subtree: true, attributes: true });`;

/**
 * One cold start: the host pushes its whole initial state at the load event, one script per call
 * (pushInitialStateAtLoad), as the plug-in does when the view reports its load finished; a
 * driver's round trip per call would measure the driver. A fresh context each time. Returns the
 * page's clock at the first frame with enabled controls and the wall time with the context's
 * creation.
 */
export async function coldStart(browser, url = PAGE_URL) {
  const start = Date.now();
  const { context, page } = await openPage(browser, { host: true, url, initScript: pushInitialStateAtLoad() + CONTROLS_CLOCK });
  await page.waitForFunction(() => window.__controlsAt !== undefined);
  const result = { wall: Date.now() - start, page: await page.evaluate(() => window.__controlsAt) };
  await context.close();
  return result;
}

/**
 * The plug-in's idle pushes at 50 Hz for `seconds`: each tick six control values (meters and
 * wheel positions), 20 parameter values and a state-only library message. The busy share is read
 * from the browser's own trace: the time the page's main thread spends in tasks (script, the
 * deferred handling of the host's scripts, style, layout and paint).
 */
export async function idleStorm(browser, { url = PAGE_URL, seconds = 10, traceName = 'idle-storm-trace.json' } = {}) {
  const { context, page } = await openPage(browser, { host: true, url });
  await sendInitialState(page);
  await page.waitForSelector('[data-polyphony] button:not([disabled])');
  await hostSends(page, 204, LIBRARY);
  const tracePath = path.join(RESULTS_DIR, traceName);
  await browser.startTracing(page, { path: tracePath, categories: ['toplevel'] });
  const result = await page.evaluate(
    ([secs, library]) =>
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
          if (performance.now() - began >= secs * 1000) {
            clearInterval(timer);
            done = true;
            setTimeout(() => {
              const elapsed = performance.now() - began;
              resolve({ ticks: tick, elapsed, handlerMs: busy, frameOverMs: frameOver, frames, longTasks });
            }, 100);
          }
        }, 20);
      }),
    [seconds, LIBRARY],
  );
  await browser.stopTracing();
  await context.close();
  const busy = mainThreadBusyMs(JSON.parse(readFileSync(tracePath, 'utf8')).traceEvents);
  return { ...result, busyShare: busy.wall / result.elapsed, cpuShare: busy.cpu / result.elapsed, longest: Math.max(0, ...result.longTasks) };
}

/**
 * Counts frames and the longest gap between two, notes long tasks, and sends meters at 50 Hz as
 * the plug-in's idle pass does, while a drag runs. Installed in the page.
 */
function watchFrames() {
  window.__posted.length = 0;
  window.__longTasks = [];
  window.__frames = 0;
  window.__longestFrame = 0;
  new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ entryTypes: ['longtask'] });
  let last = 0;
  const count = (t) => {
    if (last) window.__longestFrame = Math.max(window.__longestFrame, t - last);
    last = t;
    window.__frames++;
    requestAnimationFrame(count);
  };
  requestAnimationFrame(count);
  window.__meters = setInterval(() => {
    window.SCVFD(0, -12 + Math.random() * 6);
    window.SCVFD(1, -12 + Math.random() * 6);
  }, 20);
}

/**
 * A 2 s drag of `selector`'s element at about 120 pointer events per second while meters arrive.
 * `path(i)` gives the pointer's offset from the element's centre at move i. The moves are made
 * inside the page (one every ~8 ms): driving them one by one from here cannot reach 120 per
 * second. The element has the pointer captured, so it gets them all.
 */
async function drag(page, selector, pathSource) {
  await page.evaluate(watchFrames);
  const b = await page.locator(selector).boundingBox();
  const x = b.x + b.width / 2;
  const y = b.y + b.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  const moved = await page.evaluate(
    ([cx, cy, sel, pathText]) =>
      new Promise((resolve) => {
        const offset = (0, eval)(pathText);
        const el = document.querySelector(sel);
        const start = performance.now();
        let i = 0;
        const timer = setInterval(() => {
          i++;
          const [dx, dy] = offset(i);
          el.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, isPrimary: true, bubbles: true, clientX: cx + dx, clientY: cy + dy }));
          if (performance.now() - start >= 2000) {
            clearInterval(timer);
            resolve({ moves: i, seconds: (performance.now() - start) / 1000 });
          }
        }, 8);
      }),
    [x, y, selector, pathSource],
  );
  await page.mouse.up();
  const r = await page.evaluate(() => {
    clearInterval(window.__meters);
    return { frames: window.__frames, longestFrame: window.__longestFrame, posted: window.__posted, longTasks: window.__longTasks };
  });
  return { ...moved, ...r, fps: r.frames / moved.seconds, longest: Math.max(0, ...r.longTasks) };
}

const AR1 = 9;

/** Drags OP1's AR knob up and down. */
export async function knobDrag(browser, url = PAGE_URL) {
  const { context, page } = await openPage(browser, { host: 'initial', url });
  const selector = `[data-knob="${AR1}"] [role="slider"]`;
  await page.locator(`${selector}:not([aria-disabled])`).waitFor();
  const r = await drag(page, selector, '(n) => [0, -75 * Math.sin(n / 20)]');
  await context.close();
  return r;
}

/**
 * Drags OP1's D1R / D1L handle around. Each message is stamped with the frame it was sent in, so
 * that the caller can check at most one per parameter per frame.
 */
export async function envelopeDrag(browser, url = PAGE_URL) {
  const { context, page } = await openPage(browser, { host: 'initial', url });
  await page.waitForSelector('[data-operator="4"] [data-volume-slider] input:not([disabled])');
  await page.evaluate(() => {
    window.__stamped = [];
    const post = window.webkit.messageHandlers.callback.postMessage;
    window.webkit.messageHandlers.callback.postMessage = (m) => {
      window.__stamped.push([window.__frames, m.msg, m.paramIdx]);
      post(m);
    };
  });
  const r = await drag(page, '[data-envelope-graph="1"] [data-envelope-handle="D1R / D1L"]', '(i) => [30 * Math.sin(i / 15), 20 * Math.sin(i / 23)]');
  const stamped = await page.evaluate(() => window.__stamped);
  await context.close();
  const perFrame = new Map();
  for (const [frame, msg, idx] of stamped) if (msg === 'SPVFUI') perFrame.set(`${frame}:${idx}`, (perFrame.get(`${frame}:${idx}`) ?? 0) + 1);
  return { ...r, spvfui: stamped.filter((s) => s[1] === 'SPVFUI').length, mostPerFrame: Math.max(0, ...perFrame.values()) };
}

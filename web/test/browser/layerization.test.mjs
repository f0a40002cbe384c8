import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { it, launch, openPage, RESULTS_DIR } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const drawn = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

// The trace events of the browser while the host pushes each value to one parameter, each drawn.
async function tracePushes(page, index, values, categories) {
  const tracePath = path.join(RESULTS_DIR, 'push-trace.json');
  await env.browser.startTracing(page, { path: tracePath, categories });
  for (const value of values) {
    await page.evaluate(([p, v]) => window.SPVFD(p, v), [index, value]);
    await drawn(page);
  }
  await env.browser.stopTracing();
  return JSON.parse(readFileSync(tracePath, 'utf8')).traceEvents;
}

// A host that automates a control sends it a new value every frame or two. The browser keeps the
// bounds of what each piece of the page paints, and when they change it sorts the whole page into
// layers again, which cost more than everything else of such a frame.
describe('host pushes and the page layers', () => {
  it('new values of sliders and knobs, each drawn, leave the layers as they were', async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial' });
    await page.waitForSelector('[data-volume-slider="7"] input:not([disabled])');
    await drawn(page);
    // OP1 Output and Velocity Sens in the strip, LFO Speed in the voice column, OP1 AR's knob.
    for (const index of [7, 8, 80, 9]) {
      const events = await tracePushes(page, index, [1, 2, 3, 4, 5, 6].map((i) => i / 8), ['blink']);
      const updates = events.filter((e) => e.name === 'PaintArtifactCompositor::Update').length;
      assert.ok(updates <= 1, `parameter ${index}: the layers were rebuilt ${updates} times for 6 values`);
    }
    await context.close();
  });
  // The strip of a switched-off operator, and the Fixed Range column of a ratio, are drawn faded.
  // Fading a box that was not faded before gave it a layer of its own, and the browser laid out the
  // whole page again for it, about ten milliseconds for each such value a host pushed.
  it('switching an operator and its ratio or fixed frequency lays out no more than the strip', async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial' });
    await page.waitForSelector('[data-operator="2"] [data-volume-slider] input:not([disabled])');
    await drawn(page);
    // OP1 on/off, OP1 ratio/fixed, OP2 on/off.
    for (const index of [0, 2, 19]) {
      const events = await tracePushes(page, index, [1, 0, 1, 0], ['devtools.timeline']);
      const whole = events.filter((e) => e.name === 'Layout' && e.args?.beginData && !e.args.beginData.partialLayout).length;
      assert.ok(events.some((e) => e.name === 'Paint'), `parameter ${index}: nothing was drawn`);
      assert.equal(whole, 0, `parameter ${index}: the whole page was laid out ${whole} times for 4 values`);
    }
    await context.close();
  });
  // A new algorithm redraws the routing drawing, its number and the lanes beside the strips; drawn
  // in boxes that grew with them, each such value laid out the whole page (about 15 ms).
  it('a new algorithm lays out no more than its drawings', async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial' });
    await page.waitForSelector('[data-modulation-lane]');
    await drawn(page);
    const events = await tracePushes(page, 76, [3, 5, 1, 6].map((a) => a / 7), ['devtools.timeline']);
    const whole = events.filter((e) => e.name === 'Layout' && e.args?.beginData && !e.args.beginData.partialLayout).length;
    assert.equal(whole, 0, `the whole page was laid out ${whole} times for 4 algorithms`);
    assert.equal(await page.locator('[data-algorithm-number]').innerText(), '7');
    assert.equal(await page.locator('[data-modulation-lane]').getAttribute('data-modulation-lane'), '7');
    assert.equal(await page.locator('[data-carrier-lane]').getAttribute('data-carrier-lane'), '7');
    await context.close();
  });
  // Each panel of controls that host pushes change is a layer of its own, so that a pushed value
  // has the browser convert that panel's painted content for the compositor, not the whole page's.
  it("the voice column's panels, the operator strips and the effect panel are layers of their own", async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial' });
    await page.waitForSelector('[data-volume-slider="7"] input:not([disabled])');
    const cdp = await context.newCDPSession(page);
    let layers = [];
    cdp.on('LayerTree.layerTreeDidChange', (e) => {
      if (e.layers) layers = e.layers.filter((l) => l.drawsContent);
    });
    await cdp.send('LayerTree.enable');
    await page.evaluate(() => window.SPVFD(7, 0.3));
    await drawn(page);
    const boxes = await page.evaluate(() =>
      [...document.querySelectorAll('[data-panel], .kv-strip, [data-effect-panel]')].map((el) => {
        const r = el.getBoundingClientRect();
        return { name: el.getAttribute('data-panel') ?? el.getAttribute('data-operator') ?? el.className, width: r.width, height: r.height };
      }),
    );
    assert.ok(boxes.length >= 10, `only ${boxes.length} panels found`);
    const free = [...layers];
    for (const box of boxes) {
      const at = free.findIndex((l) => Math.abs(l.width - box.width) < 2 && Math.abs(l.height - box.height) < 2);
      assert.ok(at >= 0, `panel ${box.name} (${box.width.toFixed(0)}x${box.height.toFixed(0)}) has no layer of its own`);
      free.splice(at, 1);
    }
    await context.close();
  });
});

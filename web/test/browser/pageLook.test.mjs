// Small things of the page's look: what shows at the preset browser's corners.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { it, launch, openPage, pixels } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

describe('page look', () => {
  it('the preset browser over the Single view shows no light slivers at its corners', async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial', viewport: { width: 1420, height: 900 }, deviceScaleFactor: 2 });
    await page.locator('[data-browser-toggle]').click();
    const browser = page.locator('[data-preset-browser]');
    await browser.waitFor();
    await page.waitForFunction(() => getComputedStyle(document.querySelector('[data-preset-browser]')).opacity === '1');
    const b = await browser.boundingBox();
    // Every device pixel (the screenshot's) of the 4 x 4 px squares at the two left corners,
    // where the voice column's light panels lie under the browser.
    const square = (x0, y0) => Array.from({ length: 64 }, (_, i) => [2 * x0 + (i % 8), 2 * y0 + Math.floor(i / 8)]);
    const shot = await pixels(page, [...square(b.x, b.y), ...square(b.x, b.y + b.height - 4)]);
    const light = shot.filter(([r, g, bl]) => r + g + bl > 3 * 110);
    assert.deepEqual(light, []);
    await context.close();
  });
});

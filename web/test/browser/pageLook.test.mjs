// Small things of the page's look: what shows at the preset browser's corners, the main panel's noise.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launch, openPage, pixels } from './harness.mjs';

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

  it("the main panel's noise tile, its filter kept to the tile, draws every pixel as the default filter region does", async () => {
    const { page, context } = await openPage(env.browser);
    await page.waitForSelector('.kv-main-panel');
    const result = await page.evaluate(async () => {
      const layers = getComputedStyle(document.querySelector('.kv-main-panel')).backgroundImage;
      const tile = layers.match(/url\("?(data:image\/svg\+xml;base64,[^")]+)"?\)/)[1];
      const svg = atob(tile.slice(tile.indexOf(',') + 1));
      const region = svg.match(/<filter id="n"([^>]*)>/)[1];
      const wide = svg.replace(/<filter id="n"[^>]*>/, '<filter id="n">');
      const draw = async (text) => {
        const img = new Image();
        img.src = `data:image/svg+xml;base64,${btoa(text)}`;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = c.height = 700;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return g.getImageData(0, 0, 700, 700).data;
      };
      const [ours, full] = [await draw(svg), await draw(wide)];
      let differ = 0;
      for (let i = 0; i < ours.length; i++) if (ours[i] !== full[i]) differ++;
      const greys = new Set();
      for (let i = 0; i < ours.length; i += 4) greys.add(ours[i]);
      return { region: region.trim(), differ, greys: greys.size };
    });
    assert.notEqual(result.region, '', 'the filter names its region');
    assert.equal(result.differ, 0);
    assert.ok(result.greys > 50, `a noise of ${result.greys} grey levels`);
    await context.close();
  });
});

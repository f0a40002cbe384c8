import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launch, openPage, pixels, posted } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const clearLog = (page) => page.evaluate(() => (window.__posted.length = 0));
const midi = async (page) => (await posted(page)).filter((m) => m.msg === 'SMMFUI').map((m) => [m.statusByte, m.dataByte1, m.dataByte2]);
const gestures = async (page, idx) =>
  (await posted(page)).filter((m) => ['BPCFUI', 'SPVFUI', 'EPCFUI'].includes(m.msg) && m.paramIdx === idx).map((m) => (m.msg === 'SPVFUI' ? `${m.msg} ${+m.value.toFixed(6)}` : m.msg));
const resizes = async (page) =>
  (await posted(page))
    .filter((m) => m.msg === 'SAMFUI' && m.msgTag === 100)
    .map((m) => {
      const b = Buffer.from(m.data, 'base64');
      return [b.readInt32LE(0), b.readInt32LE(4)];
    });

async function framePage(opts = {}) {
  const env2 = await openPage(env.browser, { host: 'initial', clock: true, ...opts });
  await env2.page.clock.runFor(100);
  await env2.page.waitForSelector('[data-polyphony] button:not([disabled])');
  await clearLog(env2.page);
  return env2;
}

describe('performance wheels', () => {
  it('BEND: 75 px covers the range, one message per frame, the spring ends on 224 0 64; wheel notches; MOD shows the store after 250 ms', async () => {
    const { page, context } = await framePage();
    const bend = page.locator('[data-wheel="BEND"]');
    const b = await bend.boundingBox();
    assert.deepEqual([b.width, b.height], [10, 75]);
    const [x, y] = [b.x + 5, b.y + 37.5];
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 20, { steps: 10 });
    await page.mouse.move(x, y - 37.5, { steps: 10 });
    await page.clock.runFor(17);
    assert.deepEqual(await midi(page), [[224, 127, 127]], 'many moves in one frame: one message, at the top after half the height');
    await clearLog(page);
    await page.mouse.up();
    await page.clock.runFor(300);
    const spring = await midi(page);
    assert.ok(spring.length >= 7 && spring.length <= 10, `one per frame for 140 ms: ${spring.length}`);
    assert.deepEqual(spring.at(-1), [224, 0, 64]);
    const n = spring.map(([, lo, hi]) => hi * 128 + lo);
    assert.ok(n.every((v, i) => i === 0 || v <= n[i - 1]), 'falls back steadily');

    await clearLog(page);
    await page.mouse.move(x, y);
    await page.mouse.wheel(0, -100);
    await page.keyboard.down('Shift');
    await page.mouse.wheel(0, -100);
    await page.keyboard.up('Shift');
    // 8192 + 64, then + 8.
    assert.deepEqual(await midi(page), [[224, 8256 & 127, 8256 >> 7], [224, 8264 & 127, 8264 >> 7]]);

    await page.evaluate(() => window.SCVFD(3, 0.25));
    const mod = page.locator('[data-wheel="MOD"]');
    assert.equal(await mod.getAttribute('aria-valuenow'), '0.25');
    const m = await mod.boundingBox();
    await page.mouse.move(m.x + 5, m.y + 30);
    await page.mouse.wheel(0, -100);
    assert.equal(await mod.getAttribute('aria-valuenow'), String(+(0.25 + 2 / 127).toFixed(4)));
    await page.clock.runFor(200);
    assert.equal(await mod.getAttribute('aria-valuenow'), String(+(0.25 + 2 / 127).toFixed(4)));
    await page.clock.runFor(60);
    assert.equal(await mod.getAttribute('aria-valuenow'), '0.25', 'the store again after 250 ms');
    await context.close();
  });
});

describe('master controls', () => {
  it('polyphony and master tune write one gesture per change; the typed entry shows the range', async () => {
    const { page, context } = await framePage();
    await page.locator('[data-polyphony] button', { hasText: '32' }).click();
    assert.deepEqual(await gestures(page, 159), ['BPCFUI', 'SPVFUI 1', 'EPCFUI']);

    await clearLog(page);
    const slider = page.locator('[data-master-tune] .MuiSlider-root');
    const s = await slider.boundingBox();
    await page.mouse.move(s.x + s.width / 2, s.y + s.height / 2);
    await page.mouse.wheel(0, -100);
    await page.keyboard.down('Shift');
    await page.mouse.wheel(0, -100);
    await page.keyboard.up('Shift');
    const value = page.getByRole('button', { name: 'Master tune value' });
    assert.equal(await value.innerText(), '+4');
    assert.deepEqual(await gestures(page, 105), ['BPCFUI', `SPVFUI ${+(67 / 127).toFixed(6)}`, 'EPCFUI', 'BPCFUI', `SPVFUI ${+(68 / 127).toFixed(6)}`, 'EPCFUI']);
    await clearLog(page);
    await page.locator('[data-master-tune] .MuiSlider-thumb').dblclick();
    assert.equal(await value.innerText(), '0');
    assert.deepEqual((await gestures(page, 105)).slice(-3), ['BPCFUI', `SPVFUI ${+(64 / 127).toFixed(6)}`, 'EPCFUI']);

    await value.click();
    await page.locator('[data-value-entry]').waitFor();
    assert.equal(await page.locator('[data-range-caption]').innerText(), '-64..+63');
    const field = page.locator('[data-value-entry] input');
    await field.fill('64');
    await field.press('Enter');
    assert.equal(await page.locator('[data-value-entry]').count(), 1, '64 is refused');
    await field.fill('+63');
    await field.press('Enter');
    assert.equal(await value.innerText(), '+63');
    await context.close();
  });
});

describe('resize grip and meter', () => {
  it('the grip sends one size per frame, stops at the minimum, and sends the last size on release', async () => {
    const { page, context } = await framePage();
    const g = await page.getByRole('separator', { name: 'resize editor' }).boundingBox();
    const [x, y] = [g.x + 12, g.y + 12];
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let i = 1; i <= 50; i++) await page.mouse.move(x + i, y + i);
    await page.clock.runFor(17);
    assert.deepEqual(await resizes(page), [[1470, 950]]);
    // Far above: the height stops at 620, and moving further sends nothing.
    await page.mouse.move(x, y - 500);
    await page.clock.runFor(17);
    await page.mouse.move(x, y - 700);
    await page.clock.runFor(17);
    await page.mouse.move(x + 3, y - 700);
    await page.mouse.up();
    assert.deepEqual(await resizes(page), [[1470, 950], [1420, 620], [1423, 620]]);
    await context.close();
  });

  it('bars are empty without levels; a peak at -0.5 dB is red, at -3 dB white', async () => {
    const { page, context } = await framePage();
    const bar = page.locator('[data-meter-bar="0"]');
    const b = await bar.boundingBox();
    const column = (n) => Array.from({ length: n }, (_, i) => [b.x + b.width * 0.75, b.y + ((i + 0.5) * b.height) / n]);
    for (const p of await pixels(page, column(12))) assert.deepEqual(p.slice(0, 3), [0x16, 0x16, 0x16]);
    const peakY = (dB) => b.y + b.height * (-dB / 30);
    for (const [dB, colour] of [[-0.5, [0xff, 0x52, 0x52]], [-3, [0xd9, 0xd9, 0xd9]]]) {
      await page.evaluate((v) => window.SCVFD(0, v), dB);
      await page.evaluate((v) => window.SCVFD(0, -29), dB);
      await page.clock.runFor(17);
      const [p] = await pixels(page, [[b.x + b.width / 2, peakY(dB)]]);
      assert.ok(p.slice(0, 3).every((c, i) => Math.abs(c - colour[i]) < 40), `${dB} dB peak ${p}`);
      await page.clock.runFor(2100);
    }
    await context.close();
  });
});

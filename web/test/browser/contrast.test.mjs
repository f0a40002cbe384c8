// Text a user reads or clicks stands out from its ground at WCAG AA (4.5:1, large text 3:1) in
// every view the page shows, and the smallest labels grow with the window.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { lowContrastTexts } from './contrast.mjs';
import { hostSends, it, launch, openPage } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const REVERB_TYPE = 10 / 15;
const part = (extra) => ({ maxNotes: 1, receiveChannel: 0, lowNote: 0, highNote: 127, detune: 7, noteShift: 24, volume: 99, pan: 0, lfoSelect: 3, sourceName: 'Init', voiceNumber: 0, ...extra });
// A Performance with a silent part (drawn faded), a delay effect with its values shown, and
// every table present; no performance files, so the browser's filters are all empty.
const performance = {
  voices: [{ name: 'Lately Bass', path: 'Bass/Lately Bass.klv', isFactory: true }],
  performances: [],
  performanceActive: true,
  performanceName: 'Tables',
  performanceGeneration: '3',
  performanceParts: [part({ maxNotes: 4 }), part({ maxNotes: 0 }), part({})],
  performanceCommon: {
    assignMode: 0,
    effectSelect: 1,
    effectData: Array.from({ length: 55 }, (_, i) => (i < 7 ? [3, 20, 2, 90, 1, 1, 40][i] : 49)),
    microTuneTable: 2,
    microTuneKey: 0,
    microTuneOctave: Array.from({ length: 12 }, (_, i) => (60 + i) * 64),
    programTable: Array.from({ length: 128 }, (_, i) => i),
  },
  polyphony: 16,
};

describe('contrast', () => {
  // Each view: how to reach it from the Single view at start, and the box whose texts are checked.
  const VIEWS = [
    ['Single view with an effect', async (page) => page.evaluate((t) => window.SPVFD(107, t), REVERB_TYPE), '[data-synth-frame]'],
    ['Performance view with its hardware panel', async () => {}, '[data-synth-frame]', true],
    ['octave table', async (page) => {
      await page.locator('[data-performance-hardware-panel]').getByRole('button', { name: 'Edit octave table' }).click();
    }, '[data-table-editor="octave"] .MuiDialog-paper', true],
    ['preset browser with empty filters', async (page) => {
      await page.locator('[data-browser-toggle]').click();
    }, '[role="dialog"][aria-label="Presets"]', true],
  ];
  for (const [name, reach, root, inPerformance] of VIEWS) {
    it(`${name}: every text at 4.5:1 (3:1 large)`, async () => {
      const { page, context } = await openPage(env.browser, { host: 'initial', viewport: { width: 1420, height: 900 } });
      if (inPerformance) {
        await hostSends(page, 204, JSON.stringify(performance));
        await hostSends(page, 205, JSON.stringify({ performanceHardwareOpen: true }));
        await page.waitForSelector('[data-performance-hardware-panel]');
      }
      await reach(page);
      await page.waitForSelector(root);
      // Past any opening transition (nothing around it still fading in), with no pointer over a control.
      await page.mouse.move(0, 0);
      await page.waitForFunction((sel) => {
        for (let e = document.querySelector(sel); e; e = e.parentElement) if (getComputedStyle(e).opacity !== '1') return false;
        return true;
      }, root);
      assert.deepEqual(await lowContrastTexts(page, root), []);
      await context.close();
    });
  }

  it('"KEY OFF" and the meter scale grow with the window from 7 px at the smallest', async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial', viewport: { width: 1020, height: 620 } });
    const sizes = () =>
      page.evaluate(() => {
        const px = (e) => parseFloat(getComputedStyle(e).fontSize);
        const keyOff = [...document.querySelectorAll('[data-envelope-graph] text')].find((t) => t.textContent === 'KEY OFF');
        const scale = [...document.querySelectorAll('[data-output-meter] span')].find((s) => s.textContent === '-24');
        const mark = [...document.querySelectorAll('[data-master-volume] [data-slider-marks] div')].find((d) => d.textContent === '-24');
        return [px(keyOff), px(scale), px(mark)];
      });
    await page.waitForSelector('[data-envelope-graph] text');
    assert.deepEqual(await sizes(), [7, 7, 7]);
    await page.setViewportSize({ width: 1420, height: 900 });
    // The frame takes the new window's spacing with the new scales.
    await page.waitForFunction(() => document.querySelector('[data-synth-frame]').style.getPropertyValue('--header-h') === '34px');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    for (const px of await sizes()) assert.ok(px >= 9, `${px} px at 1420 × 900`);
    await context.close();
  });
});

// The whole page at the smallest, the default and a large window, in both languages: no two
// controls overlap and no text is larger than its box, in every view and dialog.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { layoutProblems } from './boxes.mjs';
import { hostSends, launch, openPage, RESULTS_DIR } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const DELAY_TYPE = 4 / 15;
const part = (extra) => ({ maxNotes: 1, receiveChannel: 0, lowNote: 0, highNote: 127, detune: 7, noteShift: 24, volume: 99, pan: 0, mute: false, lfoSelect: 3, lfoOwn: false, microTune: false, sourceName: 'Init', sourcePath: '', voiceNumber: 0, edited: false, ...extra });
const voices = Array.from({ length: 60 }, (_, i) => ({ name: `Voice ${i}`, path: `${['Bass', 'Keys', 'Lead'][i % 3]}/V${i}.klv`, isFactory: true, ...(i % 4 === 0 ? { tags: ['Lead'] } : {}) }));
const library = (performanceActive) => ({
  presetRoot: '/r',
  voices,
  performances: [{ name: 'Tables', path: 'Perf/Tables.klp' }],
  performanceActive,
  performanceName: 'Tables',
  performancePath: 'Perf/Tables.klp',
  performanceGeneration: '3',
  performanceParts: Array.from({ length: 8 }, (_, i) => part({ microTune: i === 0, sourceName: `Part voice ${i + 1}` })),
  performanceCommon: {
    assignMode: 0,
    effectSelect: 1,
    effectData: Array.from({ length: 55 }, (_, i) => (i < 7 ? [3, 20, 2, 90, 1, 1, 40][i] : 49)),
    microTuneTable: 2,
    microTuneKey: 0,
    microTuneOctave: Array.from({ length: 12 }, (_, i) => (60 + i) * 64),
    microTuneFull: Array.from({ length: 128 }, (_, i) => Math.max(13, Math.min(108, i)) * 64),
    programTable: Array.from({ length: 128 }, (_, i) => i),
  },
  performanceMultiTimbral: true,
  polyphony: 16,
});

describe('page layout', () => {
  for (const [w, h] of [[1020, 620], [1420, 900], [2000, 1200]]) {
    for (const lang of ['en', 'ja']) {
      it(`${w}×${h} ${lang}: every view and dialog without overlaps or oversized texts`, async () => {
        const { page, context, pageErrors } = await openPage(env.browser, { host: 'initial', viewport: { width: w, height: h } });
        await hostSends(page, 204, JSON.stringify(library(false)));
        await hostSends(page, 205, JSON.stringify({ lang }));
        await page.evaluate((t) => window.SPVFD(107, t), DELAY_TYPE);
        await page.waitForSelector('[data-effect-slot-panel] [data-effect-knob]');
        const problems = [];
        const check = async (name, root) => {
          await page.mouse.move(0, 0);
          await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
          problems.push(...(await page.evaluate(layoutProblems, root)).map((p) => `${name}: ${p}`));
          await page.screenshot({ path: path.join(RESULTS_DIR, `page-${name}-${w}x${h}-${lang}.png`) });
        };
        await check('single', '[data-synth-frame]');

        await page.locator('[data-browser-toggle]').click();
        await page.getByRole('dialog', { name: 'Presets' }).waitFor();
        await check('browser', '[role="dialog"][aria-label="Presets"]');
        await page.keyboard.press('Escape');
        await page.getByRole('dialog', { name: 'Presets' }).waitFor({ state: 'detached' });

        await hostSends(page, 204, JSON.stringify(library(true)));
        await hostSends(page, 205, JSON.stringify({ lang, performanceHardwareOpen: true }));
        await page.waitForSelector('[data-performance-hardware-panel]');
        await check('performance', '[data-synth-frame]');
        await page.locator('[data-performance-editor]').evaluate((e) => e.scrollTo(0, e.scrollHeight));
        await check('performance-end', '[data-synth-frame]');
        for (const [button, name] of [['Edit octave table', 'octave'], ['Edit full table', 'full'], ['Edit program change table', 'program']]) {
          await page.locator('[data-performance-hardware-panel]').getByRole('button', { name: button }).click();
          await page.locator(`[data-table-editor="${name}"] .MuiDialog-paper`).waitFor();
          await page.waitForTimeout(300);
          await check(`table-${name}`, `[data-table-editor="${name}"] .MuiDialog-paper`);
          await page.keyboard.press('Escape');
          await page.locator(`[data-table-editor="${name}"]`).waitFor({ state: 'detached' });
        }
        assert.deepEqual(problems, []);
        assert.deepEqual(pageErrors, []);
        await context.close();
      });
    }
  }
});

// The whole page at the smallest, the default and a large window, in both languages: the whole
// editor inside the window with nothing to scroll, no two controls overlap, no text is larger
// than its box and no two run together, and Japanese lines break by Japanese rules, in every
// view and dialog.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { layoutProblems, lineStartFaults } from './boxes.mjs';
import { hostSends, it, launch, openPage, RESULTS_DIR } from './harness.mjs';
import { TABLE_BUTTONS_JA } from './harness.mjs';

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

// Sizes as the eye sees them (screen pixels), for the proportions between window sizes.
function measures(view) {
  const px = (sel) => {
    const e = document.querySelector(sel);
    const k = e.getBoundingClientRect().width / e.offsetWidth;
    return parseFloat(getComputedStyle(e).fontSize) * k;
  };
  const rect = (sel) => document.querySelector(sel).getBoundingClientRect();
  if (view === 'single') {
    return {
      caption: px('[data-operator-area] [data-caption]'),
      'knob value': px('[data-operator-area] [data-value-text]'),
      'slider value': px('[data-operator-area] [data-volume-slider] [data-value-text]'),
      'effect knob': rect('[data-effect-slot-panel] [data-effect-knob]').height,
      'bottom row': rect('[data-bottom-row]').height,
    };
  }
  const rows = [...document.querySelectorAll('[data-part-row]')].map((r) => r.getBoundingClientRect());
  return {
    'part row pitch': rows[1].top - rows[0].top,
    // The band between the last part row and the button under the rows.
    'band above the hardware button': rect('[data-hardware-toggle]').top - rows[rows.length - 1].bottom,
  };
}

// How much of a dialog's content box its table's columns use.
function contentUse(sel) {
  const content = document.querySelector(`${sel} .MuiDialogContent-root`);
  const box = content.getBoundingClientRect();
  const pad = parseFloat(getComputedStyle(content).paddingLeft) * (box.width / content.offsetWidth);
  const right = Math.max(...[...content.querySelectorAll('[data-program-grid] > *, [data-tuning-grid] > *')].map((e) => e.getBoundingClientRect().right));
  return (right - box.left - pad) / (box.width - 2 * pad);
}

describe('page layout', () => {
  const seen = {};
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
          problems.push(...(await page.evaluate(lineStartFaults, root)).map((p) => `${name}: ${p}`));
          // Nothing of the editor lies past the window's edges or in a box to scroll.
          const hidden = await page.evaluate(() =>
            ['[data-synth-frame]', '[data-performance-editor]'].flatMap((sel) => {
              const e = document.querySelector(sel);
              const [x, y] = e ? [e.scrollWidth - e.clientWidth, e.scrollHeight - e.clientHeight] : [0, 0];
              return x > 0 || y > 0 ? [`${sel} scrolls ${x}×${y}`] : [];
            }),
          );
          problems.push(...hidden.map((p) => `${name}: ${p}`));
          await page.screenshot({ path: path.join(RESULTS_DIR, `page-${name}-${w}x${h}-${lang}.png`) });
        };
        await check('single', '[data-synth-frame]');
        const sizes = { ...(await page.evaluate(measures, 'single')) };

        await page.locator('[data-browser-toggle]').click();
        const presets = lang === 'ja' ? 'プリセット' : 'Presets';
        await page.getByRole('dialog', { name: presets }).waitFor();
        await check('browser', `[role="dialog"][aria-label="${presets}"]`);
        await page.keyboard.press('Escape');
        await page.getByRole('dialog', { name: presets }).waitFor({ state: 'detached' });

        await hostSends(page, 204, JSON.stringify(library(true)));
        await hostSends(page, 205, JSON.stringify({ lang, performanceHardwareOpen: true }));
        await page.waitForSelector('[data-performance-hardware-panel]');
        await check('performance', '[data-synth-frame]');
        Object.assign(sizes, await page.evaluate(measures, 'performance'));
        seen[`${w}x${h} ${lang}`] = sizes;
        await hostSends(page, 205, JSON.stringify({ lang, performanceHardwareOpen: false }));
        await page.waitForSelector('[data-performance-hardware-panel]', { state: 'detached' });
        await check('performance-no-hardware', '[data-synth-frame]');
        await hostSends(page, 205, JSON.stringify({ lang, performanceHardwareOpen: true }));
        await page.waitForSelector('[data-performance-hardware-panel]');
        for (const [button, name] of [['Edit octave table', 'octave'], ['Edit full table', 'full'], ['Edit program change table', 'program']]) {
          await page.locator('[data-performance-hardware-panel]').getByRole('button', { name: lang === 'ja' ? TABLE_BUTTONS_JA[button] : button }).click();
          await page.locator(`[data-table-editor="${name}"] .MuiDialog-paper`).waitFor();
          await page.waitForTimeout(300);
          await check(`table-${name}`, `[data-table-editor="${name}"] .MuiDialog-paper`);
          if (name !== 'octave') {
            const use = await page.evaluate(contentUse, `[data-table-editor="${name}"]`);
            if (use < 0.9) problems.push(`table-${name}: its columns use ${Math.round(use * 100)} % of the dialog's width`);
          }
          await page.keyboard.press('Escape');
          await page.locator(`[data-table-editor="${name}"]`).waitFor({ state: 'detached' });
        }
        assert.deepEqual(problems, []);
        assert.deepEqual(pageErrors, []);
        await context.close();
      });
    }
  }

  // A large window shows the page as the default one does, only larger: every size grows with
  // the window's height (the page keeps its proportions at the default size's aspect or wider).
  it('2000×1200 keeps the proportions of 1420×900', () => {
    for (const lang of ['en', 'ja']) {
      const [small, large] = [seen[`1420x900 ${lang}`], seen[`2000x1200 ${lang}`]];
      assert.ok(small && large, 'both sizes measured');
      const off = Object.keys(small)
        .map((k) => [k, large[k] / small[k] / (1200 / 900)])
        .filter(([, r]) => Math.abs(r - 1) > 0.06)
        .map(([k, r]) => `${k}: ${small[k].toFixed(1)} → ${large[k].toFixed(1)} px (${r.toFixed(2)} of the window's growth)`);
      assert.deepEqual(off, [], lang);
    }
  });
});

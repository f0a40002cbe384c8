// The preset browser's logic on 10,000 synthetic entries in headless Chromium: deriving the items
// (tags, sources, haystacks, one collator sort), then per keystroke the filter and the counts.
// Targets: derivation under 150 ms; filter and counts under 50 ms per keystroke.
// Run by hand: node bench/web/browser-state.mjs [runs]
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from '../../web/node_modules/vite/dist/node/index.js';
import { launch } from '../../web/test/browser/harness.mjs';

const RUNS = Number(process.argv[2] ?? 5);
const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web');
const out = mkdtempSync(path.join(os.tmpdir(), 'kelvorin-bench-'));
await build({
  root: web,
  logLevel: 'silent',
  configFile: false,
  build: { outDir: out, lib: { entry: path.join(web, 'src/presets/browserItems.ts'), name: 'BrowserItems', formats: ['iife'], fileName: () => 'items.js' }, minify: true },
});
const code = readFileSync(path.join(out, 'items.js'), 'utf8');
rmSync(out, { recursive: true, force: true });

const env = await launch();
try {
  const context = await env.browser.newContext();
  const page = await context.newPage();
  await page.setContent('<!doctype html><title>bench</title>');
  await page.addScriptTag({ content: code });
  const result = await page.evaluate((runs) => {
    const B = window.BrowserItems;
    const folders = ['Bass', 'Keys/Organ', 'Pads', '- Amy/Leads', '- Zed', 'Drums & Perc', 'Misc/Deep/Er'];
    const words = ['Warm', 'Bright', 'Élan', 'Soft', 'Hard', 'Glass', 'Wood', 'Dark', 'Wide', 'Tiny'];
    const entries = Array.from({ length: 10000 }, (_, i) => {
      const folder = folders[i % folders.length];
      const name = `${['BAS_', 'LD ', 'PD ', ''][i % 4]}${words[i % 10]} ${words[(i * 7) % 10]} ${i}`;
      return { name, path: `${folder}/${name}.klv`, isFactory: i % 3 !== 0, ...(i % 11 === 0 ? { tags: ['Lead', 'Bass'] } : {}) };
    });
    const derive = [];
    let items = [];
    for (let r = 0; r < runs; r++) {
      const t0 = performance.now();
      items = B.deriveItems(entries, "en");
      if (r === 0) { const t1 = performance.now(); entries.map(B.deriveItem); window.__mapOnly = performance.now() - t1; }
      derive.push(performance.now() - t0);
    }
    const ctx = { favorites: entries.slice(0, 200).map((e) => e.path), recents: entries.slice(0, 30).map((e) => e.path) };
    const keystroke = [];
    for (let r = 0; r < runs; r++) {
      for (const query of ['w', 'wa', 'war', 'warm', 'warm ', 'warm b', 'warm br']) {
        const filter = { source: { kind: 'all' }, query, tags: ['Bass'], untagged: false };
        const t0 = performance.now();
        B.filterItems(items, filter, ctx);
        B.countItems(items, filter, ctx);
        keystroke.push(performance.now() - t0);
      }
    }
    return { derive, keystroke, mapOnly: window.__mapOnly };
  }, RUNS);
  const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
  const worst = (a) => Math.max(...a);
  console.log(`derive 10,000 items: median ${median(result.derive).toFixed(1)} ms, worst ${worst(result.derive).toFixed(1)} ms over ${RUNS} runs`);
  console.log(`(deriving without the sort: ${result.mapOnly.toFixed(1)} ms)`);
  console.log(`filter and counts per keystroke: median ${median(result.keystroke).toFixed(1)} ms, worst ${worst(result.keystroke).toFixed(1)} ms`);
  if (worst(result.derive) > 150 || worst(result.keystroke) > 50) {
    console.log('FAIL: derivation over 150 ms or a keystroke over 50 ms');
    process.exitCode = 1;
  }
} finally {
  await env.close();
}

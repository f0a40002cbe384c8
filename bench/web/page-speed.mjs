// The page's speed beside an earlier build of it, in one browser, the two pages' runs interleaved
// (A B A B ...) so that a changing machine load falls on both: the cold start, the idle storm's
// busy share and longest task, a knob drag and an envelope drag (frames per second and the
// longest frame), and the page file's size. Prints both pages' figures and the ratios new/old.
//
// The earlier page is built once from a git revision into build/page-speed/<rev>/ (its web/
// folder from `git archive`, this tree's node_modules), then reused.
// Run by hand, after "npm run build" in web/: node bench/web/page-speed.mjs <rev> [runs] [storm seconds]
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, statSync, symlinkSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launch, PAGE_URL, WEB_ROOT } from '../../web/test/browser/harness.mjs';
import { coldStart, envelopeDrag, idleStorm, knobDrag, median } from './pageMeasures.mjs';

const [rev, runsArg, secondsArg] = process.argv.slice(2);
if (!rev) {
  console.error('usage: node bench/web/page-speed.mjs <git revision of the earlier page> [runs (5)] [storm seconds (10)]');
  process.exit(2);
}
const RUNS = Number(runsArg ?? 5);
const SECONDS = Number(secondsArg ?? 10);
const REPO = path.resolve(WEB_ROOT, '..');

/** The earlier page's file, built on first use. */
function buildEarlierPage() {
  const commit = execFileSync('git', ['-C', REPO, 'rev-parse', '--short', rev], { encoding: 'utf8' }).trim();
  const dir = path.join(REPO, 'build', 'page-speed', commit);
  const page = path.join(dir, 'web', 'dist', 'index.html');
  if (existsSync(page)) return page;
  mkdirSync(dir, { recursive: true });
  execFileSync('sh', ['-c', `git -C "${REPO}" archive ${commit} web | tar -x -C "${dir}"`], { stdio: 'inherit' });
  if (!existsSync(path.join(dir, 'web', 'node_modules'))) symlinkSync(path.join(WEB_ROOT, 'node_modules'), path.join(dir, 'web', 'node_modules'));
  execFileSync('npm', ['run', 'build'], { cwd: path.join(dir, 'web'), stdio: 'inherit' });
  return page;
}

const pages = [
  { name: `old (${rev})`, url: pathToFileURL(buildEarlierPage()).href },
  { name: 'new', url: PAGE_URL },
];
for (const p of pages) p.bytes = statSync(fileURLToPath(p.url)).size;

// Each figure: its name, how to read it from a run's result, the unit, and whether the
// median or the worst of the runs is reported.
const FIGURES = [
  ['cold start', 'cold', (r) => r.page, 'ms', 'median'],
  ['idle storm busy share', 'storm', (r) => 100 * r.busyShare, '%', 'median'],
  ['idle storm CPU share', 'storm', (r) => 100 * r.cpuShare, '%', 'median'],
  ['idle storm longest task', 'storm', (r) => r.longest, 'ms', 'worst'],
  ['knob drag frames', 'knob', (r) => r.fps, '/s', 'median'],
  ['knob drag longest frame', 'knob', (r) => r.longestFrame, 'ms', 'worst'],
  ['knob drag longest task', 'knob', (r) => r.longest, 'ms', 'worst'],
  ['envelope drag frames', 'envelope', (r) => r.fps, '/s', 'median'],
  ['envelope drag longest frame', 'envelope', (r) => r.longestFrame, 'ms', 'worst'],
  ['envelope drag longest task', 'envelope', (r) => r.longest, 'ms', 'worst'],
];

const env = await launch();
try {
  const runs = pages.map(() => ({ cold: [], storm: [], knob: [], envelope: [] }));
  for (let i = 0; i < RUNS; i++) {
    for (const [k, p] of pages.entries()) {
      runs[k].cold.push(await coldStart(env.browser, p.url));
      runs[k].storm.push(await idleStorm(env.browser, { url: p.url, seconds: SECONDS, traceName: `page-speed-trace-${k}.json` }));
      runs[k].knob.push(await knobDrag(env.browser, p.url));
      runs[k].envelope.push(await envelopeDrag(env.browser, p.url));
    }
    console.log(`round ${i + 1} of ${RUNS}: cold ${runs.map((r) => r.cold.at(-1).page.toFixed(0)).join(' / ')} ms, busy ${runs.map((r) => (100 * r.storm.at(-1).busyShare).toFixed(1)).join(' / ')} %, CPU ${runs.map((r) => (100 * r.storm.at(-1).cpuShare).toFixed(1)).join(' / ')} %`);
  }
  const pad = (s, n) => String(s).padStart(n);
  console.log(`\n${'figure'.padEnd(30)}${pad(pages[0].name, 16)}${pad(pages[1].name, 12)}${pad('new/old', 10)}`);
  for (const [name, key, read, unit, how] of FIGURES) {
    const values = runs.map((r) => r[key].map(read));
    const [a, b] = values.map((v) => (how === 'median' ? median(v) : Math.max(...v)));
    console.log(`${`${name} (${how}, ${unit})`.padEnd(30)}${pad(a.toFixed(1), 16)}${pad(b.toFixed(1), 12)}${pad((b / a).toFixed(2), 10)}`);
  }
  console.log(`${'page file (bytes)'.padEnd(30)}${pad(pages[0].bytes, 16)}${pad(pages[1].bytes, 12)}${pad((pages[1].bytes / pages[0].bytes).toFixed(3), 10)}`);
  for (const [k, p] of pages.entries()) {
    console.log(`${p.name} runs: cold ${runs[k].cold.map((r) => r.page.toFixed(0)).join(' ')} ms; busy ${runs[k].storm.map((r) => (100 * r.busyShare).toFixed(1)).join(' ')} %; CPU ${runs[k].storm.map((r) => (100 * r.cpuShare).toFixed(1)).join(' ')} %`);
  }
} finally {
  await env.close();
}

// The plug-in's idle pushes for 10 s at 50 Hz, in the built page (web/dist) with the mock host:
// each tick six control values (meters and wheel positions), 20 parameter values and a
// state-only library message. Reports the main thread's busy share and the long tasks (target:
// under 25 % busy, no long task over 50 ms), and the cold start: navigation to the first frame
// with controls while the initial state is pushed at load (target: under 1.5 s).
// Run by hand: node bench/web/idle-storm.mjs [seconds]
import { launch } from '../../web/test/browser/harness.mjs';
import { coldStart, idleStorm, median } from './pageMeasures.mjs';

const SECONDS = Number(process.argv[2] ?? 10);
const COLD_RUNS = 5;

const env = await launch();
try {
  const coldRuns = [];
  for (let i = 0; i < COLD_RUNS; i++) coldRuns.push(await coldStart(env.browser));
  const coldPage = median(coldRuns.map((r) => r.page));
  const coldWall = median(coldRuns.map((r) => r.wall));

  const result = await idleStorm(env.browser, { seconds: SECONDS });
  console.log(`idle storm: ${result.ticks} ticks in ${(result.elapsed / 1000).toFixed(1)} s, ${result.frames} frames`);
  console.log(`  main thread busy ${(result.busyShare * 100).toFixed(1)} % (target < 25 %), its CPU time ${(result.cpuShare * 100).toFixed(1)} %; a tick until its handling is done: ${(result.handlerMs / result.ticks).toFixed(2)} ms, late frames ${result.frameOverMs.toFixed(0)} ms`);
  console.log(`  long tasks: ${result.longTasks.length}, longest ${result.longest.toFixed(0)} ms (target none over 50 ms)`);
  console.log(`cold start, median of ${COLD_RUNS}: ${coldPage.toFixed(0)} ms from navigation to the first frame with controls (target < 1500 ms); ${coldWall} ms with the browser context's creation`);
  console.log(`  runs (page clock): ${coldRuns.map((r) => r.page.toFixed(0)).join(' ')}`);
} finally {
  await env.close();
}

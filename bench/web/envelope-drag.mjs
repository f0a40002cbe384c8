// A 2 s drag of OP1's D1R / D1L handle at about 120 pointer events per second while meters
// arrive at 50 Hz, in the built page (web/dist) with the mock host. Reports frames drawn, SPVFUI
// messages per frame (at most one per parameter per frame) and long tasks; the target is no long
// task over 50 ms. Run by hand: node bench/web/envelope-drag.mjs
import { launch } from '../../web/test/browser/harness.mjs';
import { envelopeDrag } from './pageMeasures.mjs';

const env = await launch();
try {
  const r = await envelopeDrag(env.browser);
  console.log(`pointer events: ${r.moves} in ${r.seconds.toFixed(2)} s (${(r.moves / r.seconds).toFixed(0)}/s)`);
  console.log(`frames drawn: ${r.frames} (${r.fps.toFixed(0)}/s, longest gap ${r.longestFrame.toFixed(1)} ms)`);
  console.log(`SPVFUI sent: ${r.spvfui} (${(r.spvfui / Math.max(1, r.frames)).toFixed(2)} per frame; most for one parameter in one frame: ${r.mostPerFrame})`);
  console.log(`long tasks: ${r.longTasks.length}, longest ${r.longest.toFixed(1)} ms`);
  if (r.longest > 50 || r.mostPerFrame > 1) {
    console.log('FAIL: a long task over 50 ms, or a parameter written twice in a frame');
    process.exitCode = 1;
  }
} finally {
  await env.close();
}

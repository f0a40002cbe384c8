// A 2 s knob drag at about 120 pointer events per second while meters arrive at 50 Hz, in the
// built page (web/dist) with the mock host. Reports frames drawn, SPVFUI messages and long
// tasks; the target is no long task over 50 ms. Run by hand: node bench/web/knob-drag.mjs
import { launch } from '../../web/test/browser/harness.mjs';
import { knobDrag } from './pageMeasures.mjs';

const env = await launch();
try {
  const r = await knobDrag(env.browser);
  console.log(`pointer events: ${r.moves} in ${r.seconds.toFixed(2)} s (${(r.moves / r.seconds).toFixed(0)}/s)`);
  console.log(`frames drawn: ${r.frames} (${r.fps.toFixed(0)}/s, longest gap ${r.longestFrame.toFixed(1)} ms)`);
  console.log(`SPVFUI sent: ${r.posted.filter((m) => m.msg === 'SPVFUI').length}`);
  console.log(`long tasks: ${r.longTasks.length}, longest ${r.longest.toFixed(1)} ms`);
  if (r.longest > 50) {
    console.log('FAIL: a long task over 50 ms');
    process.exitCode = 1;
  }
} finally {
  await env.close();
}

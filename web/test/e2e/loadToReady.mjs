// One run of the bridge scenario "load report to page ready": prints the page time from its
// load report to the moment it is ready, in ms. tools/bench_bridge.sh repeats it.
import { launch } from '../browser/harness.mjs';
import { startBridge, waitFor } from './bridgeHost.mjs';

const env = await launch();
const bridge = await startBridge(env.browser, {});
try {
  const ready = await waitFor(() => bridge.page.evaluate(() => window.__readyAt !== undefined), 20000);
  if (!ready) throw new Error('the page never became ready');
  const readyAt = await bridge.page.evaluate(() => window.__readyAt);
  console.log(`loadToReadyMs=${(readyAt - bridge.loadedAt()).toFixed(1)}`);
} finally {
  await bridge.stop();
  await env.close();
}

import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { after, before, describe } from 'node:test';
import { it, launch, openPage } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

// Chromium's browser process: the child of this test process that Playwright started.
function browserPid() {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (stat.includes('(chromium)') && parent === process.pid) return Number(entry);
    } catch {
      // It ended while the list was read.
    }
  }
  throw new Error('no Chromium child of this process');
}

describe('the browser of a test file', () => {
  let runs = 0;
  it('a test during which the browser process ends runs once more in a new one', async () => {
    runs++;
    const { page, context } = await openPage(env.browser);
    if (runs === 1) process.kill(browserPid(), 'SIGKILL');
    assert.equal(await page.evaluate(() => 1 + 1), 2);
    await context.close();
  });
  it('the tests after it have the new browser; a crashed page alone is not run again', async () => {
    assert.equal(runs, 2);
    const { page, context } = await openPage(env.browser);
    await assert.rejects(page.goto('chrome://crash'));
    assert.equal(env.ended(), false);
    await context.close();
  });
});

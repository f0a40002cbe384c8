// Runs the real plug-in object (the native test program bridge_host) behind the built page in
// headless Chromium: every object the page posts goes to the program as JSON text, the page's
// load is reported, and the program's scripts are evaluated in the page strictly one after
// another, their results sent back. The program runs in a private home, data and temp folder.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { openPage } from '../browser/harness.mjs';

export const BRIDGE_HOST = process.env.BRIDGE_HOST || '';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls until the predicate holds or the time is up; returns whether it held. */
export async function waitFor(predicate, timeoutMs = 5000, stepMs = 20) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await predicate()) return true;
    if (Date.now() > end) return false;
    await sleep(stepMs);
  }
}

export async function startBridge(browser, { reportLoad = true } = {}) {
  if (!existsSync(BRIDGE_HOST)) throw new Error(`no bridge_host at "${BRIDGE_HOST}" (set BRIDGE_HOST)`);
  const home = mkdtempSync(path.join(os.tmpdir(), 'kelvorin-bridge-'));
  const env = {
    ...process.env,
    HOME: home,
    TMPDIR: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
  };
  const child = spawn(BRIDGE_HOST, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const startedAt = Date.now();
  const scripts = [];      // every script the native side sent, in order
  const posts = [];        // every page message, with the time since start
  const replies = [];      // answers to test commands
  let page = null;
  let closed = false;
  let loadedAt = null;
  const send = (obj) => {
    if (!closed) child.stdin.write(`${JSON.stringify(obj)}\n`);
  };

  // Scripts wait until the page exists, then run strictly in order, each finished before the
  // next starts. What queued up meanwhile goes to the page in one evaluation (CDP round trips
  // are slower than the idle tick), still one script after another.
  const pending = [];
  let pumping = false;
  let pageReady;
  const pageOpened = new Promise((r) => { pageReady = r; });
  const pump = async () => {
    if (pumping) return;
    pumping = true;
    await pageOpened;
    while (pending.length > 0) {
      const batch = pending.splice(0, pending.length);
      const body = batch
        .map((m) => `(function(){try{return [true, (${m.script})];}catch(e){return [false];}})()`)
        .join(',');
      let results = [];
      try {
        results = await page.evaluate(`[${body}]`);
      } catch (err) {
        if (!closed) console.error(`bridge harness: a batch of ${batch.length} scripts failed: ${String(err).slice(0, 300)}`);
        results = [];
      }
      batch.forEach((m, i) => {
        if (m.id === null) return;
        const r = results[i];
        send({ t: 'result', id: m.id, value: r && r[0] && r[1] !== undefined ? JSON.stringify(r[1]) : null });
      });
    }
    pumping = false;
  };
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const msg = JSON.parse(line);
    if (msg.t !== 'eval') {
      replies.push(msg);
      return;
    }
    scripts.push(msg.script);
    pending.push(msg);
    void pump();
  });

  const opened = await openPage(browser, {
    host: false,
    initScript: () => {
      window.webkit = {
        messageHandlers: { callback: { postMessage: (m) => window.__toHost(JSON.stringify(m), performance.now()) } },
      };
      // The load report goes at the page's own load event, as the web view reports it.
      window.addEventListener('load', () => window.__loaded(performance.now()));
      // When the page became ready (its splash hidden), in the page's time.
      document.addEventListener('DOMContentLoaded', () => {
        const splash = document.getElementById('splash');
        if (!splash) return;
        new MutationObserver(() => {
          if (window.__readyAt === undefined && splash.classList.contains('hidden')) window.__readyAt = performance.now();
        }).observe(splash, { attributes: true, attributeFilter: ['class'] });
      });
    },
    beforeGoto: async (p) => {
      // Times are the page's own (ms since its navigation started).
      await p.exposeFunction('__toHost', (text, at) => {
        posts.push({ at, message: JSON.parse(text) });
        send({ t: 'post', json: text });
      });
      await p.exposeFunction('__loaded', (at) => {
        loadedAt = at;
        if (reportLoad) send({ t: 'loaded' });
      });
    },
  });
  page = opened.page;
  pageReady();

  return {
    ...opened,
    startedAt,
    loadedAt: () => loadedAt,
    scripts,
    posts,
    send,
    log: () => {
      try {
        return readFileSync(path.join(home, 'kelvorin.log'), 'utf8').split('\n').map((l) => l.replace(/^\[[^\]]*\] /, ''));
      } catch {
        return [];
      }
    },
    async reports() {
      const before = replies.length;
      send({ t: 'reports' });
      await waitFor(() => replies.length > before, 5000);
      return replies[replies.length - 1].items;
    },
    tagged: (tag) => posts.filter((p) => p.message.msg === 'SAMFUI' && p.message.msgTag === tag),
    async stop() {
      send({ t: 'quit' });
      closed = true;
      child.stdin.end();
      await Promise.race([new Promise((r) => child.once('exit', r)), sleep(3000)]);
      if (child.exitCode === null) process.kill(child.pid, 'SIGKILL');
      await opened.context.close().catch(() => {});
      rmSync(home, { recursive: true, force: true });
    },
  };
}

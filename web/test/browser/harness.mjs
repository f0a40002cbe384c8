// Opens the built page in Debian's headless Chromium, optionally with a mock host that
// records every message the page posts. Never downloads a browser.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { it as nodeIt } from 'node:test';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const WEB_ROOT = path.resolve(here, '..', '..');
export const PAGE_URL = pathToFileURL(path.join(WEB_ROOT, 'dist', 'index.html')).href;
export const RESULTS_DIR = path.join(WEB_ROOT, 'test-results');
export const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
export const WAIT_LIMIT_MS = 180_000;

export const fixture = (name) => path.join(WEB_ROOT, 'test', 'fixtures', 'bridge', name);
export const b64 = (text) => Buffer.from(text, 'utf8').toString('base64');
export const unb64 = (data) => Buffer.from(String(data), 'base64').toString('utf8');
export const SCHEMA_TEXT = readFileSync(fixture('param-schema.json'), 'utf8').trim();

/** Japanese texts need a system font; without one they show as missing-glyph boxes. */
function requireJapaneseFont() {
  let fonts = '';
  try {
    fonts = execFileSync('fc-list', [':lang=ja'], { encoding: 'utf8' });
  } catch {
    fonts = '';
  }
  if (!fonts.trim()) {
    throw new Error('no Japanese font: "fc-list :lang=ja" finds none; install Debian\'s fonts-noto-cjk (tools/setup.sh does)');
  }
}

// The browser of this test process (each test file runs in a process of its own), for `it`.
let current = null;

async function startBrowser(env) {
  // Playwright starts every launch with a fresh temporary --user-data-dir of its own.
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
  env.browser = browser;
}

export async function launch() {
  requireJapaneseFont();
  if (!existsSync(fileURLToPath(PAGE_URL))) throw new Error('dist/index.html is missing: run "npm run build" first');
  if (!existsSync(CHROMIUM)) throw new Error(`no Chromium at ${CHROMIUM} (tools/setup.sh installs the chromium package)`);
  const env = {
    browser: null,
    closing: false,
    // Whether the browser process ended without being asked to.
    ended: () => !env.closing && !env.browser.isConnected(),
    restart: () => startBrowser(env),
    async close() {
      env.closing = true;
      await env.browser.close();
    },
  };
  await startBrowser(env);
  mkdirSync(RESULTS_DIR, { recursive: true });
  current = env;
  return env;
}

/**
 * node:test's `it`, which runs a test once more in a new browser when Chromium's browser process
 * ended during it (seen once on a loaded CI machine: every later test of the file failed with
 * "browser has been closed"). A page that crashes only its own renderer fails as before: the
 * browser stays up, and the test's own error stands.
 */
export function it(name, ...rest) {
  const fn = rest.pop();
  return nodeIt(name, ...rest, async (...args) => {
    try {
      return await fn(...args);
    } catch (error) {
      if (!current?.ended()) throw error;
      // Playwright's message holds the browser's own last lines; its bus complaints say nothing here.
      const said = String(error.message).split('\n').filter((l) => !/dbus/.test(l));
      console.error(`"${name}": Chromium's browser process ended during the test; it runs once more in a new browser.\n${said.join('\n')}`);
      await current.restart();
      return await fn(...args);
    }
  });
}

/** The mock host: a web-kit message handler named "callback" that records each message. */
function mockHostScript() {
  window.__posted = [];
  window.webkit = {
    messageHandlers: {
      callback: { postMessage: (m) => window.__posted.push(JSON.parse(JSON.stringify(m))) },
    },
  };
}

/**
 * A fresh page. With `host` the mock host is injected before the page's scripts run; with
 * `clock` the page's timers are faked so the test moves time itself. `url` opens another build
 * of the page (a benchmark compares two).
 */
export async function openPage(browser, { host = false, clock = false, viewport = { width: 1420, height: 900 }, deviceScaleFactor = 1, initScript = null, beforeGoto = null, url = PAGE_URL } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor });
  // Every wait is for its event; the limit only ends a stuck test, and a machine at a load of 60
  // takes longer than Playwright's 30 s to load the page.
  context.setDefaultTimeout(WAIT_LIMIT_MS);
  const page = await context.newPage();
  const consoleLines = [];
  const pageErrors = [];
  page.on('console', (m) => consoleLines.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  // Nothing may leave the page: every request other than the page file itself is recorded.
  const requests = [];
  context.on('request', (request) => {
    const asked = request.url();
    if (asked !== url && !asked.startsWith('data:')) requests.push(asked);
  });
  if (clock) {
    // Time stands still until the test moves it. The installed clock runs
    // until the pause arrives, which on a loaded machine can take seconds:
    // the pause lies far enough ahead that it is never already past.
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(3_600_000);
  }
  if (host) await page.addInitScript(mockHostScript);
  if (initScript) await page.addInitScript(initScript);
  if (beforeGoto) await beforeGoto(page);
  await page.goto(url);
  if (host === 'initial') await sendInitialState(page);
  return { page, context, consoleLines, pageErrors, requests };
}

const HOST_TO_PAGE = JSON.parse(readFileSync(fixture('host-to-page.json'), 'utf8'));
const hostCall = (name) => {
  const entry = HOST_TO_PAGE.find((e) => e.name === name);
  if (!entry) throw new Error(`no fixture call ${name}`);
  return entry.call;
};

/** SPVFD of every parameter at its schema default, as the plug-in formats it ("%f"). */
function defaultValueCalls() {
  return JSON.parse(SCHEMA_TEXT).params.map((p) => {
    const v = p.max > p.min ? (p.default - p.min) / (p.max - p.min) : 0;
    return `SPVFD(${p.id}, ${v.toFixed(6)})`;
  });
}

/**
 * The plug-in's initial state, in its order, one script per call: the whole schema, 320 values, the
 * real values (207), bank state, library, preferences, MIDI ports and learn state.
 */
export function initialStateCalls() {
  const realValues = readFileSync(fixture('param-real-values-320.bin')).toString('base64');
  const schema = b64(SCHEMA_TEXT);
  const calls = [
    `SAMFD(-1, ${schema.length + 1}, '${schema}')`,
    ...defaultValueCalls(),
    `SAMFD(207, ${realValues.length + 1}, '${realValues}')`,
    hostCall('bankStateRestore'),
    hostCall('presetLibrary'),
    hostCall('uiPrefs'),
    hostCall('midiPortList'),
    hostCall('midiLearnStateNone'),
  ];
  return calls;
}

/** Sends the initial state one evaluation at a time, each waiting for the last. */
export async function sendInitialState(page) {
  for (const call of initialStateCalls()) await page.evaluate(call);
}

/**
 * An init script that pushes the initial state as the plug-in does: all of it at the load event,
 * each call a task of its own, with no round trip of a test driver in between.
 */
export function pushInitialStateAtLoad() {
  const calls = initialStateCalls();
  return `window.addEventListener('load', () => { for (const call of ${JSON.stringify(calls)}) setTimeout(() => (0, eval)(call), 0); });`;
}

export const posted = (page) => page.evaluate(() => window.__posted);
export async function taggedTexts(page, tag) {
  return (await posted(page)).filter((m) => m.msg === 'SAMFUI' && m.msgTag === tag).map((m) => unb64(m.data));
}

/** Calls the page's entry point as the plug-in's script evaluation would. */
/**
 * Resolves once the page has handled the host scripts sent before and shown them: it queues them
 * and handles them in a message-channel task, and a message posted after that one is delivered
 * after it; the controls hear of the host's values at the next frame, and a frame callback asked
 * for after that one runs after it. Under a test clock, which holds frames back, they hear at once.
 */
export const hostHandled = (page) =>
  page.evaluate(() => new Promise((resolve) => {
    const channel = new MessageChannel();
    const frames = /\[native code\]/.test(Function.prototype.toString.call(window.requestAnimationFrame));
    channel.port1.onmessage = () => (frames ? requestAnimationFrame(() => resolve()) : resolve());
    channel.port2.postMessage(0);
  }));

export async function hostSends(page, tag, text) {
  const data = text === '' ? '' : b64(text);
  await page.evaluate(([t, d]) => window.SAMFD(t, d.length ? d.length + 1 : 0, d), [tag, data]);
  await hostHandled(page);
}

export const LIBRARY = JSON.stringify({
  presetRoot: '/home/user/Documents/Kelvorin',
  voices: [{ name: 'Lately Bass', path: 'Bass/Lately Bass.klv', isFactory: true }],
  performances: [],
  performanceActive: false,
  polyphony: 16,
});

/** In the page: the pixels (ImageData) of a base64 PNG. Passed to page.evaluate as a string. */
async function pngPixels(data) {
  const img = new Image();
  img.src = `data:image/png;base64,${data}`;
  await img.decode();
  const c = document.createElement('canvas');
  c.width = img.width;
  c.height = img.height;
  const g = c.getContext('2d');
  g.drawImage(img, 0, 0);
  return g.getImageData(0, 0, c.width, c.height);
}

/** Makes `window.pngPixels(base64)` available to the page's evaluations. */
export const installPngPixels = (page) => page.evaluate(`window.pngPixels = ${pngPixels.toString()}`);

/** Colours of the page's screenshot at the given points (CSS pixels). */
export async function pixels(page, points) {
  const png = (await page.screenshot()).toString('base64');
  await installPngPixels(page);
  return page.evaluate(async ([data, pts]) => {
    const img = await window.pngPixels(data);
    return pts.map(([x, y]) => {
      const i = (Math.round(y) * img.width + Math.round(x)) * 4;
      return Array.from(img.data.slice(i, i + 3));
    });
  }, [png, points]);
}

/** A Performance part's snapshot as the plug-in sends it; `extra` replaces fields. */
export const perfPart = (extra) => ({ maxNotes: 2, receiveChannel: 0, lowNote: 0, highNote: 127, detune: 7, noteShift: 24, volume: 99, pan: 0, mute: false, lfoSelect: 3, lfoOwn: false, microTune: false, sourceName: 'Init', sourcePath: '', voiceNumber: 0, edited: false, ...extra });

/** The Performance hardware panel's table buttons by their English names, as a Japanese page names them. */
export const TABLE_BUTTONS_JA = {
  'Edit octave table': 'オクターブテーブルを編集',
  'Edit full table': 'フルキーボードテーブルを編集',
  'Edit program change table': 'プログラムチェンジテーブルを編集',
};

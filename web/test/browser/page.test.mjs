import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { readFileSync } from 'node:fs';
import { fixture, hostHandled, hostSends, it, launch, LIBRARY, openPage, posted, pushInitialStateAtLoad, RESULTS_DIR, SCHEMA_TEXT, taggedTexts } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const REQUEST_INIT = 222;
const EDITOR_DRAWN = 223;

describe('without a host', () => {
  it('shows the whole frame with the waiting note and hides the splash', async () => {
    const { page, context, pageErrors, requests } = await openPage(env.browser);
    await page.waitForSelector('[data-synth-frame]');
    await page.waitForSelector('#splash.hidden', { state: 'attached' });
    assert.equal(await page.locator('[data-waiting-schema]').innerText(), 'waiting for parameter schema from host...');
    for (const region of ['[data-preset-bar]', '[data-voice-column]', '[data-operator-area]', '[data-wheels]', '[data-effect-panel]', '[data-language-switch]']) {
      assert.equal(await page.locator(region).count(), 1, region);
    }
    assert.equal(await page.getByRole('tab', { name: 'Single mode' }).isDisabled(), true);
    assert.equal(await page.locator('img[alt="Kelvorin"]').evaluate((img) => img.naturalWidth > 0), true);
    assert.equal(await page.evaluate(() => document.fonts.check('16px Jost')), true);
    await page.screenshot({ path: path.join(RESULTS_DIR, 'no-host.png') });
    assert.deepEqual(pageErrors, []);
    assert.deepEqual(requests, []);
    assert.equal(await page.evaluate(() => window.__vzorFirstError ?? null), null);
    await context.close();
  });

  it('never lets Ctrl with "+" zoom', async () => {
    const { page, context } = await openPage(env.browser);
    await page.waitForSelector('[data-synth-frame]');
    const prevented = await page.evaluate(() => {
      const e = new KeyboardEvent('keydown', { key: '+', code: 'Equal', ctrlKey: true, cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    });
    assert.equal(prevented, true);
    await context.close();
  });
});

describe('start-up failure', () => {
  it('shows the first error on the splash 5 s after a failed start', async () => {
    // The view tree cannot mount: the main module's start-up throws "root element not found".
    const hideRoot = () => {
      const byId = Document.prototype.getElementById;
      Document.prototype.getElementById = function (id) {
        return id === 'root' ? null : byId.call(this, id);
      };
    };
    const { page, context } = await openPage(env.browser, { clock: true, initScript: hideRoot });
    await page.clock.runFor(4900);
    assert.equal(await page.locator('[data-startup-failure]').count(), 0);
    await page.clock.runFor(200);
    const text = await page.locator('[data-startup-failure]').innerText();
    assert.match(text, /^Kelvorin UI failed to start\.\nError: unhandledrejection: root element not found\n/);
    assert.equal(await page.evaluate(() => window.__vzorFirstError), 'unhandledrejection: root element not found');
    await context.close();
  });
});

describe('with a host', () => {
  it('asks at 1.5 s and every 500 ms, then starts once schema and library arrive', async () => {
    const { page, context, pageErrors } = await openPage(env.browser, { host: true, clock: true });
    await page.clock.runFor(1400);
    assert.deepEqual(await taggedTexts(page, REQUEST_INIT), []);
    await page.clock.runFor(100);
    assert.equal((await taggedTexts(page, REQUEST_INIT)).length, 1);
    await page.clock.runFor(500);
    assert.equal((await taggedTexts(page, REQUEST_INIT)).length, 2);
    assert.equal(await page.locator('#splash').evaluate((s) => s.classList.contains('hidden')), false);
    // Behind the splash the frame is built only once there is a schema to show, and something
    // stands in the root meanwhile so that the start-up trap does not take the page for failed.
    assert.equal(await page.locator('[data-synth-frame]').count(), 0);
    assert.equal(await page.locator('#root > [data-wait]').count(), 1);

    await hostSends(page, -1, SCHEMA_TEXT);
    await page.evaluate(() => {
      window.SPVFD(6, 0); // OP1 detune at its bottom
      window.SPVFD(100, 25 / 48); // transpose one up
      window.SPVFD(76, 1); // algorithm 8
      window.SPVFD(78, 1 / 3); // LFO wave Square
    });
    await page.clock.runFor(400);
    assert.equal(await page.locator('#splash').evaluate((s) => s.classList.contains('hidden')), false, 'library still missing');
    assert.deepEqual(await taggedTexts(page, EDITOR_DRAWN), [], 'not drawn behind the splash');
    await hostSends(page, 204, LIBRARY);
    await page.clock.runFor(3000);
    assert.equal(await page.locator('#splash').evaluate((s) => s.classList.contains('hidden')), true);
    assert.equal((await taggedTexts(page, EDITOR_DRAWN)).length, 1, 'the host hears once that the editor is drawn');
    assert.equal((await taggedTexts(page, REQUEST_INIT)).length, 2, 'no request once ready');
    assert.equal(await page.locator('[data-waiting-schema]').count(), 0);

    const selected = (i) => page.locator(`[data-toggle-column="${i}"] button[aria-pressed="true"]`).innerText();
    const slider = (i) => page.locator(`[data-volume-slider="${i}"] [data-value-text]`).innerText();
    assert.equal(await selected(6), '-3');
    assert.equal(await slider(100), '+1');
    assert.equal(await page.locator('[aria-label^="Algorithm "][role="button"]').getAttribute('aria-label'), 'Algorithm 8 — click to change');
    assert.equal(await page.locator('[data-toggle-column="78"] button[aria-pressed="true"]').getAttribute('aria-label'), 'Square');
    assert.equal(await slider(7), '99'); // OP1 output level default
    assert.equal(await slider(19 + 7), '0');
    await page.screenshot({ path: path.join(RESULTS_DIR, 'with-host.png') });

    // The baseline taken 50 ms after the first library goes to the host as BankState.
    const bank = await taggedTexts(page, 200);
    assert.equal(bank.length, 1);
    assert.deepEqual(JSON.parse(bank[0]).patch, { name: 'Init', path: null });
    assert.deepEqual(pageErrors, []);
    await context.close();
  });

  it('a host that pushes its state before 1.5 s gets no RequestInit', async () => {
    const { page, context } = await openPage(env.browser, { host: true, clock: true });
    await page.clock.runFor(200);
    await hostSends(page, -1, SCHEMA_TEXT);
    await hostSends(page, 204, LIBRARY);
    await page.clock.runFor(5000);
    assert.deepEqual(await taggedTexts(page, REQUEST_INIT), []);
    assert.equal(await page.locator('#splash').evaluate((s) => s.classList.contains('hidden')), true);
    await context.close();
  });

  it('hides the splash only once every font face has loaded, so no frame shows a fallback font', async () => {
    // The faces' loads are held until the test lets them go, as a busy machine would hold them.
    const holdFaces = () => {
      const held = new Promise((resolve) => (window.__releaseFaces = resolve));
      const load = FontFace.prototype.load;
      FontFace.prototype.load = function () {
        return held.then(() => load.call(this));
      };
    };
    // Under the test's clock: on a busy machine the page's own 2.5 s limit on the wait passed before
    // the check, and the splash rightly went.
    const { page, context } = await openPage(env.browser, { host: true, clock: true, initScript: holdFaces });
    await page.evaluate(() => {
      const splash = document.getElementById('splash');
      new MutationObserver(() => {
        if (splash.classList.contains('hidden') && !window.__facesAtHide)
          window.__facesAtHide = [...document.fonts].map((f) => `${f.family} ${f.weight} ${f.unicodeRange.slice(0, 12)}: ${f.status}`);
      }).observe(splash, { attributes: true, attributeFilter: ['class'] });
    });
    await hostSends(page, -1, SCHEMA_TEXT);
    await hostSends(page, 204, LIBRARY);
    await page.clock.runFor(2000);
    assert.equal(await page.locator('#splash').evaluate((s) => s.classList.contains('hidden')), false, 'the splash waits for the faces');
    await page.evaluate(() => window.__releaseFaces());
    await page.waitForSelector('#splash.hidden', { state: 'attached' });
    const faces = await page.evaluate(() => window.__facesAtHide);
    assert.equal(faces.length, 11);
    assert.deepEqual(faces.filter((f) => !f.endsWith(': loaded')), []);
    await context.close();
  });

  // What is drawn to its box's size (envelope and routing drawings, sliders, meters) takes the size
  // from the browser's own first layout. Measured in the first commit, it made the browser lay out
  // the whole page there, and again in the frame.
  it('lays out no page during its first render, and the first frame shows the measured drawings', async () => {
    const tracePath = path.join(RESULTS_DIR, 'first-render-trace.json');
    const firstFrame = `new MutationObserver((_, seen) => {
      if (!document.querySelector('[data-polyphony] button:not([disabled])')) return;
      seen.disconnect();
      // An observer made now reports after the page's own, in the same frame, before its paint.
      requestAnimationFrame(() => {
        const beforePaint = new ResizeObserver(() => {
          beforePaint.disconnect();
          window.__firstFrame = {
            graphs: document.querySelectorAll('[data-envelope-graph] svg').length,
            algorithm: document.querySelectorAll('[data-algorithm-cell] svg').length,
            flatTracks: [...document.querySelectorAll('[data-slider-track]')].filter((t) => t.getBoundingClientRect().height < 11).length,
            meters: [...document.querySelectorAll('[data-meter-bar]')].map((c) => c.width + 'x' + c.height),
          };
        });
        beforePaint.observe(document.body);
      });
    }).observe(document, { childList: true, subtree: true, attributes: true });`;
    const { page, context } = await openPage(env.browser, {
      host: true,
      initScript: pushInitialStateAtLoad() + firstFrame,
      beforeGoto: (p) => env.browser.startTracing(p, { path: tracePath, categories: ['devtools.timeline'] }),
    });
    await page.waitForFunction(() => window.__firstFrame);
    await env.browser.stopTracing();
    assert.deepEqual(await page.evaluate(() => window.__firstFrame), { graphs: 4, algorithm: 1, flatTracks: 0, meters: ['8x62', '8x62'] });
    const events = JSON.parse(readFileSync(tracePath, 'utf8')).traceEvents;
    const url = await page.evaluate(() => location.href);
    const main = events.find((e) => e.args?.data?.url === url && e.name === 'ParseHTML') ?? events.find((e) => e.args?.data?.url === url);
    const mine = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === 'X');
    const scripts = mine.filter((e) => e.name === 'FunctionCall' || e.name === 'EvaluateScript' || e.name === 'v8.evaluateModule');
    const whole = mine.filter((e) => e.name === 'Layout' && e.args?.beginData?.totalObjects > 1000 && e.args.beginData.dirtyObjects > e.args.beginData.totalObjects / 2);
    assert.ok(whole.length > 0, "the trace has the page's layouts");
    const first = whole.reduce((a, b) => (b.ts < a.ts ? b : a));
    const inScript = scripts.find((s) => s.ts <= first.ts && first.ts + first.dur <= s.ts + s.dur);
    assert.equal(inScript?.args?.data?.functionName ?? inScript?.name, undefined, 'the first whole-page layout was made by a script');
    await context.close();
  });

  // The splash goes with the frame that first draws the editor: the sizes measured in that frame's
  // layout, and what they resize in turn, are rendered before its paint, so no later frame shows
  // the editor changed.
  it('hides the splash for a frame that already shows the finished editor', async () => {
    const watch = `window.__changedAfterShown = null;
      new MutationObserver((records) => {
        for (const r of records) window.__changedAfterShown?.push(r.type + ' ' + (r.target.outerHTML ?? r.target.nodeName).slice(0, 80));
      }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
      const splash = new MutationObserver(() => {
        if (!document.getElementById('splash')?.classList.contains('hidden')) return;
        splash.disconnect();
        // The second frame callback from here comes once the first frame without the splash is drawn.
        requestAnimationFrame(() => requestAnimationFrame(() => (window.__changedAfterShown = [])));
      });
      splash.observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });`;
    const { page, context } = await openPage(env.browser, { host: true, initScript: pushInitialStateAtLoad() + watch });
    await page.waitForFunction((tag) => window.__posted.some((m) => m.msgTag === tag), EDITOR_DRAWN);
    await hostHandled(page);
    assert.deepEqual(await page.evaluate(() => window.__changedAfterShown), []);
    await context.close();
  });

  // With a debugger or automation session attached, an error made or a line logged while the page's
  // module runs has the browser work out source positions for the whole module (over 300 ms).
  it('makes no error and logs nothing from its load to the first frame with controls', async () => {
    const errorsMade = `window.__errorsMade = [];
      window.Error = new Proxy(Error, {
        construct: (target, args, made) => (window.__errorsMade.push(String(args[0])), Reflect.construct(target, args, made)),
        apply: (target, self, args) => (window.__errorsMade.push(String(args[0])), Reflect.apply(target, self, args)),
      });`;
    const { page, context, consoleLines, pageErrors } = await openPage(env.browser, { host: true, initScript: errorsMade + pushInitialStateAtLoad() });
    await page.waitForSelector('[data-polyphony] button:not([disabled])');
    assert.deepEqual({ errors: await page.evaluate(() => window.__errorsMade), consoleLines, pageErrors }, { errors: [], consoleLines: [], pageErrors: [] });
    await context.close();
  });

  it('gives up after 40 requests and keeps the splash', async () => {
    const { page, context, consoleLines } = await openPage(env.browser, { host: true, clock: true });
    await page.clock.runFor(30000);
    assert.equal((await taggedTexts(page, REQUEST_INIT)).length, 40);
    assert.equal(consoleLines.filter((l) => l.includes('[main] schema handshake gave up after retries; UI may stay uninitialized')).length, 1);
    assert.equal(await page.locator('#splash').evaluate((s) => s.classList.contains('hidden')), false);
    assert.equal(await page.locator('[data-startup-failure]').count(), 0, 'the root has content, so no fallback');
    assert.deepEqual(await taggedTexts(page, EDITOR_DRAWN), []);
    await context.close();
  });
});

describe('the plug-in\'s own script calls', () => {
  it('every call of the shared fixtures runs in the page as the plug-in evaluates it', async () => {
    const { page, context, consoleLines, pageErrors } = await openPage(env.browser, { host: true });
    await page.waitForSelector('#root > *', { state: 'attached' });
    const calls = JSON.parse(readFileSync(fixture('host-to-page.json'), 'utf8')).map((c) => c.call);
    for (const call of calls) await page.evaluate(call);
    await page.waitForSelector('#splash.hidden', { state: 'attached' });
    // The page draws a host's value at the next frame.
    await hostHandled(page);
    assert.equal(await page.locator('[data-volume-slider="100"] [data-value-text]').innerText(), '+1'); // SPVFD(100, 0.520833)
    assert.deepEqual(consoleLines.filter((l) => l.includes('failed to parse')), []);
    assert.deepEqual(pageErrors, []);
    await context.close();
  });
});

async function readyPage(options = {}) {
  const opened = await openPage(env.browser, { host: true, ...options });
  await hostSends(opened.page, -1, SCHEMA_TEXT);
  await hostSends(opened.page, 204, LIBRARY);
  await opened.page.waitForSelector('#splash.hidden', { state: 'attached' });
  return opened;
}

describe('texts and dialogs', () => {
  it('switches the language, saves it to the host and shows hints in it', async () => {
    const { page, context } = await readyPage();
    await page.getByRole('button', { name: 'Jp' }).click();
    const prefs = await taggedTexts(page, 205);
    assert.equal(JSON.parse(prefs.at(-1)).lang, 'ja');
    assert.equal(await page.getByRole('button', { name: 'Jp' }).getAttribute('aria-pressed'), 'true');

    await page.getByText('HINT', { exact: true }).click();
    await page.getByText('ヒントの言語（ポップオーバーの言語）').waitFor();
    await page.getByText('ヒントの言語（ポップオーバーの言語）').click(); // a click on the pop-over closes it
    await page.getByText('ヒントの言語（ポップオーバーの言語）').waitFor({ state: 'detached' });

    // Host preferences replace the language without being sent back.
    const sent = prefs.length;
    await hostSends(page, 205, '{"lang":"en"}');
    await page.getByText('HINT', { exact: true }).click();
    await page.getByText('Hint Language (popover language)').waitFor();
    assert.equal((await taggedTexts(page, 205)).length, sent);
    await context.close();
  });

  it('the manual menu asks the host for the PDF in the current language; no online manual without an address', async () => {
    const { page, context } = await readyPage();
    await page.getByRole('button', { name: 'User Manual' }).click();
    await page.getByRole('menu').waitFor();
    assert.equal(await page.getByRole('menuitem', { name: 'Online manual' }).count(), 0);
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Jp' }).click();
    await page.getByRole('button', { name: 'ユーザーマニュアル' }).click();
    await page.getByRole('menuitem', { name: 'PDF マニュアルを開く' }).click();
    assert.deepEqual(await taggedTexts(page, 206), []);
    assert.deepEqual(await taggedTexts(page, 221), ['ja']);
    await context.close();
  });

  it('shows an error reply as text, never as markup', async () => {
    const { page, context } = await readyPage();
    const message = '<img src=x onerror="window.__hacked=1"> bad file';
    await hostSends(page, 203, JSON.stringify({ operation: 'loadVoice', status: 'error', message }));
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Preset error').waitFor();
    assert.equal(await dialog.getByText(message).count(), 1);
    assert.equal(await dialog.locator('img').count(), 0);
    assert.equal(await page.evaluate(() => window.__hacked ?? null), null);
    await dialog.getByRole('button', { name: 'OK' }).click();
    await dialog.waitFor({ state: 'detached' });
    await context.close();
  });

  it('a malformed host message is logged and the page stays up', async () => {
    const { page, context, consoleLines, pageErrors } = await readyPage();
    await page.evaluate(() => {
      window.SAMFD(204, 5, '%%%%');
      window.SAMFD(203, 3, btoa('{"operation":'));
      window.SAMFD(207, 12, btoa('abcdefghijk'));
      window.SAMFD(-1, 0, undefined);
    });
    await hostHandled(page);
    assert.ok(consoleLines.some((l) => l.includes('[main] failed to parse PresetLibrary')));
    assert.ok(consoleLines.some((l) => l.includes('[main] failed to parse PresetActionResult')));
    assert.deepEqual(pageErrors, []);
    assert.equal(await page.locator('[data-synth-frame]').count(), 1);
    await context.close();
  });
});

describe('keys', () => {
  it('forwards keys to the host, keeps them in text fields, and only Space while a dialog is open', async () => {
    const { page, context } = await readyPage();
    await page.keyboard.press('a');
    let keys = (await taggedTexts(page, 212)).map((t) => JSON.parse(t));
    assert.deepEqual(keys.map((k) => `${k.type}:${k.code}:${k.keyCode}`), ['keydown:KeyA:65', 'keyup:KeyA:65']);

    await page.evaluate(() => {
      const input = document.createElement('input');
      input.id = 'probe';
      document.body.appendChild(input);
    });
    await page.focus('#probe');
    await page.keyboard.press('b');
    keys = (await taggedTexts(page, 212)).map((t) => JSON.parse(t));
    assert.equal(keys.length, 2);

    await hostSends(page, 203, JSON.stringify({ operation: 'saveVoice', status: 'error', message: 'x' }));
    await page.getByRole('dialog').waitFor();
    await page.keyboard.press('c');
    await page.keyboard.press('Space');
    keys = (await taggedTexts(page, 212)).map((t) => JSON.parse(t));
    assert.deepEqual(keys.slice(2).map((k) => k.code), ['Space', 'Space']);
    await context.close();
  });

  it('all posted messages are plain objects with a msg key', async () => {
    const { page, context } = await readyPage();
    for (const m of await posted(page)) assert.equal(typeof m.msg, 'string');
    await context.close();
  });
});

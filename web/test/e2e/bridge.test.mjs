// The built page against the real plug-in object (bridge_host) in headless Chromium.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { it, launch, unb64 } from '../browser/harness.mjs';
import { startBridge, waitFor } from './bridgeHost.mjs';

const REQUEST_INIT = 222;
// Every wait here is for something that must come; its limit only ends a stuck test, so a
// loaded machine that is slow to start the page or the plug-in cannot fail it.
const STUCK = 90000;
const splashHidden = (page) => page.locator('#splash').evaluate((s) => s.classList.contains('hidden'));
// The values the page was given for a script kind, e.g. SCVFD(0, ...) or SPVFD(104, ...).
const valuesOf = (scripts, prefix) =>
  scripts.filter((s) => s.startsWith(prefix)).map((s) => Number(s.slice(prefix.length).replace(')', '')));

// The payloads of the host's SAMFD(tag, length, 'base64') scripts, decoded.
const hostPayloads = (scripts, tag) =>
  scripts
    .filter((s) => s.startsWith(`SAMFD(${tag}, `))
    .map((s) => unb64(s.slice(s.indexOf("'") + 1, s.lastIndexOf("'"))));

function viewportLine(lines) {
  const line = lines.find((l) => l.startsWith('Viewport: '));
  return line ? JSON.parse(line.slice('Viewport: '.length)) : null;
}

describe('the page and the native side', () => {
  let env;
  before(async () => {
    env = await launch();
  });
  after(async () => {
    await env?.close();
  });

  const withBridge = async (options, body) => {
    const bridge = await startBridge(env.browser, options);
    try {
      await body(bridge);
    } finally {
      await bridge.stop();
    }
  };

  it('becomes ready from the pushed state, without asking', async (t) => {
    await withBridge({}, async (b) => {
      assert.ok(await waitFor(() => splashHidden(b.page), STUCK), 'splash hidden');
      const readyAt = await b.page.evaluate(() => performance.now());
      await waitFor(() => b.page.evaluate(() => performance.now() > 3000), STUCK);
      assert.deepEqual(b.pageErrors, []);
      assert.ok(await waitFor(() => viewportLine(b.log()) !== null, STUCK), 'viewport logged');
      const log = b.log();
      assert.ok(log.includes('OnWebContentLoaded'));
      const viewport = viewportLine(log);
      assert.ok(viewport.rootKids > 0, JSON.stringify(viewport));
      assert.equal(viewport.err, null);
      // The page asks only while it is not ready, and never once ready.
      for (const request of b.tagged(REQUEST_INIT)) assert.ok(request.at <= readyAt, `RequestInit at ${request.at} ms`);
      if (readyAt < 1500) {
        // Ready inside the page's 1.5 s: the pushed state alone did it.
        assert.deepEqual(b.tagged(REQUEST_INIT), [], `page loaded at ${b.loadedAt()} ms, ready at ${readyAt} ms`);
      } else {
        // A loaded machine: the page's own load or its first render took longer than its 1.5 s.
        t.diagnostic(`slow machine: loaded at ${Math.round(b.loadedAt())} ms, ready at ${Math.round(readyAt)} ms`);
      }
    });
  });

  it('asks when the load report is withheld, is answered, and stops asking once ready', async () => {
    await withBridge({ reportLoad: false }, async (b) => {
      assert.ok(await waitFor(() => b.tagged(REQUEST_INIT).length > 0, STUCK), 'RequestInit posted');
      const first = b.tagged(REQUEST_INIT)[0].at;
      // Never before 1.5 s. How soon after depends on when the loaded page's first render lets its
      // timer run; the exact schedule is the handshake's unit test.
      assert.ok(first >= 1500, `first RequestInit after ${first} ms`);
      assert.ok(await waitFor(() => splashHidden(b.page), STUCK), 'ready');
      const readyAt = await b.page.evaluate(() => performance.now());
      assert.ok(b.log().includes('OnMessage[RequestInit]: re-sending initial state to UI'));
      await new Promise((r) => setTimeout(r, 1500));
      for (const request of b.tagged(REQUEST_INIT)) assert.ok(request.at <= readyAt, `RequestInit at ${request.at} ms`);
      const answered = b.log().filter((l) => l === 'OnMessage[RequestInit]: re-sending initial state to UI').length;
      assert.equal(answered, b.tagged(REQUEST_INIT).length, 'every request answered once');
    });
  });

  it('shows what the host and the audio side change', async () => {
    await withBridge({}, async (b) => {
      assert.ok(await waitFor(() => splashHidden(b.page), STUCK));
      b.send({ t: 'setParam', index: 104, value: 0.25 });
      b.send({ t: 'midi', bytes: [0xb0, 5, 100] });
      assert.ok(await waitFor(() => valuesOf(b.scripts, 'SPVFD(104, ').includes(0.25), STUCK), 'Master Volume pushed');
      assert.ok(await waitFor(() => valuesOf(b.scripts, 'SPVFD(96, ').length > 0, STUCK), 'portamento time pushed');
      assert.deepEqual(b.pageErrors, []);
    });
  });

  it('meters follow a loud note and fall back; the bend reaches the top', async () => {
    await withBridge({}, async (b) => {
      assert.ok(await waitFor(() => splashHidden(b.page), STUCK));
      b.send({ t: 'midi', bytes: [0x90, 60, 127] });
      b.send({ t: 'midi', bytes: [0xe0, 127, 127] });
      assert.ok(await waitFor(() => valuesOf(b.scripts, 'SCVFD(0, ').some((v) => v > -60), STUCK), 'meter rose');
      assert.ok(await waitFor(() => valuesOf(b.scripts, 'SCVFD(2, ').includes(0.999939), STUCK), 'bend at the top');
      b.send({ t: 'midi', bytes: [0xb0, 123, 0] });
      const risen = valuesOf(b.scripts, 'SCVFD(0, ').length;
      assert.ok(
        await waitFor(() => valuesOf(b.scripts, 'SCVFD(0, ').slice(risen).includes(-60), STUCK),
        'meter fell back to the floor',
      );
      assert.deepEqual(b.pageErrors, []);
    });
  });

  it('sends the preferences when the language changes', async () => {
    await withBridge({}, async (b) => {
      assert.ok(await waitFor(() => splashHidden(b.page), STUCK));
      await b.page.locator('[data-language-switch]').getByText('Jp', { exact: true }).click();
      assert.ok(await waitFor(() => b.tagged(205).length > 0, STUCK), 'UIPrefs posted');
      const prefs = JSON.parse(unb64(b.tagged(205).at(-1).message.data));
      assert.equal(prefs.lang, 'ja');
    });
  });

  it('frames fifty edits of one gesture with one begin and one end', async () => {
    await withBridge({}, async (b) => {
      assert.ok(await waitFor(() => splashHidden(b.page), STUCK));
      await b.page.evaluate(() => {
        const post = (m) => window.webkit.messageHandlers.callback.postMessage(m);
        post({ msg: 'BPCFUI', paramIdx: 7 });
        for (let i = 1; i <= 50; i++) post({ msg: 'SPVFUI', paramIdx: 7, value: i / 50 });
        post({ msg: 'EPCFUI', paramIdx: 7 });
      });
      assert.ok(await waitFor(async () => (await b.reports()).filter((r) => r.index === 7).length >= 52, STUCK));
      const reports = (await b.reports()).filter((r) => r.index === 7);
      assert.deepEqual(
        reports.map((r) => r.kind),
        ['begin', ...Array(50).fill('perform'), 'end'],
      );
      assert.equal(reports[50].value, 1);
    });
  });
  it('pastes what it copied, through the native clipboard', async () => {
    await withBridge({}, async (b) => {
      assert.ok(await waitFor(() => splashHidden(b.page), STUCK));
      const button = (label) => b.page.locator(`[aria-label="${label}"]`);
      await b.page.locator('[data-envelope-graph="1"]').hover();
      await button('Copy OP1 envelope').click();
      assert.ok(await waitFor(() => b.tagged(215).length === 1, STUCK), 'ClipboardWrite posted');
      const written = unb64(b.tagged(215)[0].message.data);
      await b.page.locator('[data-envelope-graph="3"]').hover();
      // The paste's status shows for a moment only: recorded inside the page as it changes, so that a
      // slow round trip on a loaded machine cannot miss it.
      await button('Paste OP3 envelope').evaluate((el) => {
        window.__pasteStatuses = [];
        new MutationObserver(() => window.__pasteStatuses.push(el.dataset.status)).observe(el, { attributeFilter: ['data-status'] });
      });
      await button('Paste OP3 envelope').click();
      assert.ok(await waitFor(() => hostPayloads(b.scripts, 217).length > 0, STUCK), 'read answered');
      assert.equal(hostPayloads(b.scripts, 217)[0], written);
      // The page took the text it was given: the paste succeeded.
      const statuses = () => b.page.evaluate(() => window.__pasteStatuses);
      assert.ok(await waitFor(async () => (await statuses()).includes('done'), STUCK), `paste statuses ${await statuses()}`);
      assert.deepEqual(b.pageErrors, []);
    });
  });
  it('learns a controller for an effect knob and then follows it', async () => {
    const LEARN_STATE = 219;
    // A learn box over an effect knob stands for the knob's place in its
    // slot: "Voices" is the Digital Chorus' third knob, and shows p5.
    const VOICES_KNOB = 107 + 3;
    const VOICES = 108 + 5;
    await withBridge({}, async (b) => {
      assert.ok(await waitFor(() => splashHidden(b.page), STUCK));
      b.send({ t: 'setParam', index: 107, value: 3 / 15 }); // slot 1 becomes a Digital Chorus
      await b.page.locator('[data-cc-learn]').click();
      const voicesBox = b.page.locator(`[data-learn-box="${VOICES_KNOB}"]`);
      await voicesBox.waitFor({ timeout: STUCK });
      await voicesBox.click();
      assert.ok(
        await waitFor(() => hostPayloads(b.scripts, LEARN_STATE).some((t) => JSON.parse(t).selectedParamIdx === VOICES_KNOB), STUCK),
        'the native side has the target selected',
      );
      b.send({ t: 'midi', bytes: [0xb0, 74, 10] });
      const learnt = () =>
        hostPayloads(b.scripts, LEARN_STATE)
          .map((t) => JSON.parse(t))
          .find((s) => s.assignments[VOICES_KNOB] === 74 && s.selectedParamIdx === null);
      assert.ok(await waitFor(() => learnt() !== undefined, STUCK), 'assignment pushed');
      const pill = voicesBox.locator('[data-learn-pill]');
      assert.ok(await waitFor(async () => (await pill.innerText()) === '74', STUCK), `pill ${await pill.innerText()}`);
      // With learning closed, CC 74 moves the knob and the page is told its
      // new value (the default scaling mode moves from the controller's
      // second message on, so it first learns where the controller is).
      await b.page.locator('[data-learn-button="CLOSE"]').click();
      assert.ok(
        await waitFor(() => hostPayloads(b.scripts, LEARN_STATE).some((t) => JSON.parse(t).active === false), STUCK),
        'learning closed',
      );
      const before = valuesOf(b.scripts, `SPVFD(${VOICES}, `).length;
      b.send({ t: 'midi', bytes: [0xb0, 74, 10] });
      b.send({ t: 'midi', bytes: [0xb0, 74, 127] });
      assert.ok(
        await waitFor(() => valuesOf(b.scripts, `SPVFD(${VOICES}, `).slice(before).includes(1), STUCK),
        `value pushed: ${valuesOf(b.scripts, `SPVFD(${VOICES}, `)}`,
      );
      assert.deepEqual(b.pageErrors, []);
    });
  });
  it('shows the busy dialog when the chosen MIDI port cannot be opened', async () => {
    const MIDI_PORT_LIST = 208;
    const MIDI_PORT_SELECT = 209;
    await withBridge({}, async (b) => {
      assert.ok(await waitFor(() => splashHidden(b.page), STUCK));
      // The page's own port choice, naming a port that no MIDI system has.
      const choice = JSON.stringify({ direction: 'out', name: 'No Such Port' });
      await b.page.evaluate(
        ([tag, data]) => window.webkit.messageHandlers.callback.postMessage({ msg: 'SAMFUI', msgTag: tag, ctrlTag: -1, data }),
        [MIDI_PORT_SELECT, Buffer.from(choice).toString('base64')],
      );
      const failed = () =>
        hostPayloads(b.scripts, MIDI_PORT_LIST)
          .map((t) => JSON.parse(t))
          .find((l) => l.openFailed?.name === 'No Such Port');
      assert.ok(await waitFor(() => failed() !== undefined, STUCK), 'the port list names the failed port');
      assert.equal(failed().openFailed.direction, 'out');
      const paper = b.page.locator('[data-global-dialog] .MuiDialog-paper');
      await paper.waitFor({ timeout: STUCK });
      assert.match(await paper.innerText(), /^MIDI Port\n+The port could not be selected because it is already in use\./);
      assert.deepEqual(b.pageErrors, []);
    });
  });
});

// Tab through every control of the Single and the Performance view with the real plug-in behind
// the page, and operate each with its own keys: the key stays in the page and acts, a key no
// control uses still reaches the host, and the focus stays where it was.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { it, launch } from '../browser/harness.mjs';
import { startBridge, waitFor } from './bridgeHost.mjs';

const FORWARD_KEY = 212;
// Keys no control uses. The forwarder drops a second event of one code within 200 ms, so they
// take turns.
const UNUSED_KEYS = ['F6', 'F7', 'F8', 'F9'];
// Every wait is for something that must come; its limit only ends a stuck test.
const STUCK = 30000;
// A little more than the page's window for dropping a key's double (bridge/keys.ts).
const DUPLICATE_WINDOW_MS = 250;
const splashHidden = (page) => page.locator('#splash').evaluate((s) => s.classList.contains('hidden'));
// What a key can open: menus, dialogs, popovers, typed entries.
const POPUPS = '[role="menu"], [role="dialog"], [role="listbox"], [role="presentation"], [data-value-entry], [data-cc-entry], [data-folder-menu-level]';

// In the page: marks the focused element as the one under test and describes it.
function describeFocused() {
  const e = document.activeElement;
  if (!e || e === document.body) return null;
  const seen = !!e.__walked;
  e.__walked = true;
  window.__control = e;
  const labelledBy = e.getAttribute('aria-labelledby');
  const name = e.getAttribute('aria-label') ?? (labelledBy ? document.getElementById(labelledBy)?.textContent : e.textContent) ?? '';
  const role = e.getAttribute('role') ?? (e.matches('input[type=range]') ? 'slider' : e.tagName === 'BUTTON' ? 'button' : e.tagName.toLowerCase());
  const now = Number(e.getAttribute('aria-valuenow'));
  const max = Number(e.getAttribute('aria-valuemax') ?? e.getAttribute('max'));
  // A choice already made (the pressed button of a column, the selected effect slot) has nothing to do.
  const chosen = e.getAttribute('aria-pressed') === 'true' || e.getAttribute('aria-checked') === 'true' || e.getAttribute('aria-selected') === 'true' || !!e.closest('[data-selected]');
  return { seen, name: name.replace(/\s+/g, ' ').trim(), role, keys: (e.getAttribute('data-page-keys') ?? '').split(/\s+/).filter(Boolean), atMax: now >= max, chosen };
}

// In the page: counts what changes, leaving out the tooltips that keyboard focus opens.
function watchChanges() {
  window.__changes = 0;
  const tooltip = (n) => (n instanceof Element ? n : n.parentElement)?.closest?.('[role=tooltip], .MuiTooltip-popper');
  new MutationObserver((records) => {
    for (const r of records) {
      if (r.attributeName === 'aria-describedby' || tooltip(r.target)) continue;
      if (r.type === 'childList' && [...r.addedNodes, ...r.removedNodes].every((n) => tooltip(n) || (n instanceof Element && n.matches('.MuiTooltip-popper')))) continue;
      window.__changes++;
    }
  }).observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
}

// In the page: marks the popups showing now; returns how many showing popups are not marked.
function newPopups([sel, mark]) {
  const shown = [...document.querySelectorAll(sel)].filter((e) => e.checkVisibility({ opacityProperty: true, visibilityProperty: true }));
  if (mark) for (const e of document.querySelectorAll(sel)) e.__before = shown.includes(e);
  return shown.filter((e) => !e.__before).length;
}

describe('the keyboard alone, with the plug-in behind the page', () => {
  let env;
  before(async () => {
    env = await launch();
  });
  after(async () => {
    await env?.close();
  });

  it('reaches every control of both views and operates each with its keys', async () => {
    const b = await startBridge(env.browser);
    try {
      const { page } = b;
      assert.ok(await waitFor(() => splashHidden(page), 90000), 'splash hidden');
      await page.evaluate(watchChanges);
      const forwarded = (from, code) =>
        b.tagged(FORWARD_KEY)
          .slice(from)
          .some((p) => {
            const k = JSON.parse(Buffer.from(p.message.data, 'base64').toString());
            return k.type === 'keydown' && k.code === code;
          });
      const hostMessages = () => b.posts.filter((p) => !(p.message.msg === 'SAMFUI' && p.message.msgTag === FORWARD_KEY)).length;
      const isControlFocused = () => page.evaluate(() => document.activeElement === window.__control);
      const valueOf = () => page.evaluate(() => `${window.__control.getAttribute('aria-valuenow')}|${window.__control.getAttribute('aria-valuetext')}|${window.__control.textContent}`);
      const problems = [];
      let unusedTurn = 0;
      const lastUnused = new Map();

      const press = async (key) => {
        const from = b.tagged(FORWARD_KEY).length;
        await page.keyboard.press(key);
        return from;
      };
      // Closes what the key opened with Escape, waiting for those very elements to go. The focus
      // must be back on the control.
      const closeWhatOpened = async (what) => {
        if (await page.evaluate(newPopups, [POPUPS, false])) {
          await page.keyboard.press('Escape');
          if (!(await waitFor(async () => (await page.evaluate(newPopups, [POPUPS, false])) === 0, STUCK))) problems.push(`${what}: Escape did not close what it opened`);
        }
        // Learning replaces its entry by the learn bar: the focus goes to the bar's CLOSE, whose
        // Enter ends learning.
        if (await page.locator('[data-midi-learn-bar]').count()) {
          const onClose = () => page.evaluate(() => document.activeElement?.getAttribute('data-learn-button') === 'CLOSE');
          if (!(await waitFor(onClose, STUCK))) problems.push(`${what}: learning left the focus nowhere`);
          await page.locator('[data-learn-button="CLOSE"]').focus();
          await page.keyboard.press('Enter');
          await page.locator('[data-midi-learn-bar]').waitFor({ state: 'detached', timeout: STUCK });
          // The lock, the patch volume knob and the entry come back drawn anew: walked already.
          await page.evaluate(() => document.querySelectorAll('[data-effect-right] *').forEach((e) => (e.__walked = true)));
        }
        // A control drawn anew is the same control when it has the same name.
        const back = () =>
          page.evaluate(() => {
            const c = window.__control;
            const label = c.getAttribute('aria-label');
            return document.activeElement === c || (!c.isConnected && !!label && document.activeElement?.getAttribute('aria-label') === label);
          });
        if (!(await isControlFocused())) {
          if (!(await waitFor(back, STUCK))) problems.push(`${what}: the focus was lost`);
          await page.evaluate(() => {
            const c = window.__control;
            const label = c.getAttribute('aria-label');
            if (!c.isConnected && label) window.__control = document.querySelector(`[aria-label="${label}"]`) ?? c;
            if (document.activeElement !== window.__control) window.__control.focus();
          });
        }
      };

      const operate = async (d) => {
        const what = `${d.role} "${d.name}"`;
        const unused = UNUSED_KEYS[unusedTurn++ % UNUSED_KEYS.length];
        // The page drops a key sent again within its duplicate window as the host's double: four
        // quick controls bring the same key back sooner than that.
        const since = Date.now() - (lastUnused.get(unused) ?? 0);
        if (since < DUPLICATE_WINDOW_MS) await new Promise((r) => setTimeout(r, DUPLICATE_WINDOW_MS - since));
        const from = await press(unused);
        lastUnused.set(unused, Date.now());
        if (!(await waitFor(() => forwarded(from, unused), STUCK))) problems.push(`${what}: ${unused} did not reach the host`);
        if (!(await isControlFocused())) {
          problems.push(`${what}: ${unused} took the focus away`);
          await page.evaluate(() => window.__control.focus());
        }
        if (d.role === 'tab') return; // the mode tabs are operated below
        if (d.keys.length === 0) {
          problems.push(`${what}: keeps no keys of its own`);
          return;
        }
        if (['slider', 'spinbutton'].includes(d.role)) {
          const was = await valueOf();
          const messages = hostMessages();
          const step = d.atMax ? 'ArrowDown' : 'ArrowUp';
          const sent = await press(step);
          // The step shows, or goes to the host (a paste just before may still be writing over it).
          if (!(await waitFor(async () => hostMessages() > messages || (await valueOf()) !== was, STUCK))) problems.push(`${what}: ${step} did not step it`);
          if (forwarded(sent, step)) problems.push(`${what}: ${step} went to the host`);
          if (!(await isControlFocused())) problems.push(`${what}: ${step} took the focus away`);
          if (!d.keys.includes('Enter')) return;
          await press('Enter');
          const field = page.locator('[data-value-entry] input');
          if (!(await waitFor(() => field.evaluate((f) => f === document.activeElement).catch(() => false), STUCK))) {
            problems.push(`${what}: Enter opened no typed entry`);
            return closeWhatOpened(what);
          }
          await press('Enter');
          if (!(await waitFor(async () => (await field.count()) === 0 && (await isControlFocused()), STUCK))) {
            problems.push(`${what}: the focus did not come back after the typed value`);
            await closeWhatOpened(what);
          }
          return;
        }
        const key = d.keys.includes('Enter') ? 'Enter' : d.keys[0] === 'Space' ? ' ' : d.keys[0];
        await page.evaluate(newPopups, [POPUPS, true]);
        const changes = await page.evaluate(() => window.__changes);
        const messages = hostMessages();
        const sent = await press(key);
        if (!d.chosen && !(await waitFor(async () => hostMessages() > messages || (await page.evaluate(() => window.__changes)) > changes, STUCK))) {
          problems.push(`${what}: ${key} did nothing`);
        }
        if (forwarded(sent, key === ' ' ? 'Space' : key)) problems.push(`${what}: ${key} went to the host`);
        await closeWhatOpened(what);
      };

      const walk = async (view) => {
        const names = [];
        // Tab starts from the top: from a mark at the start of the page that takes no Tab itself.
        await page.evaluate(() => {
          for (const e of document.querySelectorAll('*')) delete e.__walked;
          const start = document.createElement('div');
          start.tabIndex = -1;
          document.body.prepend(start);
          start.focus();
        });
        for (let i = 0; i < 600; i++) {
          await page.keyboard.press('Tab');
          const d = await page.evaluate(describeFocused);
          if (!d || d.seen) break;
          names.push(d.name);
          const t0 = Date.now();
          const n = problems.length;
          await operate(d);
          if (process.env.WALK_DEBUG) console.log(`${view} ${Date.now() - t0} ms ${d.role} "${d.name}" ${problems.slice(n).join('; ')} ${problems.length > n ? await page.evaluate(() => window.__control.outerHTML.slice(0, 400)) : ''}`);
        }
        // Every control that takes the focus was reached (one drawn anew since, by its name).
        const unreached = await page.evaluate((walked) =>
          [...document.querySelectorAll('button, input, [tabindex]')]
            .filter((e) => e.tabIndex >= 0 && !e.disabled && e.checkVisibility({ visibilityProperty: true }) && !e.closest('[aria-hidden=true], [inert]') && !e.__walked)
            .map((e) => e.getAttribute('aria-label') ?? (e.textContent || e.outerHTML.slice(0, 120)))
            .filter((name) => !walked.includes(name)),
        names);
        assert.deepEqual(unreached, [], `${view}: not reached by Tab`);
        return names;
      };

      const single = await walk('Single');
      for (const name of ['OP1 AR', 'Slot 2: Off', 'Master tune value', 'Jp', 'PATCH VOLUME']) assert.ok(single.includes(name), `Single: ${name} not reached`);
      // In the walk each slot's bypass dot selects its slot before its name is reached, so the
      // name's Enter had nothing left to do; on a slot not selected it selects that slot.
      await page.locator('[data-effect-tile="0"] [data-tile-name]').focus();
      await page.keyboard.press('Enter');
      await page.locator('[data-effect-tile="0"][data-selected]').waitFor({ timeout: STUCK });
      // The mode tab by its keys; then the Performance view with its hardware columns.
      // The walk pressed the Jp pill too: the tab's name follows the page's language.
      await page.getByRole('tab', { name: /^(Performance mode|パフォーマンスモード)$/ }).focus();
      await page.keyboard.press('Enter');
      await page.locator('[data-hardware-toggle]').waitFor({ timeout: STUCK });
      await page.locator('[data-hardware-toggle]').click();
      const performance = await walk('Performance');
      assert.ok(performance.length > 40, performance.join(', '));
      assert.deepEqual(problems, []);
      assert.deepEqual(b.pageErrors, []);
    } finally {
      await b.stop();
    }
  });
});

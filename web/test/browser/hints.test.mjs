// Hint pop-overs on the built page: one caption of each kind in both languages, then the
// layout of long hints at the smallest and a large window.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { hostSends, it, launch, openPage, RESULTS_DIR, WEB_ROOT } from './harness.mjs';

const HINTS = Object.fromEntries(
  ['en', 'ja'].map((lang) => [lang, JSON.parse(readFileSync(path.join(WEB_ROOT, 'src', 'texts', 'hints', `${lang}.json`), 'utf8'))]),
);
const SLOT0_TYPE = 107;
const DELAY = 4 / 15;
const ARPEGGIATOR = 12 / 15;

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

async function hostPage(viewport) {
  const opened = await openPage(env.browser, { host: 'initial', viewport });
  await opened.page.waitForSelector('[data-knob="9"] [data-hint]');
  return opened;
}

const popover = (page) => page.locator('[data-hint-popover] .MuiPaper-root');
/**
 * Resolves once the pop-over's grow transition has run and it sits inside the window (after a
 * resize it moves there on a debounced timer). A pop-over that never does is left to the asserts
 * that follow, which say where it is.
 */
async function settled(page, pop, viewport) {
  const still = ([el, w, h]) => {
    const r = el.getBoundingClientRect();
    return el.getAnimations({ subtree: true }).every((a) => a.playState !== 'running') && r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h;
  };
  await page.waitForFunction(still, [await pop.elementHandle(), viewport.width, viewport.height], { timeout: 30_000 }).catch(() => {});
}
const setLang = (page, lang) => hostSends(page, 205, JSON.stringify({ lang }));
const plain = (s) => s.replace(/\*\*|`/g, '');

/** The captions, one of each kind, with the entry each must show. */
const CAPTIONS = [
  { kind: 'operator', locate: (p) => p.locator('[data-operator-header] [data-hint]', { hasText: /^Wave Form$/ }), entry: (h) => h.operator[1] },
  { kind: 'voice (LFO wave, with pictures)', locate: (p) => p.locator('[data-voice-column] [data-hint]', { hasText: /^Wave Form$/ }).first(), entry: (h) => h.voice[2], icons: true },
  { kind: 'general topic', locate: (p) => p.locator('[data-hint]', { hasText: /^SYSEX$/ }), entry: (h) => h.topics.sysex },
  { kind: 'effect knob', locate: (p) => p.locator('[data-effect-slot-panel] [data-effect-knob="0"] [data-hint]'), entry: (h) => h.topics['fx.delay.mode'] },
];

describe('hint pop-overs', () => {
  it('show the full name, the paragraphs with bold and code as elements, and the modes; a click closes them', async () => {
    const { page, context, pageErrors } = await hostPage({ width: 1420, height: 900 });
    await page.evaluate(([i, v]) => window.SPVFD(i, v), [SLOT0_TYPE, DELAY]);
    await page.locator('[data-effect-tile="0"] [data-tile-name]').click();
    for (const lang of ['en', 'ja']) {
      await setLang(page, lang);
      for (const c of CAPTIONS) {
        const want = c.entry(HINTS[lang]);
        const what = `${c.kind} ${lang}`;
        await c.locate(page).click();
        const pop = popover(page);
        await pop.waitFor();
        const shown = await pop.evaluate((el) => ({
          text: el.innerText,
          paragraphs: [...el.querySelectorAll('p')].map((p) => p.textContent),
          strong: [...el.querySelectorAll('strong')].map((s) => s.textContent),
          code: [...el.querySelectorAll('code')].map((s) => s.textContent),
          modes: [...el.querySelectorAll('li')].map((li) => ({ text: li.textContent, svg: !!li.querySelector('svg[data-lfo-wave]') })),
        }));
        assert.ok(shown.text.startsWith(want.fullName), `${what}: ${shown.text.slice(0, 80)}`);
        assert.deepEqual(shown.paragraphs, want.description.map(plain), what);
        assert.doesNotMatch(shown.text, /\*\*|`/, `${what}: literal markup`);
        const runs = (kind) => want.description.flatMap((d) => [...d.matchAll(kind === 'strong' ? /\*\*([^*]+)\*\*/g : /`([^`]+)`/g)].map((m) => m[1]));
        assert.deepEqual(shown.strong.slice(0, runs('strong').length), runs('strong'), what);
        assert.deepEqual(shown.code, runs('code'), what);
        assert.equal(shown.modes.length, want.modes?.length ?? 0, what);
        (want.modes ?? []).forEach((m, i) => {
          assert.ok(shown.modes[i].text.endsWith(plain(m.desc)), `${what} mode ${m.label}`);
          assert.equal(shown.modes[i].svg, !!c.icons, `${what} mode ${m.label} picture`);
        });
        if (lang === 'ja') assert.match(shown.text, /[\u3040-\u30ff]/, what);
        await pop.click();
        await pop.waitFor({ state: 'detached' });
      }
    }
    // the operator hint is the one with a code run; the sysex and effect ones have bold runs
    assert.ok(HINTS.en.operator[1].description.some((d) => d.includes('`')));
    assert.deepEqual(pageErrors, []);
    await context.close();
  });

  // The last case shrinks the window below the editor's minimum height after opening, so the
  // arpeggiator rate's twelve modes no longer fit and the pop-over must scroll.
  for (const viewport of [{ width: 1020, height: 620 }, { width: 1420, height: 900 }, { width: 1020, height: 340, mustScroll: true }]) {
    it(`stay inside the window and scroll when long at ${viewport.width}×${viewport.height}`, async () => {
      const { page, context } = await hostPage({ width: viewport.width, height: viewport.mustScroll ? 620 : viewport.height });
      await page.evaluate(([i, v]) => window.SPVFD(i, v), [SLOT0_TYPE, ARPEGGIATOR]);
      await page.locator('[data-effect-tile="0"] [data-tile-name]').click();
      const captions = [
        ['op-wave', page.locator('[data-operator-header] [data-hint]', { hasText: /^Wave Form$/ })],
        ['envelope', page.locator('[data-hint]', { hasText: /^Envelope Generator$/ }).first()],
        ['sysex', page.locator('[data-hint]', { hasText: /^SYSEX$/ })],
        ['arp-rate', page.locator('[data-effect-slot-panel] [data-effect-knob="2"] [data-hint]')],
        ['hint-language', page.locator('[data-hint]', { hasText: /^HINT$/ })],
      ];
      if (viewport.mustScroll) captions.splice(0, captions.length, captions[3]);
      let scrolled = 0;
      for (const lang of ['en', 'ja']) {
        await setLang(page, lang);
        for (const [name, caption] of captions) {
          await caption.click();
          const pop = popover(page);
          await pop.waitFor();
          if (viewport.mustScroll) await page.setViewportSize({ width: viewport.width, height: viewport.height });
          await settled(page, pop, viewport);
          const box = await pop.evaluate((el) => {
            const r = el.getBoundingClientRect();
            return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, scroll: el.scrollHeight, client: el.clientHeight, overflow: getComputedStyle(el).overflowY };
          });
          const where = `${name} ${lang}: ${JSON.stringify(box)}`;
          assert.ok(box.left >= 0 && box.top >= 0 && box.right <= viewport.width && box.bottom <= viewport.height, where);
          assert.ok(box.width <= 380.5, where);
          if (box.scroll > box.client + 1) {
            scrolled += 1;
            assert.equal(box.overflow, 'auto', where);
            assert.ok(box.bottom - box.top <= viewport.height - 16 + 0.5, where);
            // it really scrolls: the last mode comes into view
            await pop.evaluate((el) => (el.scrollTop = el.scrollHeight));
            await pop.locator('li').last().waitFor();
            assert.ok(await pop.evaluate((el) => el.scrollTop > 0), where);
          }
          await page.screenshot({ path: path.join(RESULTS_DIR, `hint-${name}-${lang}-${viewport.width}x${viewport.height}.png`) });
          await pop.click();
          await pop.waitFor({ state: 'detached' });
          if (viewport.mustScroll) await page.setViewportSize({ width: viewport.width, height: 620 });
        }
      }
      if (viewport.mustScroll) assert.ok(scrolled >= 1, 'no hint was long enough to scroll');
      await context.close();
    });
  }
});

// The keyboard alone on the built page, with the mock host behind it: pop-ups that hold the focus
// and close on Escape, the Performance view's step boxes, and Space on the effect slots.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { hostHandled, hostSends, it, launch, openPage, perfPart, taggedTexts, WEB_ROOT } from './harness.mjs';

const HINTS = JSON.parse(readFileSync(path.join(WEB_ROOT, 'src', 'texts', 'hints', 'en.json'), 'utf8'));
const FULL_NAMES = new Set([...HINTS.operator, ...HINTS.voice, ...Object.values(HINTS.topics)].map((h) => h.fullName));

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const PRESET_ACTION = 202;
const PRESET_REPLY = 203;
const LIBRARY_TAG = 204;
const FORWARD_KEY = 212;

const voices = [
  ...['Bass', 'Keys', 'Pads', 'Leads', 'Brass', 'Organ', 'Bells', 'Strings'].flatMap((folder) => [1, 2, 3].map((i) => ({ name: `${folder} ${i}`, path: `${folder}/${folder} ${i}.klv` }))),
  { name: 'Top Voice', path: 'Top Voice.klv' },
];
const part = () => perfPart({ sourceName: 'Bass 1', sourcePath: 'Bass/Bass 1.klv' });
const library = (perf) => ({
  presetRoot: '/home/u/Documents/Kelvorin',
  voices,
  performances: [
    { name: 'Split', path: 'Perf/Split.klp' },
    { name: 'Layer', path: 'Perf/Layer.klp' },
  ],
  polyphony: 16,
  ...(perf
    ? {
        performanceActive: true,
        performanceName: 'Split',
        performancePath: 'Perf/Split.klp',
        performanceGeneration: '3',
        performanceParts: Array.from({ length: 8 }, () => part()),
        performanceCommon: { assignMode: 0, effectSelect: 0, effectData: [], microTuneTable: 2, microTuneKey: 0, programTable: [] },
        performanceMultiTimbral: true,
      }
    : { performanceActive: false }),
});

async function keyPage({ perf = false } = {}) {
  const opened = await openPage(env.browser, { host: 'initial' });
  const { page } = opened;
  await hostSends(page, LIBRARY_TAG, JSON.stringify(library(perf)));
  if (!perf) await hostSends(page, PRESET_REPLY, JSON.stringify({ operation: 'loadVoice', status: 'ok', fileRef: { name: 'Bass 1', path: 'Bass/Bass 1.klv' }, values: {} }));
  await page.waitForSelector(perf ? '[data-part-row="1"]' : '[data-knob="9"]');
  await page.evaluate(() => (window.__posted.length = 0));
  return opened;
}

const actions = async (page) => (await taggedTexts(page, PRESET_ACTION)).map((t) => JSON.parse(t));
const forwardedKeys = async (page) => (await taggedTexts(page, FORWARD_KEY)).map((t) => JSON.parse(t)).filter((k) => k.type === 'keydown').map((k) => k.key);
const menuOpen = (page) => page.locator('[data-folder-menu-level]').count();
/** Where the focus is: inside a menu level, inside `opener` (a selector), or elsewhere. */
const focusPlace = (page, opener) =>
  page.evaluate((sel) => {
    const a = document.activeElement;
    if (!a || a === document.body) return 'body';
    if (a.closest('[data-folder-menu-level]')) return 'menu';
    if (a.closest(sel)) return 'opener';
    return a.getAttribute('aria-label') || a.textContent.slice(0, 40);
  }, opener);

describe('folder menus hold the focus', () => {
  // Each menu: how to reach its opener, the element that counts as the opener's own.
  const MENUS = [
    { name: 'voice menu', perf: false, opener: (p) => p.locator('[data-preset-name]'), group: '[data-name-box]' },
    { name: 'Performance menu', perf: true, opener: (p) => p.locator('[data-preset-name]'), group: '[data-name-box]' },
    { name: 'part voice menu', perf: true, opener: (p) => p.locator('[data-part-row="2"] [data-part-voice]'), group: '[data-part-row="2"] [data-part-voice]' },
  ];
  for (const m of MENUS) {
    it(`${m.name}: Tab goes round menu and opener, Escape closes it and gives the focus back`, async () => {
      const { page, context, pageErrors } = await keyPage({ perf: m.perf });
      await m.opener(page).focus();
      await page.keyboard.press('Enter');
      await page.locator('[data-folder-menu-level="0"]').waitFor();
      assert.equal(await focusPlace(page, m.group), 'menu', 'Enter moves the focus into the menu');
      // Twice round the longest of these menus.
      const seen = new Set();
      for (let i = 0; i < 30; i++) {
        await page.keyboard.press(i % 7 === 6 ? 'Shift+Tab' : 'Tab');
        const where = await focusPlace(page, m.group);
        seen.add(where);
        assert.ok(where === 'menu' || where === 'opener', `Tab ${i + 1} took the focus to ${where}`);
        assert.equal(await menuOpen(page) > 0, true, `the menu closed at Tab ${i + 1}`);
      }
      assert.deepEqual([...seen].sort(), ['menu', 'opener'], 'the cycle includes the opener');
      await page.keyboard.press('Escape');
      assert.equal(await menuOpen(page), 0, 'Escape closes the menu');
      assert.equal(await focusPlace(page, m.group), 'opener');
      assert.deepEqual(await forwardedKeys(page), [], 'no key went to the host');
      assert.deepEqual(pageErrors, []);
      await context.close();
    });
  }

  it('opened by a click, Escape still closes; a dialog opened later takes the focus and the menu goes', async () => {
    const { page, context } = await keyPage();
    await page.locator('[data-preset-name]').click();
    await page.locator('[data-folder-menu-level="0"]').waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await menuOpen(page), 0, 'Escape after a click');
    assert.deepEqual(await forwardedKeys(page), [], 'Escape did not go to the host');

    // Opened from the keyboard, a folder's Enter moves on into its submenu; then a failed load
    // shows its dialog: nothing of the menu may lie over it.
    await page.locator('[data-preset-name]').focus();
    await page.keyboard.press('Enter');
    await page.locator('[data-folder-menu-level="0"] [data-folder-key="Keys"]').focus();
    await page.keyboard.press('Enter');
    await page.locator('[data-folder-menu-level="1"]').waitFor();
    assert.ok(await page.evaluate(() => !!document.activeElement.closest('[data-folder-menu-level="1"]')), 'the submenu has the focus');
    const menuBox = await page.locator('[data-folder-menu-level="1"]').boundingBox();
    await hostSends(page, PRESET_REPLY, JSON.stringify({ operation: 'loadVoice', status: 'error', message: 'broken file' }));
    await page.getByRole('dialog').waitFor();
    const top = await page.evaluate(([x, y]) => !!document.elementFromPoint(x, y)?.closest('[data-folder-menu-level]'), [menuBox.x + menuBox.width / 2, menuBox.y + menuBox.height / 2]);
    assert.equal(top, false, 'the menu lies over the dialog');
    await context.close();
  });

  it('choosing with Enter closes the menu and gives the focus back to its opener', async () => {
    const { page, context } = await keyPage();
    await page.locator('[data-preset-name]').focus();
    await page.keyboard.press('Enter');
    await page.locator('[data-folder-menu-level="0"] [data-preset-path="Top Voice.klv"]').focus();
    await page.keyboard.press('Enter');
    assert.equal(await menuOpen(page), 0);
    assert.deepEqual((await actions(page)).at(-1), { operation: 'loadVoice', path: 'Top Voice.klv' });
    assert.equal(await page.evaluate(() => document.activeElement?.hasAttribute('data-preset-name')), true);
    await context.close();
  });
});

describe('the typed value entry holds the focus', () => {
  it('Tab goes between field and SET, Escape closes from either, and the focus leaving closes it', async () => {
    const { page, context, pageErrors } = await keyPage();
    const knob = page.locator('[data-knob="9"] [role="slider"]');
    const entry = page.locator('[data-value-entry]');
    const focused = () => page.evaluate(() => (document.activeElement?.matches('[data-value-entry] input') ? 'field' : document.activeElement?.closest('[data-value-entry]') ? 'SET' : document.activeElement?.getAttribute('data-page-keys') ? 'control' : document.activeElement?.tagName));
    await knob.focus();
    await page.keyboard.press('Enter');
    await entry.waitFor();
    assert.equal(await focused(), 'field');
    const ring = [];
    for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab']) {
      await page.keyboard.press(key);
      ring.push(await focused());
    }
    assert.deepEqual(ring, ['SET', 'field', 'SET', 'field', 'SET']);
    await page.keyboard.press('Escape');
    assert.equal(await entry.count(), 0, 'Escape on SET closes the entry');
    assert.equal(await page.evaluate(() => document.activeElement?.closest('[data-knob]')?.getAttribute('data-knob')), '9', 'the focus is back on the knob');

    await page.keyboard.press('Enter');
    await entry.waitFor();
    await page.locator('[data-knob="10"] [role="slider"]').focus();
    assert.equal(await entry.count(), 0, 'the focus going to another control closes the entry');
    assert.deepEqual(await forwardedKeys(page), []);
    assert.deepEqual(pageErrors, []);
    await context.close();
  });
});

describe('Performance step boxes take the Single view keys', () => {
  const CASES = [
    // box, keys in order, the values each key sends (final), the text shown at the end
    { box: 'Key high INST 1', field: 'highNote', keys: ['Home', 'End', 'PageDown', 'PageDown', 'PageUp'], sent: [0, 127, 115, 103, 115], shows: 'G7' },
    { box: 'Key low INST 2', field: 'lowNote', typed: 'C3', sent: [60], shows: 'C3' },
    { box: 'Key low INST 3', field: 'lowNote', typed: 'db-1', sent: [13], shows: 'C#-1' },
    { box: 'Detune INST 4', field: 'detune', typed: '+9', sent: [14], shows: '+7' },
    { box: 'Shift INST 5', field: 'noteShift', keys: ['PageUp'], typed: '-12', sent: [36, 12], shows: '-12' },
    { box: 'Max notes INST 6', field: 'maxNotes', keys: ['Home', 'End'], typed: '1', sent: [0, 2, 1], shows: '1' },
  ];
  it('Home, End, Page Up and Down step each box, Enter takes a typed value', async () => {
    const { page, context, pageErrors } = await keyPage({ perf: true });
    // The plug-in answers each edit with its new snapshot; without it a box falls back to the old
    // value once its hold is over, which a loaded machine reaches while the entry is open.
    const parts = Array.from({ length: 8 }, () => part());
    const answer = async () => {
      for (const a of await actions(page)) if (a.operation === 'editPerformancePart') parts[a.part][a.field] = a.value;
      await hostSends(page, LIBRARY_TAG, JSON.stringify({ ...library(true), performanceParts: parts }));
    };
    for (const c of CASES) {
      const box = page.getByRole('spinbutton', { name: c.box });
      await page.evaluate(() => (window.__posted.length = 0));
      await box.focus();
      for (const key of c.keys ?? []) await page.keyboard.press(key);
      await answer();
      if (c.typed) {
        await page.keyboard.press('Enter');
        const field = page.locator('[data-value-entry] input');
        await field.waitFor();
        await page.keyboard.type(c.typed);
        await page.keyboard.press('Enter');
        // The entry closes on a valid value (a stuck one ends the wait at its limit).
        await field.waitFor({ state: 'detached' });
        assert.equal(await field.count(), 0, `${c.box}: the entry closes on a valid value`);
        assert.equal(await box.evaluate((el) => el === document.activeElement), true, `${c.box}: the focus is back on the box`);
        await answer();
      }
      const sent = (await actions(page)).filter((a) => a.operation === 'editPerformancePart');
      assert.deepEqual(sent.map((a) => a.value), c.sent, c.box);
      assert.ok(sent.every((a) => a.field === c.field), c.box);
      // The box shows its new value at the page's next frame, which a loaded machine may hold back.
      await page.waitForFunction(([el, shows]) => el.getAttribute('aria-valuetext') === shows, [await box.elementHandle(), c.shows]).catch(() => {});
      assert.equal(await box.getAttribute('aria-valuetext'), c.shows, c.box);
      assert.deepEqual(await forwardedKeys(page), [], `${c.box}: keys went to the host`);
    }
    // A text that is no value keeps the entry open, marked.
    await page.getByRole('spinbutton', { name: 'Detune INST 1' }).focus();
    await page.keyboard.press('Enter');
    await page.keyboard.type('abc');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('[data-value-entry] input').count(), 1);
    assert.match(await page.locator('[data-value-entry] input').evaluate((f) => getComputedStyle(f).borderColor), /229, 57, 53/);
    assert.deepEqual(pageErrors, []);
    await context.close();
  });
});

describe('effect slots', () => {
  it('Space on a slot selects it, as Enter does, and stays in the page', async () => {
    const { page, context } = await keyPage();
    const name = page.getByRole('button', { name: 'Slot 3: Off' });
    await name.focus();
    await page.keyboard.press('Space');
    await hostHandled(page);
    assert.equal(await page.locator('[data-effect-tile="2"][data-selected]').count(), 1);
    await page.getByRole('button', { name: 'Slot 5: Off' }).focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('[data-effect-tile="4"][data-selected]').count(), 1);
    assert.deepEqual(await forwardedKeys(page), []);
    await context.close();
  });
});

describe('hints from the keyboard', () => {
  const hintPaper = (page) => page.locator('[data-hint-popover] .MuiPaper-root');
  /** Tabs from the top of the page once round; returns the captions that took the focus. */
  async function tabThroughCaptions(page) {
    await page.evaluate(() => {
      const start = document.createElement('div');
      start.tabIndex = -1;
      document.body.prepend(start);
      start.focus();
      for (const [i, c] of document.querySelectorAll('[data-hint]').entries()) c.dataset.captionNo = String(i);
    });
    const reached = new Set();
    for (let i = 0; i < 700; i++) {
      await page.keyboard.press('Tab');
      const at = await page.evaluate(() => {
        const a = document.activeElement;
        if (a.__seen) return 'again';
        a.__seen = true;
        return a.dataset.captionNo ?? '';
      });
      if (at === 'again') break;
      if (at) reached.add(Number(at));
    }
    return reached;
  }

  for (const view of ['Single', 'Performance']) {
    it(`${view}: Tab reaches every caption; Enter or Space opens its hint, Escape closes it and the focus stays`, async () => {
      const { page, context, pageErrors } = await keyPage({ perf: view === 'Performance' });
      if (view === 'Single') {
        // A delay in slot 1, so that its knobs' captions show.
        await page.evaluate(() => window.SPVFD(107, 4 / 15));
        await page.locator('[data-effect-tile="0"] [data-tile-name]').click();
      } else {
        await page.getByRole('button', { name: 'Toggle hardware parameters' }).click();
      }
      await page.locator('[data-hint]').first().waitFor();
      const captions = await page.locator('[data-hint]').count();
      assert.ok(captions >= (view === 'Single' ? 55 : 16), `${captions} captions`);
      const reached = await tabThroughCaptions(page);
      assert.deepEqual(
        (await page.locator('[data-hint]').allInnerTexts()).filter((_, i) => !reached.has(i)),
        [],
        'captions Tab does not reach',
      );
      for (let i = 0; i < captions; i++) {
        const caption = page.locator(`[data-caption-no="${i}"]`);
        await caption.focus();
        await page.keyboard.press(i % 2 ? 'Space' : 'Enter');
        const paper = hintPaper(page);
        await paper.waitFor();
        const name = (await paper.innerText()).split('\n')[0];
        assert.ok(FULL_NAMES.has(name), `${await caption.innerText()}: ${name}`);
        await page.keyboard.press('Escape');
        await paper.waitFor({ state: 'detached' });
        assert.equal(await caption.evaluate((c) => c === document.activeElement), true, `${await caption.innerText()}: the focus went elsewhere`);
      }
      assert.deepEqual(await forwardedKeys(page), [], 'keys went to the host');
      assert.deepEqual(pageErrors, []);
      await context.close();
    });
  }

  it('F1 opens the hint of the focused control; on a control without one it goes to the host', async () => {
    const { page, context } = await keyPage();
    await page.evaluate(() => window.SPVFD(107, 4 / 15));
    await page.locator('[data-effect-tile="0"] [data-tile-name]').click();
    const CONTROLS = [
      { control: page.getByRole('slider', { name: 'OP3 Output' }), hint: HINTS.operator[7] },
      { control: page.locator('[data-operator="4"] [data-knob] [role="slider"]').first(), hint: HINTS.operator[9] },
      { control: page.locator('[data-waveform-select="2"] button').nth(3), hint: HINTS.operator[1] },
      { control: page.getByRole('spinbutton', { name: 'OP2 frequency' }), hint: HINTS.topics.opFreq },
      { control: page.locator('[data-amp-enable] button').nth(1), hint: HINTS.operator[18] },
      { control: page.locator('[data-effect-knob="4"] [role="slider"]'), hint: HINTS.topics['fx.delay.feedback'] },
      { control: page.getByRole('button', { name: 'Master tune value' }), hint: HINTS.topics.masterTune },
      { control: page.locator('[data-hint]', { hasText: /^Coarse$/ }), hint: HINTS.operator[4] },
    ];
    for (const { control, hint } of CONTROLS) {
      await control.focus();
      // Taken now: the open hint hides the page from the accessibility tree, and roles with it.
      const held = await control.elementHandle();
      const c = await control.boundingBox();
      await page.keyboard.press('F1');
      const paper = hintPaper(page);
      await paper.waitFor();
      assert.equal((await paper.innerText()).split('\n')[0], hint.fullName);
      // Shown at the control (once grown), and the focus goes back to it.
      await page.waitForFunction((el) => el.getAnimations({ subtree: true }).every((a) => a.playState !== 'running'), await paper.elementHandle());
      const p = await paper.boundingBox();
      // Centred under the control, unless the window's edge moved it.
      const atEdge = p.x <= 17 || p.x + p.width >= 1420 - 17;
      assert.ok(atEdge || Math.abs(p.x + p.width / 2 - (c.x + c.width / 2)) < 2, `${hint.fullName}: shown away from the control`);
      await page.keyboard.press('Escape');
      await paper.waitFor({ state: 'detached' });
      assert.equal(await held.evaluate((el) => el === document.activeElement), true, hint.fullName);
    }
    assert.deepEqual(await forwardedKeys(page), []);
    await page.getByRole('button', { name: 'Licenses' }).focus();
    await page.keyboard.press('F1');
    assert.deepEqual(await forwardedKeys(page), ['F1']);
    await context.close();
  });
});

describe('accessible names', () => {
  it('each operator control says which operator; the page\'s own words follow the language', async () => {
    const { page, context } = await keyPage();
    // Every control Tab can reach, with its name and the name of its named group.
    const names = (sel) =>
      page.evaluate((s) =>
        [...document.querySelectorAll(s)]
          .filter((e) => e.tabIndex >= 0 && !e.closest('[inert]'))
          .map((e) => {
            const by = e.getAttribute('aria-labelledby');
            const own = e.getAttribute('aria-label') ?? (by ? document.getElementById(by)?.textContent : e.textContent) ?? '';
            const group = e.parentElement?.closest('[role="group"][aria-label]')?.getAttribute('aria-label') ?? '';
            return { own: own.replace(/\s+/g, ' ').trim(), group };
          }), sel);
    for (const op of [1, 2, 3, 4]) {
      const strip = await names(`[data-operator="${op}"] :is(button, input, [tabindex])`);
      assert.ok(strip.length >= 30, `OP${op}: ${strip.length} controls`);
      const silent = strip.filter((n) => !`${n.own} ${n.group}`.includes(`OP${op}`)).map((n) => n.own);
      assert.deepEqual(silent, [], `OP${op}: controls whose name does not say the operator`);
    }
    assert.equal(await page.getByRole('slider', { name: 'OP3 D1L' }).count(), 1);
    assert.equal(await page.getByRole('group', { name: 'OP2 Wave Form' }).getByRole('button', { name: 'Wave form W5' }).count(), 1);

    // Japanese: the page's own words in the names are Japanese, and a parameter is named by its
    // operator and the hint's Japanese name.
    await hostSends(page, 205, JSON.stringify({ lang: 'ja' }));
    for (const [role, name] of [
      ['button', 'ボイスメニューを開く（現在：Bass 1）'],
      ['button', 'フォルダーメニューを開く：Bass'],
      ['button', '次のボイス'],
      ['tab', 'パフォーマンスモード'],
      ['button', 'OP4 のエンベロープをコピー'],
      ['spinbutton', 'OP1 周波数'],
      ['button', 'スロット 2 バイパス'],
      ['button', 'スロット 2：Off'],
      ['button', 'アルゴリズム 1 — クリックで変更'],
      ['slider', 'OP1 AR — アタックレート'],
    ]) {
      assert.equal(await page.getByRole(role, { name, exact: true }).count(), 1, `${role} "${name}"`);
    }
    const english = (await names('button, input, [tabindex]')).map((n) => n.own).filter((n) => /^(Open|Copy|Paste|Slot|Previous|Next|Save) /.test(n));
    assert.deepEqual(english, [], 'names still in English');
    await context.close();
  });

  it('the Performance view\'s hardware panel, its table dialogs and the header follow the language', async () => {
    const { page, context } = await keyPage({ perf: true });
    await hostSends(page, 205, JSON.stringify({ lang: 'ja', performanceHardwareOpen: true }));
    const panel = page.locator('[data-performance-hardware-panel]');
    for (const name of ['マイクロチューニングのテーブル', 'マイクロチューニングのキー', 'オクターブテーブルを編集', 'フルキーボードテーブルを編集', 'エフェクト', 'エフェクトを再トリガー', 'アサインモード', 'MIDI ルーティング', 'プログラムチェンジテーブルを編集']) {
      assert.equal(await panel.getByRole('button', { name, exact: true }).count(), 1, name);
    }
    assert.equal(await page.getByRole('button', { name: 'ライセンス', exact: true }).count(), 1);
    await panel.getByRole('button', { name: 'オクターブテーブルを編集' }).click();
    const dialog = page.locator('[data-table-editor="octave"]');
    for (const name of ['内蔵テーブル', '内蔵テーブルのキー']) assert.equal(await dialog.getByRole('button', { name, exact: true }).count(), 1, name);
    await context.close();
  });
});

import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { hostSends, it, launch, openPage, taggedTexts } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const PRESET_ACTION = 202;
const actions = async (page) => (await taggedTexts(page, PRESET_ACTION)).map((t) => JSON.parse(t));
const clearLog = (page) => page.evaluate(() => (window.__posted.length = 0));
const LIBRARY = {
  presetRoot: '/r',
  voices: [
    { name: 'Lately Bass', path: 'Bass/Lately Bass.klv', isFactory: true },
    { name: 'Deep Bass', path: 'Bass/Deep Bass.klv', isFactory: true },
    { name: 'Warm Pad', path: 'Pads/Warm Pad.klv' },
  ],
  performanceActive: false,
};
const loaded = JSON.stringify({ operation: 'loadVoice', status: 'ok', fileRef: { name: 'Lately Bass', path: 'Bass/Lately Bass.klv' } });

describe('browser state with the host', () => {
  it('the toggle opens and closes with exactly the snapshot messages', async () => {
    const { page, context, pageErrors } = await openPage(env.browser, { host: 'initial' });
    await hostSends(page, 204, JSON.stringify(LIBRARY));
    await page.locator('[data-browser-toggle]:not([disabled])').waitFor();
    await clearLog(page);
    await page.locator('[data-browser-toggle]').click();
    assert.equal(await page.locator('[data-browser-toggle]').getAttribute('aria-pressed'), 'true');
    const opened = await actions(page);
    assert.deepEqual(opened.slice(0, 2), [{ operation: 'captureSnapshot' }, { operation: 'refreshLibrary', includeTags: true }]);
    assert.equal(opened[2].operation, 'setBrowserState');
    assert.equal(opened[2].state.open, true);
    assert.equal(opened.length, 3);
    await clearLog(page);
    await page.locator('[data-browser-toggle]').click();
    const closed = await actions(page);
    assert.deepEqual(closed.map((a) => a.operation), ['discardSnapshot', 'setBrowserState']);
    assert.equal(closed[1].state.open, false);
    assert.deepEqual(pageErrors, []);
    await context.close();
  });

  it('a stored state in the initial state restores the filters and the scope the arrows walk', async () => {
    const { page, context } = await openPage(env.browser, { host: 'initial' });
    await hostSends(page, 204, JSON.stringify(LIBRARY));
    await hostSends(page, 203, loaded);
    await clearLog(page);
    const filters = { voice: { source: { kind: 'all' }, query: 'bass', tags: [], untagged: false }, performance: { source: { kind: 'favorites' }, query: '', tags: [], untagged: false } };
    const state = { open: false, filters, navScopes: { voice: { label: '“bass”', paths: ['Bass/Lately Bass.klv', 'Pads/Warm Pad.klv'] }, performance: null }, tagEdit: false, restorePoint: null, auditioned: false };
    await hostSends(page, 203, JSON.stringify({ operation: 'browserState', status: 'ok', state }));
    assert.deepEqual(await actions(page), [
      { operation: 'setNavScope', kind: 'voice', paths: ['Bass/Lately Bass.klv', 'Pads/Warm Pad.klv'] },
      { operation: 'setNavScope', kind: 'performance', paths: null },
    ]);
    // The chip shows the scope; the arrows walk it.
    await page.locator('[data-folder-chip="scope"]').waitFor();
    assert.equal(await page.locator('[data-folder-chip="scope"]').innerText(), '“bass”');
    await clearLog(page);
    await page.getByRole('button', { name: 'Next voice' }).click();
    assert.deepEqual(await actions(page), [{ operation: 'loadVoice', path: 'Pads/Warm Pad.klv' }]);
    // The filters come back in the next state sent.
    await clearLog(page);
    await page.locator('[data-browser-toggle]').click();
    const sent = (await actions(page)).find((a) => a.operation === 'setBrowserState');
    assert.deepEqual(sent.state.filters, filters);
    await context.close();
  });
});

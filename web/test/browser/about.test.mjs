import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { it, launch, openPage, taggedTexts, WEB_ROOT } from './harness.mjs';

let env;
before(async () => {
  env = await launch();
});
after(async () => {
  await env?.close();
});

const NOTICES = JSON.parse(readFileSync(path.join(WEB_ROOT, 'dist', 'package-notices.json'), 'utf8'));

describe('About', () => {
  it('opens from the caption with the version, the credits and one row per bundled package', async () => {
    const { page, context, requests } = await openPage(env.browser, { host: 'initial' });
    const caption = page.locator('[data-about-caption]');
    await caption.hover();
    assert.equal(await page.getByRole('tooltip').innerText(), 'Licenses');
    await caption.click();
    const dlg = page.locator('[data-licenses-dialog] .MuiDialog-paper');
    await dlg.waitFor();
    const text = (await dlg.innerText()).replace(/\n+/g, '\n');
    assert.match(text, /^Kelvorin\nv1\.0\.2\n/);
    assert.doesNotMatch(text, /iPlug2|Windows|macOS/);
    assert.match(text, /Core & Plugin SDKs\nKelvorin OPZ engine/);
    const backend = (await dlg.locator('[data-backend-table] tbody tr').allInnerTexts()).map((r) => r.replace(/\s*▾\s*/g, ' '));
    assert.ok(backend.some((r) => /^RtMidi\tMIT Linux: Standalone, VST3$/.test(r)), backend.join('|'));
    assert.ok(backend.some((r) => /^libX11\tMIT\/X11 Linux: Standalone, VST3$/.test(r)), backend.join('|'));

    const rows = dlg.locator('[data-frontend-table] tbody tr[data-package-row]');
    assert.equal(await rows.count(), Object.keys(NOTICES.packages).length);
    assert.ok(Object.keys(NOTICES.packages).length > 20);
    const react = Object.keys(NOTICES.packages).find((k) => k.startsWith('react@'));
    assert.match((await dlg.locator(`[data-package-row="${react}"]`).innerText()).replace(/\s*▾\s*/g, ' '), /^react 19\.\d+\.\d+\tMIT /);

    // One licence text at a time; the arrow turns in 150 ms.
    const toggleOf = (key) => dlg.locator(`[data-package-row="${key}"]`).getByRole('button');
    await toggleOf(react).hover();
    assert.equal(await page.getByRole('tooltip').innerText(), 'Show license text');
    await toggleOf(react).click();
    assert.equal(await dlg.locator('[data-license-text]').count(), 1);
    assert.equal(await toggleOf(react).locator('[data-license-arrow]').evaluate((e) => getComputedStyle(e).transitionDuration), '0.15s');
    const zustand = Object.keys(NOTICES.packages).find((k) => k.startsWith('zustand@'));
    await toggleOf(zustand).click();
    assert.equal(await dlg.locator('[data-license-text]').count(), 1);
    assert.equal(await toggleOf(react).getAttribute('aria-expanded'), 'false');
    await toggleOf(zustand).hover();
    assert.equal(await page.getByRole('tooltip').last().innerText(), 'Hide license text');

    // Links go to the host.
    await dlg.getByRole('link', { name: 'RtMidi' }).click();
    assert.deepEqual(await taggedTexts(page, 206), ['https://www.music.mcgill.ca/~gary/rtmidi/']);
    assert.deepEqual(requests, []);

    await page.keyboard.press('Escape');
    await dlg.waitFor({ state: 'detached' });
    await caption.focus();
    await page.keyboard.press('Enter');
    await dlg.waitFor();
    await dlg.getByRole('button', { name: 'Close' }).click();
    await dlg.waitFor({ state: 'detached' });
    await context.close();
  });
});

// @vitest-environment jsdom
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installKeyForwarder, installZoomBlocker, isTextEntry } from '../../src/bridge/keys';
import { installMockHost, taggedTexts, type Posted } from './mockHost';

let posted: Posted[];
let clock = 0;

beforeAll(() => {
  posted = installMockHost();
  installZoomBlocker(window);
  installKeyForwarder(window, () => clock);
});
beforeEach(() => {
  posted.length = 0;
  clock += 10_000; // far from every earlier event
  document.body.innerHTML = '';
});
afterAll(() => {
  delete (window as unknown as { webkit?: unknown }).webkit;
});

function key(type: 'keydown' | 'keyup', init: KeyboardEventInit & { target?: Element } = {}) {
  const e = new KeyboardEvent(type, { key: 'a', code: 'KeyA', bubbles: true, cancelable: true, ...init });
  (init.target ?? document.body).dispatchEvent(e);
  return e;
}
const forwarded = () => taggedTexts(posted, 212).map((t) => JSON.parse(t) as Record<string, unknown>);

describe('key forwarding', () => {
  it('sends the event fields and keeps the key from the page', () => {
    const e = key('keydown', { key: 'A', code: 'KeyA', keyCode: 65, shiftKey: true } as KeyboardEventInit);
    expect(e.defaultPrevented).toBe(true);
    expect(forwarded()).toEqual([
      { type: 'keydown', key: 'A', code: 'KeyA', keyCode: 65, repeat: false, altKey: false, ctrlKey: false, shiftKey: true, metaKey: false },
    ]);
  });

  it('drops a second event of the same type and code within 200 ms, but not repeats', () => {
    key('keyup');
    clock += 150;
    const dup = key('keyup');
    expect(dup.defaultPrevented).toBe(true);
    key('keydown', { repeat: true });
    key('keydown', { repeat: true });
    clock += 250;
    key('keyup');
    expect(forwarded().map((k) => `${k.type}${k.repeat ? '+r' : ''}`)).toEqual(['keyup', 'keydown+r', 'keydown+r', 'keyup']);
  });

  it.each([
    ['a text input', '<input id="t">', true],
    ['an input without a type', '<input id="t" type="">', true],
    ['a range input', '<input id="t" type="range">', false],
    ['a text area', '<textarea id="t"></textarea>', true],
    ['an element inside a shortcut block', '<div class="block-host-shortcuts"><span id="t"></span></div>', true],
    ['a plain button', '<button id="t"></button>', false],
  ])('%s counts as text entry: %s', (_, html, entry) => {
    document.body.innerHTML = html;
    const target = document.getElementById('t')!;
    expect(isTextEntry(target)).toBe(entry);
    key('keydown', { target });
    expect(forwarded()).toHaveLength(entry ? 0 : 1);
  });

  it('leaves navigation keys to the preset browser, and digits in its tag mode', () => {
    document.body.innerHTML = '<div data-preset-browser-keys="tags"><div id="t" tabindex="0"></div></div><div data-preset-browser-keys=""><div id="u"></div></div>';
    const tags = document.getElementById('t')!;
    const list = document.getElementById('u')!;
    key('keydown', { target: tags, key: 'ArrowDown', code: 'ArrowDown' });
    key('keydown', { target: tags, key: '3', code: 'Digit3' });
    key('keydown', { target: list, key: 'Enter', code: 'Enter' });
    key('keydown', { target: list, key: '4', code: 'Digit4' });
    key('keydown', { target: tags, key: 'ArrowUp', code: 'ArrowUp', ctrlKey: true });
    expect(forwarded().map((k) => k.code)).toEqual(['Digit4', 'ArrowUp']);
  });

  it('with a dialog open forwards only a plain Space', () => {
    document.body.innerHTML = '<div class="MuiModal-root"><button id="b"></button></div>';
    const b = document.getElementById('b')!;
    key('keydown', { target: b });
    key('keydown', { target: b, key: ' ', code: 'Space', shiftKey: true });
    key('keydown', { target: b, key: ' ', code: 'Space' });
    expect(forwarded().map((k) => k.code)).toEqual(['Space']);
  });

  it('a key no control uses goes to the host and leaves the focus where it was', () => {
    document.body.innerHTML = '<button id="b" data-page-keys="Enter Space"></button>';
    const b = document.getElementById('b')!;
    b.focus();
    key('keydown', { target: b, key: 'PageUp', code: 'PageUp' });
    expect(forwarded().map((k) => k.code)).toEqual(['PageUp']);
    expect(document.activeElement).toBe(b);
  });

  it('zoom keys are blocked but still reach the host', () => {
    const e = key('keydown', { key: '+', code: 'Equal', ctrlKey: true });
    expect(e.defaultPrevented).toBe(true);
    expect(forwarded()).toHaveLength(1);
  });

  it('an event the page already handled is not forwarded', () => {
    document.body.innerHTML = '<div id="t"></div>';
    const t = document.getElementById('t')!;
    t.addEventListener('keydown', (e) => e.preventDefault());
    // The forwarder listens in the capture phase, so mark the event before it arrives.
    const e = new KeyboardEvent('keydown', { key: 'x', code: 'KeyX', bubbles: true, cancelable: true });
    e.preventDefault();
    t.dispatchEvent(e);
    expect(forwarded()).toEqual([]);
  });
});

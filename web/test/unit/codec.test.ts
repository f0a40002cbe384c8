import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  base64ToBytes, base64ToUtf8, bytesToBase64, decodeParamRealValues, encodeParamRealValues, utf8ToBase64,
} from '../../src/bridge/codec';

const fixture = (name: string) => new Uint8Array(readFileSync(new URL(`../fixtures/bridge/${name}`, import.meta.url)));

describe('base64', () => {
  it('round-trips every length and agrees with the standard encoder', () => {
    for (let n = 0; n < 20; n++) {
      const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 97 + 13) & 255);
      const text = bytesToBase64(bytes);
      expect(text).toBe(Buffer.from(bytes).toString('base64'));
      expect([...base64ToBytes(text)]).toEqual([...bytes]);
    }
  });

  it('carries UTF-8 text both ways', () => {
    const text = 'Fünf ベース ✓';
    expect(base64ToUtf8(utf8ToBase64(text))).toBe(text);
  });

  it.each([
    ['length not a multiple of 4', 'abc'],
    ['character outside the alphabet', 'ab!d'],
    ['character beyond ASCII', 'abĀd'],
    ['padding in the middle', 'a=bcdefg'],
  ])('refuses %s', (_, text) => {
    expect(() => base64ToBytes(text)).toThrow();
  });

  it('refuses bytes that are not UTF-8', () => {
    expect(() => base64ToUtf8(Buffer.from([0xff, 0xfe]).toString('base64'))).toThrow();
  });
});

// A stand-in for the browser's own decoder with its leniency: it skips white space, and in its
// strict mode refuses a missing padding or padding bits that are not zero.
function browserFromBase64(text: string, options?: { lastChunkHandling?: string }): Uint8Array {
  const t = text.replace(/[\t\n\f\r ]/g, '');
  const bytes = Buffer.from(t, 'base64');
  if (options?.lastChunkHandling === 'strict' && bytes.toString('base64') !== t) throw new SyntaxError('not strict base64');
  return new Uint8Array(bytes);
}

describe('base64 with the browser\'s own decoder', () => {
  const fromBase64 = vi.fn(browserFromBase64);
  const install = () => Object.defineProperty(Uint8Array, 'fromBase64', { value: fromBase64, configurable: true });
  afterEach(() => {
    delete (Uint8Array as unknown as { fromBase64?: unknown }).fromBase64;
    fromBase64.mockClear();
  });

  it('hands it plain padded base64 and returns its bytes', () => {
    install();
    const bytes = Uint8Array.from({ length: 100 }, (_, i) => (i * 37) & 255);
    expect([...base64ToBytes(Buffer.from(bytes).toString('base64'))]).toEqual([...bytes]);
    expect(fromBase64).toHaveBeenCalledTimes(1);
  });

  // Each text decodes (or fails) as it does with no browser decoder at all.
  it.each([
    ['white space inside', 'ab d'],
    ['line breaks after a whole group', 'abcd\r\n\r\n'],
    ['missing padding', 'abc'],
    ['padding in the middle', 'a=bcdefg'],
    ['padding bits that are not zero', 'QR=='],
    ['character beyond ASCII', 'abĀd'],
  ])('gives %s the same result as without it', (_, text) => {
    const alone = (() => {
      try {
        return [...base64ToBytes(text)];
      } catch (e) {
        return String(e);
      }
    })();
    install();
    const withBrowser = (() => {
      try {
        return [...base64ToBytes(text)];
      } catch (e) {
        return String(e);
      }
    })();
    expect(withBrowser).toEqual(alone);
  });
});

describe('ParamRealValue records', () => {
  it('decodes the 320-record block of the initial state', () => {
    const bytes = fixture('param-real-values-320.bin');
    expect(bytes.length).toBe(3840);
    const records = decodeParamRealValues(bytes);
    expect(records).toHaveLength(320);
    expect(records[0]).toEqual({ index: 0, value: -12 });
    expect(records[319]).toEqual({ index: 319, value: 319 * 0.25 - 12 });
    expect([...encodeParamRealValues(records)]).toEqual([...bytes]);
  });

  it.each([
    [11, 0],
    [12, 1],
    [25, 2],
    [0, 0],
  ])('%i bytes hold %i whole records', (length, count) => {
    const bytes = fixture('param-real-values-320.bin').slice(0, length);
    expect(decodeParamRealValues(bytes)).toHaveLength(count);
  });

  it('reads a record at an odd offset of its buffer', () => {
    const whole = new Uint8Array(13);
    whole.set(encodeParamRealValues([{ index: -1, value: 1e-300 }]), 1);
    expect(decodeParamRealValues(whole.subarray(1))).toEqual([{ index: -1, value: 1e-300 }]);
  });
});

import { describe, expect, it } from 'vitest';
import { SENTINEL_CODES, stacklessSentinels } from '../../scripts/stackless-sentinels.mjs';

const made = (n: number) => `var marker${n} = Error(formatProdErrorMessage(${n}));\n`;
const ALL = SENTINEL_CODES.map(made).join('');

describe('stackless React markers', () => {
  it('makes each marker an Error with its message and no stack', () => {
    const text = stacklessSentinels(ALL);
    const markers = new Function('formatProdErrorMessage', `${text}return [${SENTINEL_CODES.map((n) => `marker${n}`).join(',')}];`)((n: number) => `error #${n}`);
    expect(markers.map((m: Error) => [m instanceof Error, m.message, 'stack' in m])).toEqual(SENTINEL_CODES.map((n) => [true, `error #${n}`, false]));
  });

  it.each([
    ['missing', ALL.replace(made(474), '')],
    ['made twice', ALL + made(474)],
  ])('refuses a React whose marker is %s', (_, text) => {
    expect(() => stacklessSentinels(text)).toThrow(/marker error 474/);
  });
});

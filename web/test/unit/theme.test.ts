import { describe, expect, it } from 'vitest';
import { makeTheme, theme, themeWithPrimary } from '../../src/theme/theme';
import { operatorColors } from '../../src/views/voice/operatorColors';

// The theme's data, its functions left out.
const data = (value: unknown) => JSON.parse(JSON.stringify(value));

describe('a theme with another primary colour', () => {
  it.each([1, 2, 3, 4])('for operator %i is the theme the library builds with that colour', (op) => {
    const ink = operatorColors(op).ink;
    const derived = themeWithPrimary(theme, ink);
    expect(data(derived)).toEqual(data(makeTheme(ink)));
    expect(derived.palette.getContrastText(ink)).toBe(makeTheme(ink).palette.getContrastText(ink));
    expect(data(theme.palette.primary)).toEqual(data(makeTheme().palette.primary));
  });
});

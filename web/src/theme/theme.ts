import { createTheme, type Theme } from '@mui/material/styles';

export const COLORS = {
  ink: '#1a242b',
  darkFill: '#2c3a45',
  darkFillHover: '#3a4855',
  lightOnDark: '#cdd5da',
  accent: '#4fc3f7',
  done: '#0a7d28',
  rejected: '#b04a4a',
} as const;

/**
 * The focus ring of a slider's thumb: solid, in the page's focus colour. A ring in the slider's
 * own colour at part strength, or the hover halo, hardly showed on the darker grounds.
 */
export const THUMB_FOCUS_RING = `0 0 0 3px ${COLORS.accent}`;

export const MONO_FONT = '"Red Hat Mono", ui-monospace, monospace';

export const FONT_FAMILY = [
  '"Jost"', 'Roboto', '"Helvetica Neue"', 'Arial',
  '"BIZ UDゴシック"', '"BIZ UDPゴシック"', '"ヒラギノ角ゴ Pro W3"', '"ヒラギノ角ゴ W3"', '"Hiragino Kaku Gothic Pro"', '"Noto Sans JP"',
  '-apple-system', 'BlinkMacSystemFont', '"Segoe UI"', 'sans-serif',
].join(', ');

/** The page's dark theme; a coloured variant replaces only the primary colour. */
export function makeTheme(primaryMain?: string): Theme {
  return createTheme({
    palette: {
      mode: 'dark',
      primary: primaryMain ? { main: primaryMain } : { main: '#d82332', light: '#f55c5c', dark: '#d30d0d' },
      secondary: { main: '#ffab00' },
      error: { main: '#f57c00' },
      background: { default: '#606F77', paper: '#252525' },
      text: { primary: '#e0e0e0', secondary: '#a0a0a0' },
    },
    typography: { fontFamily: FONT_FAMILY, h6: { fontSize: '1.1rem', fontWeight: 500 } },
    shape: { borderRadius: 8 },
    components: {
      MuiCssBaseline: {
        styleOverrides: {
          // Japanese breaks by its own rules: no line begins with a long-vowel mark, a small
          // kana or closing punctuation ("テ/ーブル" is kept whole). English text is not affected.
          html: { lineBreak: 'strict' },
          '*': { userSelect: 'none' },
          'input, textarea': { userSelect: 'text' },
        },
      },
      MuiButton: { styleOverrides: { root: { textTransform: 'none', fontWeight: 500 } } },
      MuiPaper: { styleOverrides: { root: { backgroundImage: 'none' } } },
      MuiMenu: {
        styleOverrides: {
          paper: { backgroundColor: '#d8dcde', color: '#1a2126', border: '1px solid rgba(0, 0, 0, 0.28)' },
        },
      },
      MuiMenuItem: {
        styleOverrides: {
          root: {
            color: '#1a2126',
            '&:hover, &.Mui-focusVisible': { backgroundColor: 'rgba(0, 0, 0, 0.08)' },
            '&.Mui-selected': { backgroundColor: 'rgba(79, 195, 247, 0.32)' },
            '&.Mui-selected:hover, &.Mui-selected.Mui-focusVisible': { backgroundColor: 'rgba(79, 195, 247, 0.42)' },
          },
        },
      },
      MuiTooltip: {
        styleOverrides: { tooltip: { backgroundColor: '#4c5862' }, arrow: { color: '#4c5862' } },
      },
    },
  });
}

export const theme = makeTheme();

/**
 * `base` with another primary colour, as makeTheme(primaryMain) builds it: the four operator
 * themes are made at start, and a whole theme takes the library a millisecond or more each.
 */
export function themeWithPrimary(base: Theme, primaryMain: string): Theme {
  return { ...base, palette: { ...base.palette, primary: base.palette.augmentColor({ color: { main: primaryMain } }) } };
}

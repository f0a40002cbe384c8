// Vite plug-in that places the early error trap and the inline fonts into the page.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(import.meta.url);

export const FONTS = [
  { pkg: '@fontsource/jost', weights: [400, 600, 700], subsets: ['cyrillic', 'latin-ext', 'latin'] },
  { pkg: '@fontsource/red-hat-mono', weights: [400], subsets: ['latin-ext', 'latin'] },
];

function dataUri(file, mime) {
  return `data:${mime};base64,${readFileSync(file).toString('base64')}`;
}

/** Builds the @font-face rules of the carried fonts with every file inline. */
export function inlineFontCss() {
  const rules = [];
  for (const font of FONTS) {
    const dir = path.dirname(require.resolve(`${font.pkg}/package.json`));
    for (const weight of font.weights) {
      const css = readFileSync(path.join(dir, `${weight}.css`), 'utf8');
      for (const block of css.split('/* ').slice(1)) {
        const name = block.slice(0, block.indexOf(' */'));
        if (!font.subsets.some((s) => name.endsWith(`-${s}-${weight}-normal`))) continue;
        // woff2 alone: every engine that shows the page reads it, and a woff fallback would
        // carry each font a second time, never used.
        const rule = block
          .slice(block.indexOf('@font-face'))
          .trim()
          .replace(/,\s*url\(\.\/files\/[^)]+\.woff\)\s*format\('woff'\)/g, '')
          .replace(/url\(\.\/files\/([^)]+\.woff2)\)/g, (_, f) => `url(${dataUri(path.join(dir, 'files', f), 'font/woff2')})`);
        rules.push(rule);
      }
    }
  }
  return rules.join('\n');
}

/** Puts the early error trap into the head, in place of its marker. */
export function pageTrap() {
  const root = path.dirname(new URL(import.meta.url).pathname);
  return {
    name: 'kelvorin-page-trap',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const trap = readFileSync(path.join(root, '..', 'src', 'boot', 'errorTrap.js'), 'utf8');
        return html.replace('<!--error-trap-->', () => `<script>${trap}</script>`).replace('<!--inline-fonts-->', '');
      },
    },
  };
}

/**
 * Runs after the single-file step: the fonts' style block must follow the inlined module
 * script, so it is placed right after that script's end.
 */
export function pageFonts() {
  return {
    name: 'kelvorin-page-fonts',
    enforce: 'post',
    generateBundle(_, bundle) {
      const html = Object.values(bundle).find((a) => a.type === 'asset' && a.fileName.endsWith('.html'));
      if (!html) return;
      const text = String(html.source);
      const start = text.indexOf('<script type="module"');
      if (start < 0) throw new Error('page build: module script not found');
      const end = text.indexOf('</script>', start) + '</script>'.length;
      html.source = `${text.slice(0, end)}\n<style id="inline-fonts">${inlineFontCss()}</style>${text.slice(end)}`;
    },
  };
}

import { describe, expect, it } from 'vitest';
import { checkPage, MAX_PAGE_BYTES } from '../../scripts/check-build.mjs';

const GOOD = `<!doctype html>
<html lang="ja">
<head>
<meta charset="UTF-8" />
<meta name="viewport" content="width=device-width, initial-scale=1.0, maximum-scale=1.0, minimum-scale=1.0, user-scalable=no" />
<link rel="icon" href="data:," />
<title>Kelvorin</title>
<style>body{background:#606f77}</style>
<script>window.x = 1;</script>
<script type="module" crossorigin>const a = "<div>"; const svg = 'url(data:image/svg+xml;base64,AAAA)';</script>
<style id="inline-fonts">@font-face{src:url(data:font/woff2;base64,AAAA) format('woff2')}</style>
</head>
<body>
<div id="root"></div>
<div id="splash" aria-hidden="true"></div>
</body>
</html>`;

describe('page check', () => {
  it('passes a page in the fixed order with everything inline', () => {
    expect(checkPage(GOOD)).toEqual([]);
  });

  it.each([
    ['fonts before the module script', (p: string) => p.replace('<style id="inline-fonts">', '<style id="x">').replace('<script type="module" crossorigin>', '<style id="inline-fonts"></style><script type="module" crossorigin>'), /out of order/],
    ['trap after the module script', (p: string) => p.replace('<script>window.x = 1;</script>\n', '').replace('</head>', '<script>window.x = 1;</script></head>'), /out of order|two scripts/],
    ['a script loaded from a file', (p: string) => p.replace('<script type="module" crossorigin>', '<script type="module" src="./assets/index.js">'), /non-data address: \.\/assets\/index\.js/],
    ['a remote font', (p: string) => p.replace('url(data:font/woff2;base64,AAAA)', 'url(https://fonts.example/jost.woff2)'), /style url\(\) refers to a non-data address/],
    ['a woff fallback beside the woff2', (p: string) => p.replace("format('woff2')", "format('woff2'), url(data:font/woff;base64,AAAA) format('woff')"), /inline font of type font\/woff: only woff2/],
    ['a remote image in script styles', (p: string) => p.replace("'url(data:image/svg+xml;base64,AAAA)'", "'url(\"/img/metal.png\")'"), /script url\(\) refers/],
    ['a stylesheet link', (p: string) => p.replace('</head>', '<link rel="stylesheet" href="data:text/css,">\n</head>'), /link element/],
    ['a splash missing', (p: string) => p.replace('<div id="splash" aria-hidden="true"></div>', ''), /splash element missing/],
  ])('fails on %s', (_, change, fault) => {
    const faults = checkPage(change(GOOD));
    expect(faults.join('\n')).toMatch(fault);
  });

  it('fails on a page past 2 MB', () => {
    expect(checkPage(GOOD, MAX_PAGE_BYTES + 1).join('\n')).toMatch(/more than 2097152/);
    expect(checkPage(GOOD, MAX_PAGE_BYTES)).toEqual([]);
  });
});

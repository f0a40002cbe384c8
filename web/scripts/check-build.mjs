// Checks the built editor page: the fixed document order, nothing loaded from outside the
// page, fonts carried once (woff2), and the size limit. Exits non-zero with one line per fault.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const MAX_PAGE_BYTES = 2 * 1024 * 1024;

/** The elements whose order is fixed, each as a pattern over the markup outside scripts and styles. */
const ORDER = [
  ['doctype', /^<!doctype html>/i],
  ['html element with lang "ja"', /<html lang="ja">/],
  ['charset meta', /<meta charset="UTF-8"\s*\/?>/i],
  ['viewport meta', /<meta name="viewport" content="width=device-width, initial-scale=1\.0, maximum-scale=1\.0, minimum-scale=1\.0, user-scalable=no"\s*\/?>/],
  ['empty icon link', /<link rel="icon" href="data:,"\s*\/?>/],
  ['title', /<title>Kelvorin<\/title>/],
  ['page style block', /<style>/],
  ['early error trap (classic script)', /<script>/],
  ['main module script', /<script type="module"[^>]*>/],
  ['inline font style block', /<style id="inline-fonts">/],
  ['end of head', /<\/head>/],
  ['root element', /<div id="root"><\/div>/],
  ['splash element', /<div id="splash" aria-hidden="true"><\/div>/],
];

/** Replaces the bodies of scripts and styles by nothing so that markup checks see only tags. */
function markupOnly(html) {
  return html.replace(/(<(script|style)\b[^>]*>)[\s\S]*?(<\/\2>)/gi, '$1$3');
}

function blocks(html, tag) {
  const out = [];
  const re = new RegExp(`<${tag}\\b([^>]*)>([\\s\\S]*?)</${tag}>`, 'gi');
  for (let m; (m = re.exec(html)); ) out.push({ attrs: m[1], body: m[2] });
  return out;
}

/** Returns the faults of a built page; an empty list means it passes. */
export function checkPage(html, byteLength = Buffer.byteLength(html)) {
  const faults = [];
  if (byteLength > MAX_PAGE_BYTES) faults.push(`page is ${byteLength} bytes, more than ${MAX_PAGE_BYTES}`);

  const markup = markupOnly(html);
  let at = 0;
  for (const [name, re] of ORDER) {
    const m = re.exec(markup.slice(at));
    if (!m || (name === 'doctype' && m.index !== 0)) {
      faults.push(`${name} missing or out of order`);
      continue;
    }
    at += m.index + m[0].length;
  }
  if ((markup.match(/<script\b/gi) ?? []).length !== 2) faults.push('the page must hold exactly two scripts');

  for (const m of markup.matchAll(/\s(src|href|srcset|action|poster|data)\s*=\s*("([^"]*)"|'([^']*)'|([^\s>]+))/gi)) {
    const value = (m[3] ?? m[4] ?? m[5] ?? '').trim();
    if (!value.startsWith('data:')) faults.push(`${m[1]} refers to a non-data address: ${value.slice(0, 80)}`);
  }
  if (/<link\b(?![^>]*rel="icon")/i.test(markup)) faults.push('link element other than the icon');
  if (/<(iframe|embed|object|base)\b/i.test(markup)) faults.push('external content element');

  const css = blocks(html, 'style').map((b) => b.body).join('\n');
  // Styles written by the scripts (emotion) are checked with the scripts' text.
  const scripts = blocks(html, 'script').map((b) => b.body).join('\n');
  for (const [where, text] of [['style', css], ['script', scripts]]) {
    for (const m of text.matchAll(/url\(\s*(\\?["'])?\s*([^"')\s]*)/g)) {
      if (m[2] === '' || m[2].startsWith('data:') || m[2].startsWith('#') || m[2].startsWith('${')) continue;
      faults.push(`${where} url() refers to a non-data address: ${m[2].slice(0, 80)}`);
    }
    if (/@import\b/.test(where === 'style' ? text : '')) faults.push('style @import');
  }
  // The fonts are carried once, as woff2.
  const fonts = blocks(html, 'style').filter((b) => /id="inline-fonts"/.test(b.attrs)).map((b) => b.body).join('\n');
  for (const m of fonts.matchAll(/url\(\s*["']?data:([^;,]*)/g)) {
    if (m[1] !== 'font/woff2') faults.push(`inline font of type ${m[1] || '(none)'}: only woff2 is carried`);
  }
  return faults;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const file = process.argv[2] ?? 'dist/index.html';
  const bytes = readFileSync(file);
  const faults = checkPage(bytes.toString('utf8'), bytes.length);
  if (faults.length) {
    for (const f of faults) console.error(`check-build: ${file}: ${f}`);
    process.exit(1);
  }
  console.log(`check-build: ${file} ok (${bytes.length} bytes)`);
}

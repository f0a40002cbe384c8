// Contrast of the page's text against what it is drawn on: the text's colour (with its own alpha
// and every ancestor's opacity) over the ground seen under it, the ground read from a screenshot
// of the page with every glyph made transparent. Text of disabled or inert controls, and of
// controls shown faded because they act on nothing (`data-inactive`), is left out.

/** Runs in the page: every shown text's box, colour, size and weight. */
export function textSamples(rootSelector) {
  const root = document.querySelector(rootSelector);
  if (!root) return [];
  const parse = (c) => {
    const m = /rgba?\(([^)]+)\)/.exec(c);
    if (!m) return null;
    const [r, g, b, a = 1] = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
    return [r, g, b, a];
  };
  const out = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    const el = t.parentElement;
    if (!t.textContent.trim() || !el) continue;
    if (el.closest(':disabled, [aria-disabled="true"], [inert], [data-inactive]')) continue;
    const range = document.createRange();
    range.selectNodeContents(t);
    const r = range.getBoundingClientRect();
    // What is seen of it: cut by every box that clips or scrolls (a table's rows out of view).
    let [left, top, right, bottom] = [r.left, r.top, r.right, r.bottom];
    let opacity = 1;
    let hidden = false;
    for (let e = el; e; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.display === 'none' || s.visibility === 'hidden') hidden = true;
      opacity *= Number(s.opacity);
      if (e !== el && s.overflow !== 'visible') {
        const c = e.getBoundingClientRect();
        [left, top, right, bottom] = [Math.max(left, c.left), Math.max(top, c.top), Math.min(right, c.right), Math.min(bottom, c.bottom)];
      }
    }
    [left, top, right, bottom] = [Math.max(left, 0), Math.max(top, 0), Math.min(right, innerWidth), Math.min(bottom, innerHeight)];
    if (hidden || opacity < 0.01 || (right - left) * (bottom - top) < 0.5 * r.width * r.height) continue;
    const style = getComputedStyle(el);
    const inSvg = el instanceof SVGElement;
    const color = parse(inSvg ? style.fill : style.color);
    if (!color) continue;
    // Screen pixels per CSS pixel: a large window draws the page scaled up.
    const box = el.closest('[data-synth-frame]') ?? el;
    const k = box.offsetWidth > 0 ? box.getBoundingClientRect().width / box.offsetWidth : 1;
    out.push({
      text: t.textContent.trim().slice(0, 24),
      rect: [left, top, right, bottom],
      color: [color[0], color[1], color[2], color[3] * opacity],
      px: parseFloat(style.fontSize) * k,
      bold: Number(style.fontWeight) >= 700,
    });
  }
  return out;
}

/** Runs in the page: each sample's contrast against the median of the ground under its box. */
async function contrastOf([png, samples]) {
  const img = new Image();
  img.src = `data:image/png;base64,${png}`;
  await img.decode();
  const canvas = document.createElement('canvas');
  canvas.width = img.width;
  canvas.height = img.height;
  const g = canvas.getContext('2d', { willReadFrequently: true });
  g.drawImage(img, 0, 0);
  const lin = (c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  const luminance = ([r, g2, b]) => 0.2126 * lin(r) + 0.7152 * lin(g2) + 0.0722 * lin(b);
  const ratio = (a, b) => {
    const [hi, lo] = [Math.max(luminance(a), luminance(b)), Math.min(luminance(a), luminance(b))];
    return (hi + 0.05) / (lo + 0.05);
  };
  return samples.map((s) => {
    const [x0, y0, x1, y1] = s.rect.map((v, i) => Math.max(0, Math.min(i % 2 ? img.height : img.width, Math.round(v))));
    const w = Math.max(1, x1 - x0);
    const h = Math.max(1, y1 - y0);
    const data = g.getImageData(x0, y0, w, h).data;
    const pixels = [];
    for (let i = 0; i < data.length; i += 4) pixels.push([data[i], data[i + 1], data[i + 2]]);
    pixels.sort((a, b) => luminance(a) - luminance(b));
    const ground = pixels[pixels.length >> 1];
    const a = s.color[3];
    const ink = [0, 1, 2].map((i) => s.color[i] * a + ground[i] * (1 - a));
    return { ...s, ground, ratio: ratio(ink, ground) };
  });
}

// Glyphs drawn in no colour, everything else as it is (borders and fills that take the text's
// colour keep it).
const NO_GLYPHS = `*, *::before, *::after { -webkit-text-fill-color: transparent !important; text-shadow: none !important; caret-color: transparent !important; }
svg text { fill: transparent !important; stroke: none !important; }`;

/**
 * The texts under `rootSelector` whose contrast is below WCAG AA: 4.5:1, or 3:1 for large text
 * (24 px, or 18.66 px bold, as seen on the screen).
 */
export async function lowContrastTexts(page, rootSelector) {
  const samples = await page.evaluate(textSamples, rootSelector);
  const style = await page.addStyleTag({ content: NO_GLYPHS });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const png = (await page.screenshot()).toString('base64');
  await style.evaluate((e) => e.remove());
  const measured = await page.evaluate(contrastOf, [png, samples]);
  return measured
    .filter((s) => s.ratio < (s.px >= 24 || (s.px >= 18.66 && s.bold) ? 3 : 4.5))
    .map((s) => `${s.ratio.toFixed(2)}:1 "${s.text}" (rgba(${s.color.map((c, i) => (i < 3 ? Math.round(c) : c.toFixed(2))).join(',')}) on rgb(${s.ground.join(',')}))`);
}

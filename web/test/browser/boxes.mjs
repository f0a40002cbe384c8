// Geometry checks over what the page shows: controls that overlap, texts that do not fit their
// container, texts of two boxes that run together on one line (less than 3 px apart, as
// "Bend Range" and "Transpose" did), and Japanese lines that begin with a character that may not
// begin one. Run inside the page (page.evaluate) on a root element.

/**
 * Japanese lines that begin with a long-vowel mark, a small kana, an iteration mark or closing
 * punctuation ("テ/ーブル"), which Japanese line breaking never does.
 */
export function lineStartFaults(rootSelector) {
  const NO_START = 'ーぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ々〻ゝゞヽヾ、。，．・：；？！）」』】〕〉》’”';
  const out = [];
  for (const root of document.querySelectorAll(rootSelector)) {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      const s = t.textContent;
      if (!/[\u3040-\u30ff\u4e00-\u9fff]/.test(s)) continue;
      const r = document.createRange();
      let lastTop = null;
      for (let i = 0; i < s.length; i++) {
        r.setStart(t, i);
        r.setEnd(t, i + 1);
        const c = r.getClientRects()[0];
        if (!c || c.width === 0) continue;
        if (lastTop !== null && c.top > lastTop + c.height / 2 && NO_START.includes(s[i])) {
          out.push(`line begins with "${s[i]}": "${s.slice(Math.max(0, i - 8), i)}/${s.slice(i, i + 6)}"`);
        }
        lastTop = c.top;
      }
    }
  }
  return out;
}

export function layoutProblems(rootSelector) {
  const root = document.querySelector(rootSelector);
  if (!root) return [`no ${rootSelector}`];
  const CONTROL = 'button, [role="button"], [role="slider"], [role="radio"], [role="checkbox"], [role="switch"], [role="combobox"], [role="tab"], input:not([type="hidden"]), select, textarea, a[href]';
  // What is seen of an element: its box cut by every scrolling or clipping ancestor; null when
  // hidden. What a scroll box hides is checked by scrolling it.
  const seenBox = (el) => {
    let b = el.getBoundingClientRect();
    let [left, top, right, bottom] = [b.left, b.top, b.right, b.bottom];
    for (let e = el; e && e !== document.body; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.display === 'none' || s.visibility === 'hidden' || Number(s.opacity) === 0) return null;
      if (e !== el && s.overflow !== 'visible') {
        const c = e.getBoundingClientRect();
        [left, top, right, bottom] = [Math.max(left, c.left), Math.max(top, c.top), Math.min(right, c.right), Math.min(bottom, c.bottom)];
      }
    }
    return right - left > 2 && bottom - top > 2 ? { left, top, right, bottom } : null;
  };
  const shown = (el) => seenBox(el) !== null;
  const name = (el) => {
    const label = el.getAttribute('aria-label') || el.textContent.trim().slice(0, 24);
    return `${el.tagName.toLowerCase()}${label ? ` "${label}"` : ''}`;
  };
  const out = [];
  // A control inside another (a slider's input inside its root) counts once, as the outer one.
  const controls = [...root.querySelectorAll(CONTROL)].filter((el) => shown(el) && !el.parentElement.closest(CONTROL));
  const boxes = controls.map((el) => [el, seenBox(el)]);
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const [a, b] = [boxes[i][1], boxes[j][1]];
      const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (w > 1 && h > 1) out.push(`overlap ${Math.round(w)}×${Math.round(h)}: ${name(boxes[i][0])} / ${name(boxes[j][0])}`);
    }
  }
  // Texts: the box of an element's own text against the element, or for inline text its block.
  const lineBoxes = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    if (!t.textContent.trim() || !shown(t.parentElement)) continue;
    let box = t.parentElement;
    while (box.parentElement && getComputedStyle(box).display === 'inline') box = box.parentElement;
    if (box.closest('svg')) continue;
    const range = document.createRange();
    range.selectNodeContents(t);
    for (const l of range.getClientRects()) if (l.width > 0 && l.height > 0) lineBoxes.push({ box, l, text: t.textContent.trim().slice(0, 24) });
    const r = range.getBoundingClientRect();
    const c = box.getBoundingClientRect();
    // Its height is its lines' height: a glyph box taller than a tight line height is no clip.
    // (in screen pixels: a page drawn scaled up draws its lines taller).
    const lineHeight = parseFloat(getComputedStyle(t.parentElement).lineHeight) * (box.offsetWidth > 0 ? c.width / box.offsetWidth : 1);
    const lines = new Set([...range.getClientRects()].map((l) => Math.round(l.top))).size;
    const height = Number.isFinite(lineHeight) ? lines * lineHeight : r.height;
    if (r.width > c.width + 1 || height > c.height + 1) {
      out.push(`text ${Math.round(r.width)}×${Math.round(height)} in ${Math.round(c.width)}×${Math.round(c.height)}: "${t.textContent.trim().slice(0, 30)}"`);
    }
  }
  // Two boxes' texts on one line (overlapping by half the lower one's height) need a gap the eye
  // sees; texts of one box are one run of words.
  for (let i = 0; i < lineBoxes.length; i++) {
    for (let j = i + 1; j < lineBoxes.length; j++) {
      const [a, b] = [lineBoxes[i], lineBoxes[j]];
      if (a.box === b.box || a.box.contains(b.box) || b.box.contains(a.box)) continue;
      const shared = Math.min(a.l.bottom, b.l.bottom) - Math.max(a.l.top, b.l.top);
      if (shared < Math.min(a.l.height, b.l.height) / 2) continue;
      const gap = Math.max(a.l.left, b.l.left) - Math.min(a.l.right, b.l.right);
      if (gap < 3) out.push(`texts ${gap.toFixed(1)} px apart: "${a.text}" / "${b.text}"`);
    }
  }
  return out;
}

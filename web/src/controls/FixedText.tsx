import type { Ref } from 'react';
import { installStaticStyle } from './staticStyle';

// A value text in a box whose size does not follow the text: the box's width is its parent's
// and its height a whole number of lines. The browser then lays out a new value inside this box
// alone; a text in a box that grew with it made it lay out the whole page, ten milliseconds or
// more for each value a host pushed. A text longer than its column has room for widens the box by
// its characters (the font is monospaced), as the text itself did.
installStaticStyle('fixed-text', `.kv-fixed-text { display: flex; justify-content: center; contain: size layout; }`);

// The advance of every character of the value font, in em.
const MONO_ADVANCE_EM = 0.6;

/** How many characters of the value font at `fontPx` fit in `px`. */
export const charsIn = (px: number, fontPx: number) => Math.floor(px / (fontPx * MONO_ADVANCE_EM) + 1e-6);

/** The box's height and, for a text longer than its column has room for, its width. */
export function fixedTextBox(text: string, lineEm: number, roomCh: number): { height: string; minWidth: string | undefined } {
  const lines = text.split('\n');
  const longest = Math.max(...lines.map((l) => l.length));
  return { height: `${lines.length * lineEm}em`, minWidth: longest > roomCh ? `${longest}ch` : undefined };
}

/** Writes a new `text` straight into a FixedText's element, box and all, without a render. */
export function writeFixedText(el: HTMLElement, text: string, lineEm: number, roomCh: number): void {
  const box = fixedTextBox(text, lineEm, roomCh);
  if (el.textContent !== text) el.textContent = text;
  el.style.height = box.height;
  el.style.minWidth = box.minWidth ?? '';
}

/** `text`, in lines of `lineEm` em each, in a column with room for `roomCh` characters. */
export function FixedText({ text, lineEm, roomCh, ref }: { text: string; lineEm: number; roomCh: number; ref?: Ref<HTMLSpanElement> }) {
  return (
    <span ref={ref} className="kv-fixed-text" style={fixedTextBox(text, lineEm, roomCh)}>
      {text}
    </span>
  );
}

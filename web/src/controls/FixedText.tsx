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

/** `text`, in lines of `lineEm` em each, in a column with room for `roomCh` characters. */
export function FixedText({ text, lineEm, roomCh }: { text: string; lineEm: number; roomCh: number }) {
  const lines = text.split('\n');
  const longest = Math.max(...lines.map((l) => l.length));
  return (
    <span className="kv-fixed-text" style={{ height: `${lines.length * lineEm}em`, minWidth: longest > roomCh ? `${longest}ch` : undefined }}>
      {text}
    </span>
  );
}

import type { ReactNode } from 'react';
import { MONO_FONT } from '../theme/theme';

export type MarkupRun = { kind: 'text' | 'bold' | 'code'; text: string };

/** Splits hint text into runs: **bold** and `code`; an empty pair is dropped, an unclosed marker is text. */
export function parseMarkup(text: string): MarkupRun[] {
  const runs: MarkupRun[] = [];
  let plain = '';
  let i = 0;
  const flush = () => {
    if (plain) runs.push({ kind: 'text', text: plain });
    plain = '';
  };
  while (i < text.length) {
    const marker = text.startsWith('**', i) ? '**' : text[i] === '`' ? '`' : null;
    if (marker) {
      const end = text.indexOf(marker, i + marker.length);
      if (end >= 0) {
        flush();
        const inner = text.slice(i + marker.length, end);
        if (inner) runs.push({ kind: marker === '**' ? 'bold' : 'code', text: inner });
        i = end + marker.length;
        continue;
      }
      plain += marker;
      i += marker.length;
      continue;
    }
    plain += text[i++];
  }
  flush();
  return runs;
}

/** Hint text as elements; React escapes every run, so nothing in it is taken as HTML. */
export function Markup({ text }: { text: string }): ReactNode {
  const runs = parseMarkup(text);
  if (runs.every((r) => r.kind === 'text')) return text;
  return runs.map((r, i) =>
    r.kind === 'bold' ? (
      <strong key={i}>{r.text}</strong>
    ) : r.kind === 'code' ? (
      <code key={i} style={{ fontFamily: MONO_FONT, fontSize: '0.92em', background: 'rgba(255,255,255,0.08)', borderRadius: 3, padding: '0 3px' }}>
        {r.text}
      </code>
    ) : (
      <span key={i}>{r.text}</span>
    ),
  );
}

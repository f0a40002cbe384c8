const PATHS: Record<string, string> = {
  'saw-up': 'M1 13 L13 3 L13 13 L25 3 L25 13',
  square: 'M1 13 L1 3 L9 3 L9 13 L17 13 L17 3 L25 3',
  triangle: 'M1 13 L7 3 L13 13 L19 3 L25 13',
  'sample-hold': 'M1 9 L5 9 L5 4 L10 4 L10 12 L15 12 L15 6 L20 6 L20 10 L25 10',
};

/** A small picture of an LFO wave for the hint lists. */
export function WaveIcon({ name }: { name: string }) {
  const d = PATHS[name];
  if (!d) return null;
  return (
    <svg width="26" height="16" viewBox="0 0 26 16" aria-label={name} role="img">
      <path d={d} fill="none" stroke="currentColor" strokeWidth="1.5" />
    </svg>
  );
}

/** The LFO waves as polylines in a 24 x 10 box, by the wave's list label. */
export const LFO_WAVE_POINTS: Record<string, string> = {
  'Saw Up': '0,8 6,2 6,8 12,2 12,8 18,2 18,8 24,2',
  Square: '0,8 0,2 6,2 6,8 12,8 12,2 18,2 18,8 24,8',
  Triangle: '0,5 3,2 6,5 9,8 12,5 15,2 18,5 21,8 24,5',
  'S/Hold': '0,7 4,7 4,3 8,3 8,9 12,9 12,5 16,5 16,2 20,2 20,8 24,8',
};

const HINT_ICON_WAVE: Record<string, string> = { 'saw-up': 'Saw Up', square: 'Square', triangle: 'Triangle', 'sample-hold': 'S/Hold' };

/** One LFO wave picture; the stroke's round ends need a little room around the box. */
export function LfoWavePicture({ wave, width = 24, height = 10 }: { wave: string; width?: number; height?: number }) {
  const points = LFO_WAVE_POINTS[wave];
  if (!points) return null;
  return (
    <svg width={width} height={height} viewBox="-1 -1 26 12" aria-hidden data-lfo-wave={wave} style={{ maxHeight: '100%', flexShrink: 0 }}>
      <polyline points={points} fill="none" stroke="currentColor" strokeWidth={1.5} strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

/** A small picture of an LFO wave for the hint lists: the same pictures as the LFO panel. */
export function WaveIcon({ name }: { name: string }) {
  const wave = HINT_ICON_WAVE[name];
  if (!wave) return null;
  return (
    <span role="img" aria-label={name}>
      <LfoWavePicture wave={wave} width={26} height={11} />
    </span>
  );
}

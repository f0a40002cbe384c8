/** The voice column's widths in px from the two layout scales. */
export function voiceColumnWidth(uiScale: number, fontScale: number) {
  const a = 254 + 68 * uiScale;
  const b = Math.ceil(254 + 60 * fontScale);
  const preferred = Math.max(a, b);
  return {
    preferred,
    min: a,
    max: Math.max(a + 100, preferred),
    // Only a column that the fonts widened gives width back to the operators.
    shrinks: b > a,
  };
}

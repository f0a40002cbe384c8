/**
 * For the root of a control whose drawing follows its value. The browser then repaints that box
 * alone; without it, every value a host pushes made it walk the painted content of the whole
 * page around the control again. Containment clips what the contents paint, so it is used only
 * where the clip can reach 3 px past the box, room for focus rings and shadows at the edge.
 */
export const PAINT_CONTAINED = {
  '@supports (overflow-clip-margin: 3px)': { contain: 'paint', overflowClipMargin: '3px' },
} as const;

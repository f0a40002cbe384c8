/** The title strip of the voice panels. */
export const PANEL_STRIP = { color: '#3a4855', ink: '#cdd5da' } as const;

import { Param } from '../params/paramTables';
import { VolumeSlider, type ScaleMark } from './VolumeSlider';

/** The marks' dB, top to bottom; the scale spans +12 dB (top) to -30 dB (bottom). */
const MARK_DB = [12, 0, -8, -16, -24] as const;
const TOP_DB = 12;
const SPAN_DB = 42;

export const MASTER_VOLUME_MARKS: readonly ScaleMark[] = MARK_DB.map((db) => ({
  pos: (TOP_DB - db) / SPAN_DB,
  major: true,
  label: db > 0 ? `+${db}` : String(db),
}));

/** The bottom row's VOLUME: Master Volume in white, labels on the left, the unit on the readout line. */
export function MasterVolumeSlider({ height }: { height: number }) {
  return <VolumeSlider index={Param.MasterVolume} height={height} caption="VOLUME" color="#ffffff" marks={MASTER_VOLUME_MARKS} labelSide="left" unitInline minWidth={44} />;
}

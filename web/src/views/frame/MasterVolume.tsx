// VOLUME: the Master Volume slider, +12 dB at the top to -30 dB at the bottom, with the output
// meter beside it spanning the same track.
import Box from '@mui/material/Box';
import { useLayoutEffect, useRef } from 'react';
import { VolumeSlider, type ScaleMark } from '../../controls/VolumeSlider';
import { volumeMarkPosition } from '../../frame/masterValues';
import { Param } from '../../params/paramTables';
import { screenScale } from '../../theme/layoutStore';
import { watchLayout } from '../panel/useElementSize';
import { OutputMeter } from './OutputMeter';

const MARKS: readonly ScaleMark[] = [12, 0, -8, -16, -24].map((dB) => ({ pos: volumeMarkPosition(dB), major: true, label: dB > 0 ? `+${dB}` : String(dB) }));
const TRACK_H = 62;

export function MasterVolume() {
  const box = useRef<HTMLDivElement>(null);
  const meterBox = useRef<HTMLDivElement>(null);
  // The meter follows the slider's track, wherever the caption and thumb put it. The resize
  // observer reports first after the browser's own first layout and before its first paint, so
  // the meter is placed without forcing a layout in the middle of the page's first commit, and
  // its box is moved directly instead of rendering the area again.
  useLayoutEffect(() => {
    const el = box.current;
    const meter = meterBox.current;
    const track = el?.querySelector<HTMLElement>(`[data-volume-slider="${Param.MasterVolume}"] > [data-slider-track]`);
    if (!el || !meter || !track) return;
    let shown = { top: 0, height: TRACK_H };
    return watchLayout([el], () => {
      const frame = el.getBoundingClientRect();
      const top = (track.getBoundingClientRect().top - frame.top) / screenScale(el, frame);
      const height = track.offsetHeight;
      if (Math.abs(shown.top - top) < 0.5 && shown.height === height) return;
      return () => {
        shown = { top, height };
        meter.style.marginTop = `${top}px`;
        meter.style.height = `${height}px`;
      };
    });
  }, []);
  return (
    <Box ref={box} data-master-volume="" sx={{ position: 'relative', display: 'flex', alignItems: 'flex-start', gap: '4px', color: '#e0e0e0' }}>
      <VolumeSlider index={Param.MasterVolume} height={TRACK_H} caption="VOLUME" color="#ffffff" marks={MARKS} labelSide="left" unitInline minWidth={44} />
      <Box ref={meterBox} sx={{ height: TRACK_H }}>
        <OutputMeter barWidth={8} />
      </Box>
    </Box>
  );
}

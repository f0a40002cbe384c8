// VOLUME: the Master Volume slider, +12 dB at the top to -30 dB at the bottom, with the output
// meter beside it spanning the same track.
import Box from '@mui/material/Box';
import { useLayoutEffect, useRef, useState } from 'react';
import { VolumeSlider, type ScaleMark } from '../../controls/VolumeSlider';
import { volumeMarkPosition } from '../../frame/masterValues';
import { Param } from '../../params/paramTables';
import { screenScale } from '../../theme/layoutStore';
import { OutputMeter } from './OutputMeter';

const MARKS: readonly ScaleMark[] = [12, 0, -8, -16, -24].map((dB) => ({ pos: volumeMarkPosition(dB), major: true, label: dB > 0 ? `+${dB}` : String(dB) }));
const TRACK_H = 62;

export function MasterVolume() {
  const box = useRef<HTMLDivElement>(null);
  const [span, setSpan] = useState({ top: 0, height: TRACK_H });
  // The meter follows the slider's track, wherever the caption and thumb put it.
  useLayoutEffect(() => {
    const el = box.current;
    const track = el?.querySelector<HTMLElement>(`[data-volume-slider="${Param.MasterVolume}"] > [data-slider-track]`);
    if (!el || !track) return;
    const measure = () => {
      const frame = el.getBoundingClientRect();
      const top = (track.getBoundingClientRect().top - frame.top) / screenScale(el, frame);
      setSpan((s) => (Math.abs(s.top - top) < 0.5 && s.height === track.offsetHeight ? s : { top, height: track.offsetHeight }));
    };
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  return (
    <Box ref={box} data-master-volume="" sx={{ position: 'relative', display: 'flex', alignItems: 'flex-start', gap: '4px', color: '#e0e0e0' }}>
      <VolumeSlider index={Param.MasterVolume} height={TRACK_H} caption="VOLUME" color="#ffffff" marks={MARKS} labelSide="left" unitInline minWidth={44} />
      <Box sx={{ mt: `${span.top}px`, height: span.height }}>
        <OutputMeter barWidth={8} />
      </Box>
    </Box>
  );
}

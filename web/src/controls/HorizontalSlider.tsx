import type { CSSProperties } from 'react';
import { RangeSlider, type RangeSliderProps } from './RangeSlider';
import { installStaticStyle } from './staticStyle';
import { THUMB_FOCUS_RING } from '../theme/theme';

// A focused or hovered thumb's halo, in the theme's primary colour.
const HALO = '0 0 0 8px rgba(216,35,50,0.16)';

installStaticStyle(
  'horizontal-slider',
  `.kv-hslider { width: 100%; height: 4px; padding: 13px 0; border-radius: 12px; color: var(--slider-color); }
.kv-hslider[data-disabled] { color: #bdbdbd; }
.kv-hslider-rail, .kv-hslider-track { display: block; position: absolute; border-radius: inherit; height: inherit; top: 50%; transform: translateY(-50%); }
.kv-hslider-rail { width: 100%; background-color: currentColor; opacity: 0.38; }
.kv-hslider-track { left: 0; border: 1px solid currentColor; background-color: currentColor; }
.kv-hslider-thumb { position: absolute; top: 50%; transform: translate(-50%, -50%); width: 20px; height: 20px; box-sizing: border-box; border-radius: 50%; background-color: currentColor; display: flex; align-items: center; justify-content: center; transition: box-shadow 150ms cubic-bezier(0.4, 0, 0.2, 1); }
.kv-hslider-thumb::before { content: ""; position: absolute; width: 100%; height: 100%; border-radius: inherit; box-shadow: 0px 3px 1px -2px rgba(0,0,0,0.2), 0px 2px 2px 0px rgba(0,0,0,0.14), 0px 1px 5px 0px rgba(0,0,0,0.12); }
.kv-hslider-thumb::after { content: ""; position: absolute; width: 42px; height: 42px; top: 50%; left: 50%; border-radius: 50%; transform: translate(-50%, -50%); }
.kv-hslider-thumb:hover { box-shadow: ${HALO}; }
.kv-hslider:has(.kv-slider-input:focus-visible) .kv-hslider-thumb { box-shadow: ${THUMB_FOCUS_RING}; }
@media (hover: none) { .kv-hslider-thumb:hover { box-shadow: none; } }
.kv-hslider-small { height: 2px; }
.kv-hslider-small .kv-hslider-track { border: none; }
.kv-hslider-small .kv-hslider-thumb { width: 12px; height: 12px; }
.kv-hslider-small .kv-hslider-thumb::before { box-shadow: none; }`,
);

export interface HorizontalSliderProps extends Omit<RangeSliderProps, 'vertical' | 'children' | 'style'> {
  color: string;
  small?: boolean;
  /** The fill from the minimum to the value. */
  track?: boolean;
  rootStyle?: CSSProperties;
  railStyle?: CSSProperties;
  thumbStyle?: CSSProperties;
}

/** A horizontal slider: a rail, the fill up to the value and a round thumb. */
export function HorizontalSlider({ color, small, track = true, rootStyle, railStyle, thumbStyle, className, ...slider }: HorizontalSliderProps) {
  const at = `${((Math.min(slider.max, Math.max(slider.min, slider.value)) - slider.min) * 100) / (slider.max - slider.min)}%`;
  return (
    <RangeSlider
      {...slider}
      className={`kv-hslider${small ? ' kv-hslider-small' : ''}${className ? ` ${className}` : ''}`}
      style={{ '--slider-color': color, ...rootStyle } as CSSProperties}
    >
      <span className="kv-hslider-rail" style={railStyle} />
      {track && <span className="kv-hslider-track" style={{ width: at }} />}
      <span className="kv-hslider-thumb" style={{ left: at, ...thumbStyle }} />
    </RangeSlider>
  );
}

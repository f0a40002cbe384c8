import { createContext, memo, useContext, useRef, type ReactNode } from 'react';
import Box, { type BoxProps } from '@mui/material/Box';
import { VolumeSlider, type VolumeSliderProps } from '../../controls/VolumeSlider';
import { useElementSize } from './useElementSize';

// The sliders of an area take their track height from the area's measured height. Handed
// down through a context from a box that measures itself, a new height redraws the sliders
// only; as a prop from the area, the first measurement redrew every control of the area
// once more before the first frame.
export const SliderHeightContext = createContext(0);

/**
 * A slider of a measured area: its track height comes from the nearest `SliderHeightBox`.
 * Memoised, so that its area rendering again leaves it alone unless its own props change.
 */
export const AreaSlider = memo(function AreaSlider(props: Omit<VolumeSliderProps, 'height'>) {
  return <VolumeSlider {...props} height={useContext(SliderHeightContext)} />;
});

/** A box that measures its own height and gives its sliders `sliderHeightOf(height)`. */
export function SliderHeightBox({ sliderHeightOf, children, ...box }: BoxProps & { sliderHeightOf(height: number): number; children: ReactNode }) {
  const root = useRef<HTMLDivElement>(null);
  const { height } = useElementSize(root);
  return (
    <Box ref={root} {...box}>
      <SliderHeightContext.Provider value={sliderHeightOf(height)}>{children}</SliderHeightContext.Provider>
    </Box>
  );
}

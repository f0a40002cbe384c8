import { useCallback, useRef, useState, type KeyboardEvent } from 'react';
import Box from '@mui/material/Box';
import { paramModuleId } from '../../modules/moduleIds';
import { ModuleControl } from '../../modules/moduleRegistry';
import { useParamSlice } from '../../params/paramStore';
import { voiceParamIndex } from '../../params/paramTables';
import { captionSizes, useLayoutStore } from '../../theme/layoutStore';
import { MONO_FONT } from '../../theme/theme';
import { AreaSlider } from '../panel/sliderHeight';
import { algorithmIndexOf, boxSize, canvasSize } from '../../voice/algorithms';
import { frequencyCaption, frequencyParamsOf, frequencyValuesOf } from '../../voice/frequency';
import { useElementSize } from '../panel/useElementSize';
import { AlgorithmDrawing } from './AlgorithmDrawing';
import { AlgorithmPicker } from './AlgorithmPicker';

const ALGORITHM = voiceParamIndex('Algorithm');
const FEEDBACK = voiceParamIndex('Feedback');
const FREQUENCY_PARAMS = [1, 2, 3, 4].flatMap(frequencyParamsOf);
const BOX = 18;
/** Below this scale the captions would be too cramped to read. */
export const MIN_CAPTION_SCALE = 0.55;

/** Each operator's frequency caption; a text selector, so other edits do not redraw the panel. */
function useCaptions(): string[] {
  const joined = useParamSlice(FREQUENCY_PARAMS, (s) => [1, 2, 3, 4].map((op) => frequencyCaption(frequencyValuesOf((i) => s.values[i], op))).join('|'));
  return ['', ...joined.split('|')];
}

/** The routing drawing (a button that opens the picker), its number and the feedback slider. */
export function AlgorithmPanel() {
  const index = algorithmIndexOf(useParamSlice(ALGORITHM, (s) => s.values[ALGORITHM]) ?? 0);
  const hasSchema = useParamSlice(ALGORITHM, (s) => !!s.metas[ALGORITHM]);
  const fontScale = useLayoutStore((s) => s.fontScale);
  const { smallCaptionPx } = captionSizes(fontScale);
  const cell = useRef<HTMLDivElement>(null);
  const { width, height } = useElementSize(cell);
  const [open, setOpen] = useState(false);
  // The picker is built when first opened: until then it is no part of the page's start.
  const [pickerUsed, setPickerUsed] = useState(false);
  const closePicker = useCallback(() => setOpen(false), []);
  const captions = useCaptions();

  const numberLine = Math.ceil(smallCaptionPx * 1.2);
  const drawH = Math.max(0, height - numberLine);
  const scaleOf = (c: { width: number; height: number }) => Math.min((width - 8) / c.width, (drawH - 6.4) / c.height);
  const captionScale = scaleOf(canvasSize(boxSize(BOX, true)));
  const withCaptions = captionScale >= MIN_CAPTION_SCALE;
  const canvas = canvasSize(boxSize(BOX, withCaptions));
  const scale = Math.max(0, withCaptions ? captionScale : scaleOf(canvas));
  const openPicker = () => {
    if (!hasSchema) return;
    setPickerUsed(true);
    setOpen(true);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      openPicker();
    }
  };

  return (
    <Box sx={{ display: 'flex', flex: 1, minWidth: 0, gap: '4px' }}>
      <Box ref={cell} data-algorithm-cell="" sx={{ flex: 1, minWidth: 0, minHeight: 0, display: 'flex', flexDirection: 'column', alignItems: 'center', overflow: 'hidden' }}>
        <ModuleControl id={paramModuleId(ALGORITHM)}>
          <Box
            role="button"
            tabIndex={hasSchema ? 0 : -1}
            data-page-keys="Enter Space"
            aria-label={`Algorithm ${index + 1} — click to change`}
            onClick={openPicker}
            onKeyDown={onKeyDown}
            sx={{
              cursor: hasSchema ? 'pointer' : 'default',
              borderRadius: '4px',
              background: '#1f2a31',
              lineHeight: 0,
              '&:hover': { background: '#26333b' },
              '&:focus-visible': { outline: '2px solid #4fc3f7' },
            }}
          >
            {width > 0 && (
              <AlgorithmDrawing
                index={index}
                size={BOX}
                captions={withCaptions ? captions : undefined}
                captionFontSize={smallCaptionPx / Math.max(scale, 0.01)}
                width={canvas.width * scale}
                height={canvas.height * scale}
              />
            )}
          </Box>
        </ModuleControl>
        <Box data-algorithm-number="" sx={{ fontFamily: MONO_FONT, fontSize: smallCaptionPx, lineHeight: `${numberLine}px` }}>
          {index + 1}
        </Box>
      </Box>
      <Box sx={{ minWidth: Math.ceil(smallCaptionPx * 4.2) + 10, display: 'flex', justifyContent: 'center' }}>
        <AreaSlider index={FEEDBACK} caption="Feedback" />
      </Box>
      {pickerUsed && <AlgorithmPicker open={open} current={index} onClose={closePicker} />}
    </Box>
  );
}

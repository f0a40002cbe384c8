import { useCallback, useRef, useState, type KeyboardEvent } from 'react';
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
import { installStaticStyle } from '../../controls/staticStyle';
import { AlgorithmDrawing } from './AlgorithmDrawing';
import { AlgorithmPicker } from './AlgorithmPicker';
import { useText } from '../../texts/translate';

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

// The panel draws again with every pushed frequency of an operator (its captions): static classes
// keep that from running the component library's style processing.
installStaticStyle(
  'algorithm-panel',
  `.kv-algo { display: flex; flex: 1; min-width: 0; gap: 4px; }
.kv-algo-cell { flex: 1; min-width: 0; min-height: 0; display: flex; flex-direction: column; align-items: center; overflow: hidden; }
.kv-algo-button { cursor: pointer; border-radius: 4px; background: #1f2a31; line-height: 0; }
.kv-algo-button[tabindex="-1"] { cursor: default; }
.kv-algo-button:hover { background: #26333b; }
.kv-algo-button:focus-visible { outline: 2px solid #4fc3f7; }
.kv-algo-drawing { display: flex; contain: strict; }
/* The number is in a box whose size does not follow it, and which is no flex item: a new
   algorithm then lays out this box alone, where the text in a box of its own size made the
   browser lay out the whole page. */
.kv-algo-number { font-family: ${MONO_FONT}; align-self: stretch; }
.kv-algo-number-text { text-align: center; contain: size layout; }
.kv-algo-feedback { display: flex; justify-content: center; }`,
);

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

  const say = useText();
  return (
    <div className="kv-algo">
      <div ref={cell} data-algorithm-cell="" className="kv-algo-cell">
        <ModuleControl id={paramModuleId(ALGORITHM)}>
          <div
            role="button"
            tabIndex={hasSchema ? 0 : -1}
            data-page-keys="Enter Space"
            aria-label={say('nameAlgorithmButton', { n: index + 1 })}
            onClick={openPicker}
            onKeyDown={onKeyDown}
            className="kv-algo-button"
          >
            {/* The drawing in a box of its fixed size, which contains its layout: a new
                algorithm redraws it, which without the box laid out the whole page. */}
            {width > 0 && (
              <div className="kv-algo-drawing" style={{ width: canvas.width * scale, height: canvas.height * scale }}>
                <AlgorithmDrawing
                  index={index}
                  size={BOX}
                  captions={withCaptions ? captions : undefined}
                  captionFontSize={smallCaptionPx / Math.max(scale, 0.01)}
                  width={canvas.width * scale}
                  height={canvas.height * scale}
                />
              </div>
            )}
          </div>
        </ModuleControl>
        <div data-algorithm-number="" className="kv-algo-number" style={{ fontSize: smallCaptionPx, lineHeight: `${numberLine}px` }}>
          <div className="kv-algo-number-text" style={{ height: numberLine }}>
            {index + 1}
          </div>
        </div>
      </div>
      <div className="kv-algo-feedback" style={{ minWidth: Math.ceil(smallCaptionPx * 4.2) + 10 }}>
        <AreaSlider index={FEEDBACK} caption="Feedback" />
      </div>
      {pickerUsed && <AlgorithmPicker open={open} current={index} onClose={closePicker} />}
    </div>
  );
}

import { useTheme } from '@mui/material/styles';
import { ALGORITHMS, FEEDBACK_OPERATOR, boxRects, boxSize, canvasSize } from '../../voice/algorithms';
import { operatorColors } from './operatorColors';

export interface AlgorithmDrawingProps {
  /** Algorithm index 0..7. */
  index: number;
  /** Box size in canvas units. */
  size?: number;
  /** Each operator's caption (index 0 unused); boxes grow wide to carry them. */
  captions?: readonly string[];
  captionFontSize?: number;
  selected?: boolean;
  showFeedback?: boolean;
  /** Drawn width and height in px; the canvas is scaled into them. */
  width: number;
  height: number;
}

const MONO = '"Red Hat Mono", ui-monospace, monospace';

/** The routing of one algorithm: boxes, modulation lines, the feedback loop and carrier outputs. */
export function AlgorithmDrawing({ index, size = 22, captions, captionFontSize = 10, selected, showFeedback = true, width, height }: AlgorithmDrawingProps) {
  const theme = useTheme();
  const primary = theme.palette.primary.main;
  const box = boxSize(size, !!captions);
  const canvas = canvasSize(box);
  const rects = boxRects(index, box);
  const at = (op: number) => rects[op - 1];
  const alg = ALGORITHMS[index];
  const numberArea = 0.85 * size;

  const modulation = ([from, to]: readonly [number, number]) => {
    const a = at(from);
    const b = at(to);
    const x1 = a.x + a.w / 2;
    const y1 = a.y + a.h;
    const x2 = b.x + b.w / 2;
    const y2 = b.y;
    const mid = (y1 + y2) / 2;
    const d = Math.abs(x1 - x2) < 0.01 ? `M${x1} ${y1} V${y2}` : `M${x1} ${y1} V${mid} H${x2} V${y2}`;
    return <path key={`${from}-${to}`} data-modulation={`${from}-${to}`} d={d} fill="none" stroke={primary} strokeWidth={2.8} />;
  };

  const fb = at(FEEDBACK_OPERATOR);
  const fbRight = fb.x + fb.w;
  const fbY = fb.y + 0.3 * fb.h;
  const fbTop = fb.y - 4;
  const fbCx = fb.x + fb.w / 2;

  return (
    <svg width={width} height={height} viewBox={`0 0 ${canvas.width} ${canvas.height}`} preserveAspectRatio="xMidYMax meet" aria-hidden data-algorithm-drawing={index + 1}>
      {alg.modulations.map(modulation)}
      {showFeedback && (
        <path data-feedback="" d={`M${fbRight} ${fbY} H${fbRight + 8} V${fbTop} H${fbCx} V${fb.y}`} fill="none" stroke={primary} strokeWidth={2.4} />
      )}
      {alg.carriers.map((c) => {
        const r = at(c);
        return <path key={c} data-carrier={c} d={`M${r.x + r.w / 2} ${r.y + r.h} v6`} stroke={theme.palette.text.secondary} strokeWidth={2.8} />;
      })}
      {rects.map((r) => {
        const { ink, text } = operatorColors(r.op);
        const caption = captions?.[r.op];
        const space = r.w - numberArea;
        const font = Math.min(captionFontSize, 0.82 * r.h);
        // A caption too long for its space is squeezed to fit.
        const squeeze = caption !== undefined && caption.length * 0.58 * font > space - 3;
        return (
          <g key={r.op} data-op-box={r.op}>
            <rect x={r.x} y={r.y} width={r.w} height={r.h} rx={3} fill={ink} fillOpacity={selected ? 0.36 : 0.18} stroke={ink} strokeWidth={1.2} />
            {caption === undefined ? (
              <text x={r.x + r.w / 2} y={r.y + r.h / 2} fill={text} fontSize={size} fontWeight={600} textAnchor="middle" dominantBaseline="central">
                {r.op}
              </text>
            ) : (
              <>
                <text x={r.x + numberArea / 2} y={r.y + r.h / 2} fill={text} fontSize={0.72 * size} fontWeight={600} textAnchor="middle" dominantBaseline="central">
                  {r.op}
                </text>
                <line x1={r.x + numberArea} x2={r.x + numberArea} y1={r.y + 2} y2={r.y + r.h - 2} stroke={ink} strokeOpacity={0.35} strokeWidth={1} />
                <text
                  data-op-caption={r.op}
                  x={r.x + numberArea + space / 2}
                  y={r.y + r.h / 2}
                  fill={text}
                  fontSize={font}
                  fontFamily={MONO}
                  letterSpacing="-0.02em"
                  textAnchor="middle"
                  dominantBaseline="central"
                  {...(squeeze && { textLength: space - 3, lengthAdjust: 'spacingAndGlyphs' })}
                >
                  {caption}
                </text>
              </>
            )}
          </g>
        );
      })}
    </svg>
  );
}

import { memo, useId, useMemo, useRef, useState, type PointerEvent } from 'react';
import { useTheme } from '@mui/material/styles';
import { createGestureWriter } from '../../controls/gestureWriter';
import { FAINT_PAINT } from '../../controls/Knob';
import { operatorParamIndex } from '../../params/paramTables';
import { screenScale, smallLabelPx, useLayoutStore } from '../../theme/layoutStore';
import { envelopePoints } from '../../voice/operatorShapes';
import { useElementSize } from '../panel/useElementSize';
import { fieldNormalized, useOperatorInts } from './operatorValues';

const AR = 9;
const D1R = 10;
const D1L = 11;
const D2R = 12;
const RR = 13;
const FIELDS = [AR, D1R, D1L, D2R, RR] as const;
const MARGIN = 5;

/** What each handle (points 1 to 4) moves: its rate horizontally, and D1L vertically for D1R. */
const HANDLES = [
  { title: 'AR', rate: AR, min: 0, max: 31 },
  { title: 'D1R / D1L', rate: D1R, min: 0, max: 31, level: D1L },
  { title: 'D2R', rate: D2R, min: 0, max: 31 },
  { title: 'RR', rate: RR, min: 1, max: 15 },
] as const;

const clampInt = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.round(x)));

/** The envelope's outline with four handles that drag its rates (and D1L). */
export const EnvelopeGraph = memo(function EnvelopeGraph({ op }: { op: number }) {
  const theme = useTheme();
  const primary = theme.palette.primary.main;
  const gradientId = useId();
  const cell = useRef<HTMLDivElement>(null);
  const { width, height } = useElementSize(cell);
  const labelPx = smallLabelPx(useLayoutStore((s) => s.fontScale));
  const [ar, d1r, d1l, d2r, rr] = useOperatorInts(op, FIELDS);
  const [dragged, setDragged] = useState<number | null>(null);
  const writers = useMemo(() => new Map(FIELDS.map((f) => [f, createGestureWriter(operatorParamIndex(op, f))])), [op]);
  const press = useRef<{ x: number; y: number; k: number; values: Record<number, number>; handle: number } | null>(null);

  const w = Math.max(0, width - 2 * MARGIN);
  const h = Math.max(0, height - 2 * MARGIN);
  const points = envelopePoints({ ar, d1r, d1l, d2r, rr }).map(([x, y]) => [MARGIN + x * w, MARGIN + (1 - y) * h] as const);
  const line = points.map(([x, y], i) => `${i ? 'L' : 'M'}${x.toFixed(1)} ${y.toFixed(1)}`).join(' ');
  const keyOffX = points[3][0];

  const fieldsOf = (handle: number) => {
    const hd = HANDLES[handle];
    return 'level' in hd ? [hd.rate, hd.level] : [hd.rate];
  };
  const onPointerDown = (e: PointerEvent<SVGCircleElement>, handle: number) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    e.currentTarget.setPointerCapture(e.pointerId);
    press.current = { x: e.clientX, y: e.clientY, k: cell.current ? screenScale(cell.current) : 1, handle, values: { [AR]: ar, [D1R]: d1r, [D1L]: d1l, [D2R]: d2r, [RR]: rr } };
    for (const f of fieldsOf(handle)) writers.get(f)!.begin();
    setDragged(handle);
  };
  const onPointerMove = (e: PointerEvent<SVGCircleElement>) => {
    const p = press.current;
    if (!p || w <= 0 || h <= 0) return;
    const k = p.k;
    const dx = (e.clientX - p.x) / k / w;
    const dy = (e.clientY - p.y) / k / h;
    const hd = HANDLES[p.handle];
    const rate = clampInt(p.values[hd.rate] - dx * (hd.max - hd.min), hd.min, hd.max);
    writers.get(hd.rate)!.write(fieldNormalized(hd.rate, rate));
    if ('level' in hd) writers.get(hd.level)!.write(fieldNormalized(hd.level, clampInt(p.values[hd.level] - dy * 15, 0, 15)));
  };
  const onEnd = () => {
    const p = press.current;
    if (!p) return;
    press.current = null;
    for (const f of fieldsOf(p.handle)) writers.get(f)!.end();
    setDragged(null);
  };

  return (
    <div ref={cell} data-envelope-graph={op} style={{ position: 'relative', flex: 1, minHeight: 0, minWidth: 0, background: 'rgba(0,0,0,0.55)', borderRadius: '3px', overflow: 'hidden' }}>
      {width > 0 && (
        <svg width={width} height={height} style={{ position: 'absolute', inset: 0 }} aria-hidden>
          <defs>
            <linearGradient id={gradientId} x1="0" x2="0" y1="0" y2="1">
              <stop offset="0%" stopColor={primary} stopOpacity={0.34} />
              <stop offset="100%" stopColor={primary} stopOpacity={0.02} />
            </linearGradient>
          </defs>
          {/* Spans the drawing: the handles move with the values, and what the drawing paints
              then keeps one extent, which spares the browser a rebuild of the page's layers. */}
          <rect width={width} height={height} fill={FAINT_PAINT} />
          {[0, 0.5, 1].map((level) => (
            <line key={level} x1={MARGIN} x2={MARGIN + w} y1={MARGIN + (1 - level) * h} y2={MARGIN + (1 - level) * h} stroke="rgba(255,255,255,0.35)" strokeWidth={0.5} strokeDasharray={level ? '2 3' : undefined} />
          ))}
          <line data-key-off="" x1={keyOffX} x2={keyOffX} y1={MARGIN} y2={MARGIN + h} stroke="rgba(255,255,255,0.45)" strokeWidth={0.75} strokeDasharray="1 2" />
          <text x={keyOffX + 2} y={MARGIN + labelPx} fontSize={labelPx} fill="rgba(255,255,255,0.6)">KEY OFF</text>
          <path d={`${line} V${MARGIN + h} H${MARGIN} Z`} fill={`url(#${gradientId})`} stroke="none" />
          <path data-envelope-path="" d={line} fill="none" stroke={primary} strokeWidth={1.6} strokeLinejoin="round" />
          {HANDLES.map((hd, i) => {
            const [x, y] = points[i + 1];
            return (
              <circle
                key={hd.title}
                data-envelope-handle={hd.title}
                cx={x}
                cy={y}
                r={4}
                fill={dragged === i ? primary : theme.palette.primary.light}
                stroke={primary}
                strokeWidth={1}
                style={{ cursor: 'level' in hd ? 'move' : 'ew-resize', touchAction: 'none' }}
                onPointerDown={(e) => onPointerDown(e, i)}
                onPointerMove={onPointerMove}
                onPointerUp={onEnd}
                onPointerCancel={onEnd}
                onLostPointerCapture={onEnd}
              >
                <title>{hd.title}</title>
              </circle>
            );
          })}
        </svg>
      )}
    </div>
  );
});


// The output level: two bars on canvases, drawn outside React. Each canvas redraws only when its
// own channel's level changes, at most once per frame, so meter pushes at 50 Hz never re-render
// the view tree.
import Box from '@mui/material/Box';
import { useEffect, useRef } from 'react';
import { CtrlTag } from '../../bridge/tags';
import { cancelDraw, drawAtNextFrame } from '../../controls/frameDraw';
import { smallLabelPx, useLayoutStore } from '../../theme/layoutStore';
import { MONO_FONT } from '../../theme/theme';
import { useMeterStore } from '../../stores/smallStores';
import { watchLayout } from '../panel/useElementSize';

export const METER_FLOOR_DB = -30;
const MISSING_DB = -60;
const PEAK_HOLD_MS = 2000;
const TICKS = [-6, -12, -18, -24];

/** From the top, 0..1, for a level clamped to -30..0 dB. */
export const meterPosition = (dB: number) => 1 - (Math.min(0, Math.max(METER_FLOOR_DB, dB)) - METER_FLOOR_DB) / -METER_FLOOR_DB;

/**
 * A horizontal line on whole device pixel rows: its width rounded to device pixels (at least one)
 * and its centre moved so the stroke covers those rows fully, never half of two rows.
 */
export function deviceLine(y: number, width: number, dpr: number): { y: number; width: number } {
  const rows = Math.max(1, Math.round(width * dpr));
  return { y: (Math.round(y * dpr - rows / 2) + rows / 2) / dpr, width: rows / dpr };
}

function strokeRow(g: CanvasRenderingContext2D, y: number, width: number, dpr: number, x1: number) {
  const line = deviceLine(y, width, dpr);
  g.lineWidth = line.width;
  g.beginPath();
  g.moveTo(0, line.y);
  g.lineTo(x1, line.y);
  g.stroke();
}

export interface PeakHold {
  peak: number;
  at: number;
}

/** A level above the held one, or any level once the hold has run 2000 ms, becomes the peak. */
export function nextPeak(hold: PeakHold, level: number, now: number): PeakHold {
  return level > hold.peak || now - hold.at >= PEAK_HOLD_MS ? { peak: level, at: now } : hold;
}

/**
 * A bar's context and its level gradient, kept from one drawing to the next: the host pushes the
 * levels at 50 Hz, and asking for the context and building the gradient again showed at every frame.
 */
interface BarPaint {
  g: CanvasRenderingContext2D | null;
  gradient: CanvasGradient | null;
  gradientHeight: number;
}

/** The gradient from the bottom (blue) to the top (red) of a bar h CSS pixels high. */
function levelGradient(g: CanvasRenderingContext2D, h: number): CanvasGradient {
  const grad = g.createLinearGradient(0, h, 0, 0);
  grad.addColorStop(0, '#4fc3f7');
  grad.addColorStop(0.6, '#4fc3f7');
  grad.addColorStop(0.8, '#ffeb3b');
  grad.addColorStop(1, '#ff5252');
  return grad;
}

/** Draws one bar into a canvas of w × h CSS pixels. */
function drawBar(canvas: HTMLCanvasElement, paint: BarPaint, w: number, h: number, level: number, peak: number) {
  const dpr = Math.max(1, window.devicePixelRatio || 1);
  if (canvas.width !== Math.round(w * dpr) || canvas.height !== Math.round(h * dpr)) {
    canvas.width = Math.round(w * dpr);
    canvas.height = Math.round(h * dpr);
  }
  paint.g ??= canvas.getContext('2d');
  const g = paint.g;
  if (!g || !w || !h) return;
  // The canvas's own scale: a height of fractional device pixels is rounded to whole rows.
  const sy = canvas.height / h;
  g.setTransform(canvas.width / w, 0, 0, sy, 0, 0);
  g.imageSmoothingEnabled = false;
  g.fillStyle = '#161616';
  g.fillRect(0, 0, w, h);
  const top = h * meterPosition(level);
  if (level > METER_FLOOR_DB) {
    if (!paint.gradient || paint.gradientHeight !== h) {
      paint.gradient = levelGradient(g, h);
      paint.gradientHeight = h;
    }
    g.fillStyle = paint.gradient;
    g.fillRect(0, top, w, h - top);
  }
  g.strokeStyle = '#666';
  for (const t of TICKS) strokeRow(g, h * meterPosition(t), 0.5, sy, w / 4);
  if (peak > METER_FLOOR_DB) {
    g.strokeStyle = peak >= -1 ? '#ff5252' : 'rgba(255,255,255,0.85)';
    strokeRow(g, h * meterPosition(peak), 1.5, sy, w);
  }
}

function MeterBar({ tag, width }: { tag: number; width: number }) {
  const ref = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const canvas = ref.current;
    if (!canvas) return;
    let hold: PeakHold = { peak: MISSING_DB, at: -Infinity };
    let level = useMeterStore.getState().levels[tag] ?? MISSING_DB;
    // The size comes from the resize observer, whose first report comes after the browser's own
    // layout and before the paint: reading it from the canvas here or at each level would make the
    // browser lay out the page in the middle of the first commit or of the host's pushes.
    let size: { w: number; h: number } | null = null;
    const paint: BarPaint = { g: null, gradient: null, gradientHeight: 0 };
    const draw = () => {
      if (size) drawBar(canvas, paint, size.w, size.h, level, hold.peak);
    };
    if (useMeterStore.getState().levels[tag] !== undefined) hold = nextPeak(hold, level, performance.now());
    const unsubscribe = useMeterStore.subscribe((s, prev) => {
      const v = s.levels[tag];
      if (v === undefined || v === prev.levels[tag]) return;
      // The peak follows every level, though only the frame's last is drawn.
      level = v;
      hold = nextPeak(hold, v, performance.now());
      drawAtNextFrame(canvas, draw);
    });
    // Layout is done when the observer calls: reading the size there costs nothing.
    const unwatch = watchLayout([canvas], () => {
      const next = { w: canvas.clientWidth, h: canvas.clientHeight };
      return () => {
        size = next;
        cancelDraw(canvas);
        draw();
      };
    });
    return () => {
      unsubscribe();
      unwatch();
      cancelDraw(canvas);
    };
  }, [tag]);
  return <canvas ref={ref} data-meter-bar={tag} style={{ width, height: '100%', display: 'block' }} />;
}

/** Two bars and a dB scale; the height follows the container (at least 30 px). */
export function OutputMeter({ barWidth = 14 }: { barWidth?: number }) {
  const labelPx = smallLabelPx(useLayoutStore((s) => s.fontScale));
  return (
    <Box data-output-meter="" sx={{ display: 'flex', gap: '2px', height: '100%', minHeight: 30 }}>
      <MeterBar tag={CtrlTag.OutMeterL} width={barWidth} />
      <MeterBar tag={CtrlTag.OutMeterR} width={barWidth} />
      <Box sx={{ position: 'relative', width: Math.round(2 * labelPx), fontFamily: MONO_FONT, fontSize: labelPx, color: '#aaa' }}>
        {[0, ...TICKS].map((t) => (
          <Box key={t} component="span" sx={{ position: 'absolute', left: 1, top: `${meterPosition(t) * 100}%`, transform: 'translateY(-50%)', lineHeight: 1 }}>
            {t}
          </Box>
        ))}
      </Box>
    </Box>
  );
}

// BEND, MOD and VOL: ribbed wheels that play MIDI into the plug-in. Not held, a wheel shows the
// position the plug-in reports for its control tag.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { hostBridge } from '../../bridge/hostBridge';
import { CtrlTag } from '../../bridge/tags';
import { cancelDraw, drawAtNextFrame } from '../../controls/frameDraw';
import { useWheel } from '../../controls/useWheel';
import { clamp01, isFine, wheelDirection } from '../../controls/wheelStep';
import { installStaticStyle } from '../../controls/staticStyle';
import { useMeterStore } from '../../stores/smallStores';

const SPRING_MS = 140;
const LOCAL_SHOW_MS = 250;
const W = 10;
const H = 75;

// Three wheels of four boxes in the bottom row: static classes keep them out of the component
// library's style processing.
installStaticStyle(
  'wheels',
  `.kv-wheels { display: flex; gap: 12px; padding-left: 8px; padding-right: 8px; align-items: center; }
.kv-wheel { display: flex; flex-direction: column; align-items: center; gap: 3px; }
.kv-wheel-label { font-size: 8px; font-weight: 700; letter-spacing: 0.5px; color: #cdd5da; text-transform: uppercase; }
.kv-wheel-well { padding: 3px; border-radius: 3px; background: #0d1114; box-shadow: inset 0 1px 3px rgba(0,0,0,0.8); }
.kv-wheel-face { position: relative; width: ${W}px; height: ${H}px; border-radius: 2px; cursor: ns-resize; touch-action: none; overflow: hidden; }
.kv-wheel-face:focus-visible { outline: 2px solid #4fc3f7; outline-offset: 2px; }`,
);

export interface WheelSetup {
  label: string;
  tag: number;
  rest: number;
  bipolar: boolean;
  step: number;
  fineStep: number;
  send(v: number): void;
}

export const WHEELS: readonly WheelSetup[] = [
  { label: 'BEND', tag: CtrlTag.PitchBend, rest: 0.5, bipolar: true, step: 64 / 16383, fineStep: 8 / 16383, send: (v) => hostBridge.sendPitchBend(v) },
  { label: 'MOD', tag: CtrlTag.ModWheel, rest: 0, bipolar: false, step: 2 / 127, fineStep: 1 / 127, send: (v) => hostBridge.sendModWheel(v) },
  { label: 'VOL', tag: CtrlTag.PerfVolume, rest: 1, bipolar: false, step: 2 / 127, fineStep: 1 / 127, send: (v) => hostBridge.sendVolumeWheel(v) },
];

const CENTRE_ROW = Math.floor((H - 1) / 2);
const ribColour = (y: number) => (y % 4 < 2 ? '#3a4248' : '#262c30');

function dashCentre(g: CanvasRenderingContext2D) {
  g.fillStyle = 'rgba(255,255,255,0.35)';
  for (let x = 0; x < W; x += 2) g.fillRect(x, CENTRE_ROW, 1, 1);
}

/**
 * The ribs (2 px light, 2 px dark), the dashed centre of a bipolar wheel, and the marker row.
 * With the row the marker was drawn at on this face, only that row and the new one are drawn:
 * the host moves the wheels at 50 Hz, and the whole face was some forty rectangles a frame.
 */
function drawFace(canvas: HTMLCanvasElement, marker: number, bipolar: boolean, drawnAt: number | null) {
  const dpr = Math.max(1, Math.round(window.devicePixelRatio || 1));
  let whole = drawnAt === null;
  if (canvas.width !== W * dpr || canvas.height !== H * dpr) {
    canvas.width = W * dpr;
    canvas.height = H * dpr;
    whole = true;
  }
  const g = canvas.getContext('2d');
  if (!g) return;
  g.setTransform(dpr, 0, 0, dpr, 0, 0);
  if (whole) {
    for (let y = 0; y < H; y += 2) {
      g.fillStyle = ribColour(y);
      g.fillRect(0, y, W, 2);
    }
    if (bipolar) dashCentre(g);
  } else if (drawnAt !== null) {
    g.fillStyle = ribColour(drawnAt);
    g.fillRect(0, drawnAt, W, 1);
    if (bipolar && drawnAt === CENTRE_ROW) dashCentre(g);
  }
  g.fillStyle = '#4fc3f7';
  g.fillRect(0, marker, W, 1);
}

/** The spring's curve: 1 − (1 − t)³. */
export const springEase = (t: number) => 1 - (1 - Math.min(1, Math.max(0, t))) ** 3;

const reported = (wheel: WheelSetup): number | undefined => useMeterStore.getState().levels[wheel.tag];

export function PerformanceWheel({ wheel }: { wheel: WheelSetup }) {
  // The value being dragged, animated or just stepped; null shows the plug-in's.
  const [local, setLocal] = useState<number | null>(null);
  const localRef = useRef<number | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const drag = useRef<{ y: number; start: number } | null>(null);
  const frame = useRef(0);
  const pending = useRef<number | null>(null);
  const spring = useRef(0);
  const showTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const shown = local ?? reported(wheel) ?? wheel.rest;

  const show = (v: number | null) => {
    localRef.current = v;
    setLocal(v);
  };
  const stopSpring = () => {
    if (spring.current) cancelAnimationFrame(spring.current);
    spring.current = 0;
  };
  // At most one MIDI message per frame while dragging.
  const sendSoon = (v: number) => {
    pending.current = v;
    if (!frame.current)
      frame.current = requestAnimationFrame(() => {
        frame.current = 0;
        if (pending.current !== null) wheel.send(pending.current);
        pending.current = null;
      });
  };
  const flush = () => {
    if (frame.current) cancelAnimationFrame(frame.current);
    frame.current = 0;
    if (pending.current !== null) wheel.send(pending.current);
    pending.current = null;
  };
  useEffect(
    () => () => {
      stopSpring();
      if (frame.current) cancelAnimationFrame(frame.current);
      clearTimeout(showTimer.current);
    },
    [],
  );

  const step = (dir: number, fine: boolean) => {
    stopSpring();
    const v = clamp01((localRef.current ?? reported(wheel) ?? wheel.rest) + dir * (fine ? wheel.fineStep : wheel.step));
    show(v);
    wheel.send(v);
    clearTimeout(showTimer.current);
    showTimer.current = setTimeout(() => show(null), LOCAL_SHOW_MS);
  };
  useWheel(root, (e) => {
    if (drag.current) return;
    const dir = wheelDirection(e.deltaY);
    if (!dir) return;
    e.preventDefault();
    step(dir, isFine(e));
  });

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    stopSpring();
    clearTimeout(showTimer.current);
    drag.current = { y: e.clientY, start: shown };
    show(shown);
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    const v = clamp01(d.start - (e.clientY - d.y) / H);
    if (v === localRef.current) return;
    show(v);
    sendSoon(v);
  };
  const release = () => {
    if (!drag.current) return;
    drag.current = null;
    flush();
    if (!wheel.bipolar) {
      show(null);
      return;
    }
    const from = localRef.current ?? wheel.rest;
    const t0 = performance.now();
    const tick = (now: number) => {
      const t = (now - t0) / SPRING_MS;
      if (t >= 1) {
        spring.current = 0;
        wheel.send(wheel.rest);
        show(null);
        return;
      }
      const v = from + (wheel.rest - from) * springEase(t);
      show(v);
      wheel.send(v);
      spring.current = requestAnimationFrame(tick);
    };
    spring.current = requestAnimationFrame(tick);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    const dir = e.key === 'ArrowUp' || e.key === 'ArrowRight' ? 1 : e.key === 'ArrowDown' || e.key === 'ArrowLeft' ? -1 : 0;
    if (!dir) return;
    e.preventDefault();
    step(dir, isFine(e));
  };

  // The face is drawn on a canvas, like the meter, and the position the plug-in reports at 50 Hz
  // goes to the canvas and the slider's value at the next frame without a render: these few
  // pixels and one attribute change, and nothing of the page around them. A render (the wheel
  // held, stepped or let go) shows its own value the same way at once, so the two never disagree.
  const face = useRef<HTMLCanvasElement>(null);
  const drawn = useRef<number | null>(null);
  const showPosition = (v: number) => {
    cancelDraw(face);
    root.current?.setAttribute('aria-valuenow', String(Number(v.toFixed(4))));
    const marker = Math.round((1 - v) * (H - 1));
    if (face.current && marker !== drawn.current) {
      drawFace(face.current, marker, wheel.bipolar, drawn.current);
      drawn.current = marker;
    }
  };
  useLayoutEffect(() => showPosition(shown));
  // Subscribed before the first frame: no report can fall between the render and the subscription.
  useLayoutEffect(() => {
    const unsubscribe = useMeterStore.subscribe((s, prev) => {
      const v = s.levels[wheel.tag];
      if (v === undefined || v === prev.levels[wheel.tag] || localRef.current !== null) return;
      drawAtNextFrame(face, () => {
        if (localRef.current === null) showPosition(reported(wheel) ?? v);
      });
    });
    return () => {
      unsubscribe();
      cancelDraw(face);
    };
  }, [wheel]);
  return (
    <div className="kv-wheel">
      <span className="kv-wheel-label">{wheel.label}</span>
      <div className="kv-wheel-well">
        <div
          ref={root}
          className="kv-wheel-face"
          role="slider"
          tabIndex={0}
          aria-label={wheel.label}
          aria-orientation="vertical"
          aria-valuemin={0}
          aria-valuemax={1}
          data-wheel={wheel.label}
          data-page-keys="ArrowUp ArrowDown ArrowLeft ArrowRight"
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={release}
          onPointerCancel={release}
          onLostPointerCapture={release}
          onKeyDown={onKeyDown}
        >
          <canvas ref={face} style={{ width: W, height: H, display: 'block' }} />
        </div>
      </div>
    </div>
  );
}

export function WheelGroup() {
  return (
    <div data-wheels="" className="kv-wheels">
      {WHEELS.map((w) => (
        <PerformanceWheel key={w.label} wheel={w} />
      ))}
    </div>
  );
}

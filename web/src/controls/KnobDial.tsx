// The knob's drawing: a 240° track, the value arc and, on bipolar knobs, the centre mark.
export const KNOB_TRACK = 'rgba(255,255,255,0.10)';
export const KNOB_CENTRE_OFF = 'rgba(255,255,255,0.18)';
export const KNOB_DISABLED = '#777';

interface Props {
  size: number;
  value: number;
  bipolar?: boolean;
  disabled?: boolean;
  color?: string;
  thickness?: number;
  trackColor?: string;
}

/** A point on the circle, the angle measured clockwise from the top. */
function polar(c: number, r: number, deg: number) {
  const a = (deg * Math.PI) / 180;
  return { x: c + r * Math.sin(a), y: c - r * Math.cos(a) };
}

function arcPath(c: number, r: number, from: number, to: number): string {
  const [a, b] = from <= to ? [from, to] : [to, from];
  const p = polar(c, r, a);
  const q = polar(c, r, b);
  const large = b - a > 180 ? 1 : 0;
  return `M ${p.x} ${p.y} A ${r} ${r} 0 ${large} 1 ${q.x} ${q.y}`;
}

export function KnobDial({ size, value, bipolar = false, disabled = false, color = '#4fc3f7', thickness = 5, trackColor = KNOB_TRACK }: Props) {
  const c = size / 2;
  const r = (size - thickness) / 2 - 1;
  const v = Math.min(1, Math.max(0, value));
  const valueColor = disabled ? KNOB_DISABLED : color;
  let arc: string | null = null;
  if (bipolar) {
    const sweep = 120 * (v - 0.5) * 2;
    if (Math.abs(v - 0.5) >= 0.0001) arc = arcPath(c, r, 0, sweep);
  } else if (v > 0.001) {
    arc = arcPath(c, r, 240, 240 + 240 * v);
  }
  const triW = Math.max(4, Math.round(size * 0.12));
  const triH = Math.max(3, Math.round(size * 0.09));
  // The tip sits 3 px inside the ring's inner edge; the base is above it, towards the ring.
  const tipY = c - r + thickness / 2 + 3 + triH;
  const centred = Math.abs(v - 0.5) < 0.0001;
  return (
    <svg
      aria-hidden="true"
      data-knob-dial=""
      width={size}
      height={size}
      viewBox={`0 0 ${size} ${size}`}
      style={{ display: 'block', opacity: disabled ? 0.35 : 1 }}
    >
      <path d={arcPath(c, r, 240, 480)} stroke={disabled ? KNOB_DISABLED : trackColor} strokeWidth={thickness} strokeLinecap="round" fill="none" />
      {arc && <path data-knob-arc="" d={arc} stroke={valueColor} strokeWidth={thickness} strokeLinecap="butt" fill="none" />}
      {bipolar && (
        <path
          data-knob-centre=""
          d={`M ${c - triW / 2} ${tipY - triH} L ${c + triW / 2} ${tipY - triH} L ${c} ${tipY} Z`}
          fill={centred && !disabled ? valueColor : KNOB_CENTRE_OFF}
        />
      )}
    </svg>
  );
}

import type { ReactNode } from 'react';
import { installStaticStyle } from '../../controls/staticStyle';
import { ALGORITHMS, FEEDBACK_OPERATOR } from '../../voice/algorithms';
import { operatorColors } from '../voice/operatorColors';

export const LANE_WIDTH = 40;
const MODULATION = '#ff6b6b';

const arrowRight = (x: number, y: number) => `M${x - 4} ${y - 3} L${x} ${y} L${x - 4} ${y + 3}`;

/** The positions of the modulations' vertical lines, largest distance first, nearest the strips last. */
export function modulationLines(algorithm: number): Array<{ from: number; to: number; x: number }> {
  const mods = [...ALGORITHMS[algorithm].modulations].sort((a, b) => Math.abs(b[0] - b[1]) - Math.abs(a[0] - a[1]));
  const m = mods.length;
  const s = m > 1 ? Math.min(12, (LANE_WIDTH - 12 - 12) / (m - 1)) : 0;
  return mods.map(([from, to], i) => ({ from, to, x: LANE_WIDTH - 12 - (m - 1 - i) * s }));
}

// Each lane is drawn in a box of its own fixed size that contains its layout: a new algorithm
// changes the lanes' drawings, which without such a box made the browser lay out the whole page.
// The browser lays out a box alone only when it is not a flex item itself, hence the outer cell.
installStaticStyle(
  'routing-lanes',
  `.kv-lane-cell { flex: none; }
.kv-lane-box { display: flex; contain: strict; }`,
);

function LaneBox({ height, children }: { height: number; children?: ReactNode }) {
  return (
    <div className="kv-lane-cell" style={{ width: LANE_WIDTH, height }}>
      <div className="kv-lane-box" style={{ width: LANE_WIDTH, height }}>
        {children}
      </div>
    </div>
  );
}

/** Left lane: modulations and the feedback loop, beside the strips' vertical centres. */
export function ModulationLane({ algorithm, feedback, centres, height }: { algorithm: number; feedback: number; centres: number[]; height: number }) {
  if (centres.length < 4) return <LaneBox height={height} />;
  const c = (op: number) => centres[op - 1];
  const fb = c(FEEDBACK_OPERATOR);
  return (
    <LaneBox height={height}>
      <svg width={LANE_WIDTH} height={height} aria-hidden data-modulation-lane={algorithm + 1}>
        {modulationLines(algorithm).map(({ from, to, x }) => {
          const y1 = c(from) - 4;
          const y2 = c(to) + 4;
          return (
            <g key={`${from}-${to}`} data-lane-modulation={`${from}-${to}`} data-x={x} stroke={MODULATION} strokeWidth={1.4} fill="none">
              <path d={`M${LANE_WIDTH} ${y1} H${x} V${y2} H${LANE_WIDTH - 1}`} />
              <path d={arrowRight(LANE_WIDTH - 1, y2)} />
            </g>
          );
        })}
        <g data-lane-feedback={feedback > 0 ? 'on' : 'off'} stroke={MODULATION} strokeWidth={1.2} fill="none" opacity={feedback > 0 ? 1 : 0.25}>
          <path d={`M${LANE_WIDTH} ${fb - 7} H4 V${fb + 7} H${LANE_WIDTH - 1}`} strokeDasharray="3 2" />
          {feedback > 0 && <path data-feedback-arrow="" d={arrowRight(LANE_WIDTH - 1, fb + 7)} />}
        </g>
      </svg>
    </LaneBox>
  );
}

/** Right lane: each carrier's output in its operator's line colour. */
export function CarrierLane({ algorithm, centres, height }: { algorithm: number; centres: number[]; height: number }) {
  if (centres.length < 4) return <LaneBox height={height} />;
  return (
    <LaneBox height={height}>
      <svg width={LANE_WIDTH} height={height} aria-hidden data-carrier-lane={algorithm + 1}>
        {ALGORITHMS[algorithm].carriers.map((op) => {
          const y = centres[op - 1] - 4;
          const color = operatorColors(op).line;
          return (
            <g key={op} data-lane-carrier={op} stroke={color} strokeOpacity={0.6} strokeWidth={1.4} fill="none">
              <path d={`M0 ${y} H${LANE_WIDTH - 6}`} />
              <path d={arrowRight(LANE_WIDTH - 6, y)} />
            </g>
          );
        })}
      </svg>
    </LaneBox>
  );
}

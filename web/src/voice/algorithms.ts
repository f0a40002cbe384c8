// The TX81Z's eight operator routings and where a drawing places each operator. Pure data and
// geometry: the algorithm views and the operator strips' routing lanes both read it.

export interface Algorithm {
  /** [from, to]: operator `from` modulates operator `to` (operators 1..4). */
  modulations: ReadonlyArray<readonly [number, number]>;
  /** Operators that reach the output, ascending. */
  carriers: readonly number[];
}

export const ALGORITHMS: readonly Algorithm[] = [
  { modulations: [[4, 3], [3, 2], [2, 1]], carriers: [1] },
  { modulations: [[4, 2], [3, 2], [2, 1]], carriers: [1] },
  { modulations: [[4, 1], [3, 2], [2, 1]], carriers: [1] },
  { modulations: [[4, 3], [3, 1], [2, 1]], carriers: [1] },
  { modulations: [[4, 3], [2, 1]], carriers: [1, 3] },
  { modulations: [[4, 3], [4, 2], [4, 1]], carriers: [1, 2, 3] },
  { modulations: [[4, 3]], carriers: [1, 2, 3] },
  { modulations: [], carriers: [1, 2, 3, 4] },
];

/** Operator 4 feeds back into itself in every algorithm. */
export const FEEDBACK_OPERATOR = 4;

/** The algorithm index 0..7 that a normalised `Algorithm` value shows. */
export const algorithmIndexOf = (v: number) => Math.min(7, Math.max(0, Math.round((Number.isFinite(v) ? v : 0) * 7)));

export interface Placement {
  row: number;
  col: number;
}

export interface RoutingLayout {
  /** Placement of operators 1..4 (index 0 unused). */
  at: Placement[];
  rows: number;
  cols: number;
}

/** Rows from the carriers up, columns from the carriers' order and the targets' average. */
export function routingLayout(index: number): RoutingLayout {
  const alg = ALGORITHMS[index];
  const targets = (op: number) => alg.modulations.filter(([from]) => from === op).map(([, to]) => to);
  const row = new Map<number, number>();
  for (const c of alg.carriers) row.set(c, 0);
  for (let op = 1; op <= 4; op++) {
    if (row.has(op)) continue;
    // An operator not yet placed counts as row 0.
    row.set(op, 1 + Math.max(0, ...targets(op).map((t) => row.get(t) ?? 0)));
  }
  const col = new Map<number, number>();
  alg.carriers.forEach((c, i) => col.set(c, i));
  const maxRow = Math.max(...row.values());
  for (let r = 1; r <= maxRow; r++) {
    const ops = [1, 2, 3, 4].filter((op) => row.get(op) === r);
    const wishes = ops.map((op) => {
      const t = targets(op);
      const wish = t.length ? t.reduce((a, b) => a + (col.get(b) ?? 0), 0) / t.length : 0;
      return { op, wish };
    });
    // Stable: equal wishes keep the ascending operator order.
    wishes.sort((a, b) => a.wish - b.wish);
    let prev = -Infinity;
    for (const { op, wish } of wishes) {
      const c = wish > prev ? wish : prev + 1;
      col.set(op, c);
      prev = c;
    }
  }
  const at: Placement[] = [{ row: 0, col: 0 }];
  for (let op = 1; op <= 4; op++) at.push({ row: row.get(op)!, col: col.get(op)! });
  return { at, rows: maxRow + 1, cols: Math.max(...at.slice(1).map((p) => p.col)) + 1 };
}

export const ROUTING_LAYOUTS: readonly RoutingLayout[] = ALGORITHMS.map((_, i) => routingLayout(i));

/** All algorithms share one canvas, so that they are drawn at the same scale. */
export const CANVAS_ROWS = Math.max(...ROUTING_LAYOUTS.map((l) => l.rows));
export const CANVAS_COLS = Math.max(...ROUTING_LAYOUTS.map((l) => Math.ceil(l.cols)));

export const BOX_GAP = 14;
export const MARGIN = { left: 4, top: 8, bottom: 10, right: 4, feedback: 8 } as const;

export interface BoxSize {
  w: number;
  h: number;
}

/** A box of size s, or the wide box that carries a caption. */
export const boxSize = (s: number, captions: boolean): BoxSize => (captions ? { w: 3.4 * s, h: 1.15 * s } : { w: s, h: s });

export function canvasSize(box: BoxSize): { width: number; height: number } {
  return {
    width: MARGIN.left + CANVAS_COLS * box.w + (CANVAS_COLS - 1) * BOX_GAP + MARGIN.right + MARGIN.feedback,
    height: MARGIN.top + CANVAS_ROWS * box.h + (CANVAS_ROWS - 1) * BOX_GAP + MARGIN.bottom,
  };
}

export interface BoxRect {
  op: number;
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Each operator's box on the common canvas: centred horizontally, aligned to the bottom. */
export function boxRects(index: number, box: BoxSize): BoxRect[] {
  const layout = ROUTING_LAYOUTS[index];
  const { height } = canvasSize(box);
  const shift = ((CANVAS_COLS - layout.cols) * (box.w + BOX_GAP)) / 2;
  return [1, 2, 3, 4].map((op) => {
    const p = layout.at[op];
    return {
      op,
      x: MARGIN.left + shift + p.col * (box.w + BOX_GAP),
      y: height - MARGIN.bottom - box.h - p.row * (box.h + BOX_GAP),
      w: box.w,
      h: box.h,
    };
  });
}

/**
 * Each operator's colours (operators 1..4 at index 0..3). `text` is the ink of texts drawn on a
 * box tinted with the ink (the badge, the algorithm's boxes): OP4's orange is lightened there,
 * as on its own tint it read at under 4.5:1.
 */
export const OPERATOR_COLORS = [
  { ink: '#29bfff', text: '#29bfff', background: '#44b4e4', line: '#4eb0da' },
  { ink: '#00d5c3', text: '#00d5c3', background: '#1bbaad', line: '#25b0a4' },
  { ink: '#e4df00', text: '#e4df00', background: '#c8c41d', line: '#bcb928' },
  { ink: '#ff681c', text: '#ff8a4d', background: '#e37138', line: '#d77544' },
] as const;

export const operatorColors = (op: number) => OPERATOR_COLORS[op - 1];

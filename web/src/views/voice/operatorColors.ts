/** Each operator's colours (operators 1..4 at index 0..3). */
export const OPERATOR_COLORS = [
  { ink: '#29bfff', background: '#44b4e4', line: '#4eb0da' },
  { ink: '#00d5c3', background: '#1bbaad', line: '#25b0a4' },
  { ink: '#e4df00', background: '#c8c41d', line: '#bcb928' },
  { ink: '#ff681c', background: '#e37138', line: '#d77544' },
] as const;

export const operatorColors = (op: number) => OPERATOR_COLORS[op - 1];

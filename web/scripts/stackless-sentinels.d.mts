export const REACT_DOM_CLIENT: RegExp;
export const SENTINEL_CODES: number[];
export function stacklessSentinels(code: string): string;
export function stacklessSentinelsPlugin(): { name: string; transform(code: string, id: string): { code: string; map: null } | null };

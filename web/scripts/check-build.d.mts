export const MAX_PAGE_BYTES: number;
export function checkPage(html: string, byteLength?: number): string[];

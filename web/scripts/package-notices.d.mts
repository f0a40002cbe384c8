export const NOTICES_PLACEHOLDER: string;
export function packageDirOf(moduleId: string): string | null;
export interface PackageNotice {
  licenses: string | string[];
  repository: string;
  publisher: string;
  text: number;
}
export function collectNotices(dirs: string[]): { packages: Record<string, PackageNotice>; texts: string[] };
export function packageNotices(extraDirs?: string[]): unknown;

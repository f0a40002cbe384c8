import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { viteSingleFile } from 'vite-plugin-singlefile';
import { createRequire } from 'node:module';
import path from 'node:path';
import { FONTS, pageFonts, pageTrap } from './scripts/page-inline.mjs';
import { packageNotices } from './scripts/package-notices.mjs';
import { stacklessSentinelsPlugin } from './scripts/stackless-sentinels.mjs';

const require = createRequire(import.meta.url);
const fontDirs = FONTS.map((f) => path.dirname(require.resolve(`${f.pkg}/package.json`)));

export default defineConfig({
  base: './',
  plugins: [react(), stacklessSentinelsPlugin(), pageTrap(), packageNotices(fontDirs), viteSingleFile({ removeViteModuleLoader: true }), pageFonts()],
  build: { assetsInlineLimit: 100_000_000, cssCodeSplit: false, target: 'es2020', modulePreload: false },
  test: {
    include: ['test/unit/**/*.test.{ts,tsx}'],
    environment: 'node',
    // Tests wait for their events; the limit only ends a stuck one. Vitest's 5 s ended a
    // dialog test that rendered MUI in jsdom at a load of 50, so it is as long as the browser's.
    testTimeout: 180_000,
    hookTimeout: 180_000,
  },
});

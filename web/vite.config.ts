import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { viteSingleFile } from 'vite-plugin-singlefile';
import { pageFonts, pageTrap } from './scripts/page-inline.mjs';

export default defineConfig({
  base: './',
  plugins: [react(), pageTrap(), viteSingleFile({ removeViteModuleLoader: true }), pageFonts()],
  build: { assetsInlineLimit: 100_000_000, cssCodeSplit: false, target: 'es2020', modulePreload: false },
  test: {
    include: ['test/unit/**/*.test.{ts,tsx}'],
    environment: 'node',
  },
});

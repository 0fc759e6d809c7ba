import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';
import { PAGE_START, startPage } from './src/view/pageStart.js';
import { timeScale } from '../scripts/time-scale.mjs';

/**
 * The built start page draws its first frame without waiting for any other document: its style
 * sheet is written into it, and an inline start-up script (startPage) loads the page's script,
 * first showing the copy of the first screen that the native side puts at its place when it has one.
 */
function inlineStart() {
  return {
    name: 'varlo-inline-start',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, { bundle }) {
        const script = /<script type="module" crossorigin src="([^"]+)"><\/script>\s*/.exec(html);
        const sheet = /<link rel="stylesheet" crossorigin href="\/([^"]+)">\s*/.exec(html);
        if (!script || !sheet || !html.includes('<div id="app"></div>')) throw new Error('the start page lacks its script, style sheet or app element');
        const css = bundle[sheet[1]].source;
        delete bundle[sheet[1]];
        const entry = `<script type="text/plain" ${PAGE_START.scriptAttribute} src="${script[1]}"></script>`;
        return html
          .replace(script[0], '')
          .replace(sheet[0], `<style>${css}</style>\n`)
          .replace('<div id="app"></div>', `<div id="app"></div><!--first-screen-->${entry}<script>(${startPage})(${JSON.stringify(PAGE_START)});</script>`);
      },
    },
  };
}

/**
 * Under Vitest, the time limits of the tests and of vi.waitFor follow the suites' one time scale
 * (scripts/time-scale.mjs), which the test workers read from the environment.
 */
function scaledTimeLimits() {
  if (!process.env.VITEST) return {};
  const scale = timeScale();
  process.env.VARLO_TEST_TIME_SCALE = String(scale);
  return { testTimeout: 5000 * scale, hookTimeout: 10000 * scale, setupFiles: ['./vitest.setup.js'] };
}

export default defineConfig({
  plugins: [vue(), inlineStart()],
  base: '/',
  // Vue's optional parts that the page does not use (every component is a <script setup>): less
  // script to parse before the first frame.
  define: {
    __VUE_OPTIONS_API__: 'false',
    __VUE_PROD_DEVTOOLS__: 'false',
    __VUE_PROD_HYDRATION_MISMATCH_DETAILS__: 'false',
  },
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    // One script and one style sheet; workers are their own files.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4000,
  },
  worker: { format: 'es' },
  server: { port: 5199, strictPort: true },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.js', '../tests/ui/**/*.test.js'],
    ...scaledTimeLimits(),
  },
});

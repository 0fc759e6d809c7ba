// vi.waitFor gives up after 1 s unless told otherwise: in these tests its limit, given or not, is
// multiplied by the suites' time scale (set in the environment by vite.config.js).
import { vi } from 'vitest';

const scale = Number(process.env.VARLO_TEST_TIME_SCALE) || 1;
const waitFor = vi.waitFor;
vi.waitFor = (callback, options = {}) =>
  waitFor(callback, typeof options === 'number' ? options * scale : { ...options, timeout: (options.timeout ?? 1000) * scale });

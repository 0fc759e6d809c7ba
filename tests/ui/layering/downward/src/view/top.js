import { base } from '../core/base.js';
export const top = base + 1;

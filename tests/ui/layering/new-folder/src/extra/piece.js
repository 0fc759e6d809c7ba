import { base } from '../core/base.js';
export const piece = base;

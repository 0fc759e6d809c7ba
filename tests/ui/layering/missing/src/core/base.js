import { gone } from './gone.js';
export const base = gone;

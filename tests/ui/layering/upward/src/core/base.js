import { top } from '../view/top.js';
export const base = top - 1;

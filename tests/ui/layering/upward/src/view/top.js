export const top = 2;

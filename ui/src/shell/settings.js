// Placeholder until this module lands: same exports, no effect.
export async function toggleSettings() {}

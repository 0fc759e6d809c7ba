// Placeholder until this module lands: same exports, no effect.
export async function checkForUpdates() {}
export async function installUpdate() {}

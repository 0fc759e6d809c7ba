// Placeholder until this module lands: same exports, no effect.
export async function goPrev() {}
export async function goNext() {}
export async function goTo() {}

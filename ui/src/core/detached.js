// Work started and not awaited: its failure is logged, never thrown at whoever started it.

export function startDetached(what, work) {
  Promise.resolve()
    .then(work)
    .catch((error) => console.error(`${what} failed:`, error));
}

// Work that a newer request overtakes: each request takes a ticket, and only the holder of the
// newest one writes its result.

/**
 * A ticket counter: `take()` returns a new ticket; `isNewest(ticket)` tells whether none was taken
 * since; `latest()` is the newest ticket taken (0 before the first).
 */
export function newestWins() {
  let newest = 0;
  return {
    take: () => ++newest,
    isNewest: (ticket) => ticket === newest,
    latest: () => newest,
  };
}

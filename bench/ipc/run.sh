#!/usr/bin/env bash
# bench/ipc/run.sh [BUILD_DIR]: the page's file reads, in MB/s beside a plain read of the same files.
#  1. routes compared in a bare web view: custom-scheme response vs script-message reply (base64),
#     and a 10,000-entry listing as a script value vs as JSON text;
#  2. the program's own reads (BUILD_DIR/varlo-viewer, default build/): the web process's file
#     reader against the binary route in the same run, and its folder listing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:-$repo/build}"
cmake -S "$here" -B "$build/bench-ipc" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/bench-ipc" >/dev/null
echo "== routes in a bare web view"
"$repo/scripts/with-display.sh" "$build/bench-ipc/ipc_bench" 1 5 25 2>/dev/null
echo "== file reads in the program"
VARLO_BINARY="$build/varlo-viewer" "$repo/scripts/with-display.sh" node "$here/app_read.mjs" 1 5 25 2>/dev/null

#!/usr/bin/env bash
# bench/ipc/run.sh [BUILD_DIR]: the page's file reads, in MB/s beside a plain read of the same files.
#  1. routes compared in a bare web view: custom-scheme response vs script-message reply (base64);
#  2. the program's own read_file through its binary route (BUILD_DIR/varlo-viewer, default build/).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:-$repo/build}"
cmake -S "$here" -B "$build/bench-ipc" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/bench-ipc" >/dev/null
echo "== routes in a bare web view"
"$repo/scripts/with-display.sh" "$build/bench-ipc/ipc_bench" 1 5 25 2>/dev/null
echo "== read_file in the program"
VARLO_BINARY="$build/varlo-viewer" "$repo/scripts/with-display.sh" node "$here/app_read.mjs" 1 5 25 2>/dev/null

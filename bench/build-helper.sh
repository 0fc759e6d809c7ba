# shellcheck shell=bash disable=SC2154  # $root is the sourcing bench's
# Sourced by the benches, with $root (the repository) set: helpers="$root/build-bench", and
# build_helper NAME PKG-CONFIG-MODULES builds bench/NAME.c into $helpers/NAME when it is missing or
# older than its source.
helpers="$root/build-bench"
mkdir -p "$helpers"
build_helper() {
  if [[ ! -x "$helpers/$1" || "$root/bench/$1.c" -nt "$helpers/$1" ]]; then
    # shellcheck disable=SC2046,SC2086  # pkg-config gives one word a flag; $2 lists modules
    gcc -O2 -Wall -Wextra -o "$helpers/$1" "$root/bench/$1.c" $(pkg-config --cflags --libs $2)
  fi
}

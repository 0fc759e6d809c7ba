#!/usr/bin/env bash
# with-display.sh CMD [ARG...]: runs CMD on an X display of its own (Xvfb, 1280x800, with the
# openbox window manager, so that maximising and fullscreen really resize windows) inside its own
# D-Bus session, then stops what it started and exits with CMD's exit code.
set -euo pipefail

if (($# == 0)); then
  echo "usage: with-display.sh CMD [ARG...]" >&2
  exit 2
fi

work="$(mktemp -d -t varlo-display.XXXXXX)"
xvfb_pid=""
wm_pid=""
command_pid=""

stop_started() {
  local pid
  # The command runs in a process group of its own: an interrupt stops all of it.
  [[ -n "$command_pid" ]] && kill -TERM -- "-$command_pid" 2>/dev/null
  for pid in "$command_pid" "$wm_pid" "$xvfb_pid"; do
    [[ -n "$pid" ]] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop_started EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "with-display: $1" >&2
  [[ -s "$work/$2.log" ]] && sed 's/^/  /' "$work/$2.log" >&2
  exit 1
}

# Xvfb picks a free display number itself and writes it to the given descriptor once it accepts
# connections. It never resets: by default it starts over when its last client leaves, which drops
# a client still connecting then (the window manager, while the first xprop below ends).
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  [[ -s "$work/display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start" xvfb
  sleep 0.05
done
display_number="$(tr -d '\n' <"$work/display")"
[[ -n "$display_number" ]] || fail "Xvfb gave no display number" xvfb

export DISPLAY=":$display_number"
export GDK_BACKEND=x11
# No accessibility bus on this display, for the programs and for the services the bus starts.
export NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is up once it has announced itself on the root window.
for _ in $(seq 200); do
  [[ "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" == *"window id"* ]] && break
  kill -0 "$wm_pid" 2>/dev/null || fail "openbox did not start" openbox
  sleep 0.05
done

# The bus and the services it starts (portals, accessibility) talk on its standard streams: keep
# that out of the command's output.
printf '#!/bin/sh\nexec dbus-daemon "$@" >>"%s/bus.log" 2>&1\n' "$work" >"$work/bus-daemon"
chmod +x "$work/bus-daemon"

# In the background so that an interrupt reaches the traps at once.
setsid dbus-run-session --dbus-daemon="$work/bus-daemon" -- "$@" &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=""
exit "$status"

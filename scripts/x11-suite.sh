#!/usr/bin/env bash
# Runs the real-X suite under an Xvfb of its own: a free display number, the
# server's PID kept and the server ended by that PID when the suite ends,
# whatever way it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
suite=${1:-build/zelk_x11_tests}

display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/tmp/zelk-xvfb-$display.log 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat /tmp/zelk-xvfb-$display.log >&2; exit 1; }
  sleep 0.05
done

DISPLAY=":$display" SDL_VIDEODRIVER=x11 "$suite"

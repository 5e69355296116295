#!/usr/bin/env bash
# Runs the real-X suite under an Xvfb of its own: a free display number, the
# server's PID kept and the server ended by that PID when the suite ends,
# whatever way it ends.  The whole suite runs with no window manager; then
# the user journeys run again under the openbox window manager, started and
# ended by its PID the same way.
set -euo pipefail
cd "$(dirname "$0")/.."
suite=${1:-build/zelk_x11_tests}

display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

xvfb_pid=""
wm_pid=""
cleanup() {
  echo "== the real-X suite took ${SECONDS}s"
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
# Ended from outside (CI stopping early): the servers still go by their PIDs.
trap 'exit 143' TERM INT

# -noreset: the server stays as it is when the last client goes, so the
# window manager started between the two passes never meets a server that
# is resetting (it then failed to open the display).
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp -noreset >/tmp/zelk-xvfb-$display.log 2>&1 &
xvfb_pid=$!

for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat /tmp/zelk-xvfb-$display.log >&2; exit 1; }
  sleep 0.05
done

export DISPLAY=":$display" SDL_VIDEODRIVER=x11
echo "== the real-X suite, no window manager"
"$suite"

echo "== the user journeys under openbox"
openbox --sm-disable >/tmp/zelk-openbox-$display.log 2>&1 &
wm_pid=$!
# The manager is up once it names its check window on the root.
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  kill -0 "$wm_pid" 2>/dev/null || { cat /tmp/zelk-openbox-$display.log >&2; exit 1; }
  sleep 0.05
done
ZELK_X11_WM=openbox "$suite" --gtest_filter='*Journey*:*Storm*'

#!/usr/bin/env bash
# Runs the real-X suite under Xvfb servers of its own: each on a free display
# number, each server's PID kept and the server ended by that PID when the
# suite ends, whatever way it ends.  The whole suite runs with no window
# manager; the user journeys run again under the openbox window manager,
# started and ended by its PID the same way.
#
# The journeys mostly wait on their windows, so the two passes run at once,
# each split into shards (GoogleTest's own sharding) on displays of their
# own: ZELK_X11_SHARDS shards a pass, by default one per two cores, at least
# one and at most three.  Each shard's report follows in order at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
suite=${1:-build/zelk_x11_tests}

cores=$(nproc)
shards=${ZELK_X11_SHARDS:-$(( cores / 2 ))}
(( shards < 1 )) && shards=1
(( shards > 3 )) && shards=3

pids=()          # every Xvfb and openbox started, ended at exit
runs=()          # the shards' test processes
logs=()
names=()
work=$(mktemp -d)
cleanup() {
  local pid
  for pid in "${runs[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${runs[@]}" "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
  echo "== the real-X suite took ${SECONDS}s"
}
trap cleanup EXIT
# Ended from outside (CI stopping early): the servers still go by their PIDs.
trap 'exit 143' TERM INT

# ZELK_X11_FIRST_DISPLAY moves the search elsewhere, so that two suites
# started at once on one machine do not reach for the same number.
next_display=${ZELK_X11_FIRST_DISPLAY:-90}
# Starts an Xvfb on the next free display; sets `display`.
start_xvfb() {
  display=""
  local last=$(( ${ZELK_X11_FIRST_DISPLAY:-90} + 100 ))
  while (( next_display <= last )); do
    local n=$next_display
    next_display=$(( next_display + 1 ))
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
  done
  [ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
  # -noreset: the server stays as it is when the last client goes, so a
  # window manager never meets a server that is resetting.
  Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/xvfb-$display.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 1 200); do
    [ -e "/tmp/.X11-unix/X$display" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  cat "$work/xvfb-$display.log" >&2
  exit 1
}

# Starts openbox on `display` and waits until it names its check window.
start_openbox() {
  DISPLAY=":$display" openbox --sm-disable >"$work/openbox-$display.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 1 200); do
    DISPLAY=":$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  cat "$work/openbox-$display.log" >&2
  exit 1
}

# run_shard NAME WM FILTER INDEX
run_shard() {
  local name=$1 wm=$2 filter=$3 index=$4
  start_xvfb
  [ "$wm" = none ] || start_openbox
  local log="$work/shard-${#logs[@]}.log"
  (
    export DISPLAY=":$display" SDL_VIDEODRIVER=x11
    export GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index
    [ "$wm" = none ] || export ZELK_X11_WM=$wm
    exec "$suite" --gtest_filter="$filter"
  ) >"$log" 2>&1 &
  runs+=("$!")
  logs+=("$log")
  names+=("$name, shard $(( index + 1 )) of $shards")
}

for (( i = 0; i < shards; i++ )); do
  run_shard "the real-X suite, no window manager" none '*' "$i"
  run_shard "the user journeys under openbox" openbox '*Journey*:*Storm*' "$i"
done

status=0
failed=()
for (( i = 0; i < ${#runs[@]}; i++ )); do
  if ! wait "${runs[$i]}"; then status=1; failed+=("${names[$i]}"); fi
done
runs=()
for (( i = 0; i < ${#logs[@]}; i++ )); do
  echo "== ${names[$i]}"
  cat "${logs[$i]}"
done
if (( status != 0 )); then
  printf '== failed: %s\n' "${failed[@]}"
fi
exit "$status"

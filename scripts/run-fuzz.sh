#!/usr/bin/env bash
# Runs every fuzz target in DIR for SECONDS each, JOBS of them at a time, each
# with its own corpus folder and its dictionary tests/fuzz/<target>.dict when
# there is one. A target that finds a fault prints the end of its log and the
# script fails once all have ended.
# Usage: run-fuzz.sh DIR SECONDS JOBS
set -uo pipefail
dir=$1 seconds=$2 jobs=$3
root=$(cd "$(dirname "$0")/.." && pwd)

run_one() {
    local f=$1 name
    name=$(basename "$f")
    mkdir -p "$dir/corpus/$name"
    local dict="$root/tests/fuzz/$name.dict" args=()
    [ -f "$dict" ] && args+=("-dict=$dict")
    if LSAN_OPTIONS=suppressions=$root/tests/lsan.supp "$f" -max_total_time="$seconds" \
        -max_len=512 -timeout=10 "${args[@]}" "$dir/corpus/$name" >"$dir/$name.log" 2>&1; then
        echo "$name: $(tail -n 1 "$dir/$name.log")"
    else
        echo "$name FAILED:"; tail -n 60 "$dir/$name.log"; return 1
    fi
}
export -f run_one
export dir seconds root

targets=()
for f in "$dir"/*_fuzz; do [ -x "$f" ] && targets+=("$f"); done
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}

#!/usr/bin/env bash
# Prints, after a ctest run that failed, what each failed test said about
# its failure: gtest's failure lines and messages, sanitizer reports and
# session differences, gathered from ctest's log so that they come last in
# a long CI log (a shard's whole output is thousands of lines).
# Usage: ctest-failures.sh BUILD_DIR
set -uo pipefail
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
echo "=== what the failed tests reported"
grep -n -E -A12 \
  ': Failure$|did not finish|ended abnormally|\[  FAILED  \]|ERROR: (Address|Leak|Thread)Sanitizer|runtime error:|^--- |^\+\+\+ |differs|Timeout' \
  "$log" | head -n 400

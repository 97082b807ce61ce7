#!/usr/bin/env bash
# The hub's `torval --league` with 99 members' SCORES arrived, in a clean
# netmail folder and in one holding 5,000 old messages:
#   1. the median wall time of the run (ROUNDS=21 by default);
#   2. the run's instructions (callgrind; skipped without valgrind), and
#      the share the old messages add.
#
#   bench/league.sh [BUILD_DIR [TORVAL]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
torval=$(realpath "${2:-$build/torval}")
driver=$build/bench/bench_league
[ -x "$driver" ] || { echo "league.sh: build $driver first (cmake --build $build --target bench_league)" >&2; exit 1; }

echo "== wall time, ${ROUNDS:-21} runs each"
"$driver" time "${ROUNDS:-21}" "$torval"

echo
echo "== instructions of one run"
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed: skipped"
  exit 0
fi
work=$(mktemp -d /tmp/torval-league-XXXXXX)
trap 'rm -rf "$work"' EXIT
instructions() {  # old messages
  "$driver" prepare "$work/$1" 99 "$1"
  (cd "$work/$1" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.$1" "$torval" --league \
    2>&1 >/dev/null | sed -nE 's/.*Collected : ([0-9]+).*/\1/p')
}
clean=$(instructions 0)
old=$(instructions 5000)
printf '%-36s %12d\n' "99 members:" "$clean" "99 members, 5,000 old messages:" "$old"
echo "the old messages add $(((old - clean) * 100 / clean)) %"
if command -v callgrind_annotate >/dev/null; then
  for n in 0 5000; do
    echo
    echo "-- where they go, $n old messages (inclusive, top 12)"
    callgrind_annotate --inclusive=yes "$work/callgrind.$n" 2>/dev/null | sed -n '/^Ir/,$p' | sed -n '3,14p' | cut -c1-150
  done
fi

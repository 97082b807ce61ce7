#!/usr/bin/env bash
# A whole visit as a process (start, first prompt, Q, Y, the top ten, the
# bulletins), at 1, 64 and 255 players:
#   1. wall time against an empty C++ program built the same way, run in
#      turn, the median of the pairs' ratios, and the peak memory;
#   2. system calls of the visit, in all and on users.dat (strace; installed
#      with apt-get when missing and run as root, skipped otherwise);
#   3. instructions per main-menu key: a visit with 400 X keys before Q,
#      less one with none, divided by 400 (callgrind; skipped without it).
#
#   bench/startup.sh [BUILD_DIR [TORVAL]]     ROUNDS=41 by default
#
# TORVAL times another build of the door (an older commit, say) with this
# build's driver and empty program. The machine's load moves the figures:
# run it a few times.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
torval=$(realpath "${2:-$build/torval}")
driver=$build/bench/bench_startup
rounds=${ROUNDS:-41}
[ -x "$driver" ] || { echo "startup.sh: build $driver first (cmake --build $build --target bench_startup)" >&2; exit 1; }

echo "== wall time, $rounds pairs"
"$driver" time "$rounds" "$torval"

work=$(mktemp -d /tmp/torval-startup-XXXXXX)
trap 'rm -rf "$work"' EXIT
visit() { "$torval" -D DOOR32.SYS --no-delay --seed 1; }

echo
echo "== system calls per visit"
if ! command -v strace >/dev/null && [ "$(id -u)" = 0 ]; then
  apt-get install -y -qq strace >/dev/null 2>&1 || true
fi
if command -v strace >/dev/null; then
  printf '%8s %10s %14s\n' players "all" "on users.dat"
  for n in 1 64 255; do
    "$driver" prepare "$work/$n" "$n"
    (cd "$work/$n" && printf 'QY  ' | strace -f -y -o trace.txt "$torval" -D DOOR32.SYS --no-delay --seed 1 >/dev/null)
    all=$(grep -vc -e '^[0-9]* +++' -e '^[0-9]* ---' "$work/$n/trace.txt")
    users=$(grep -c 'users\.dat' "$work/$n/trace.txt" || true)
    printf '%8d %10d %14d\n' "$n" "$all" "$users"
  done
  echo "calls on users.dat at 255 players, by kind:"
  grep 'users\.dat' "$work/255/trace.txt" | sed -E 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/' | sort | uniq -c | sort -rn | sed 's/^/  /'
else
  echo "strace is not installed: skipped"
fi

echo
echo "== instructions per main-menu key (X: status and the prompt)"
if command -v valgrind >/dev/null; then
  instructions() {  # keys
    # Both visits write their bulletins anew, so that only the keys differ.
    "$driver" reset "$work/255" 255
    rm -f "$work/255/scores.asc" "$work/255/scores.ans"
    (cd "$work/255" && printf '%s' "$1" |
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "$torval" -D DOOR32.SYS --no-delay --seed 1 \
        2>&1 >/dev/null | sed -nE 's/.*Collected : ([0-9]+).*/\1/p')
  }
  [ -d "$work/255" ] || "$driver" prepare "$work/255" 255
  none=$(instructions 'QY  ')
  many=$(instructions "$(printf 'X%.0s' $(seq 400))QY  ")
  echo "visit with no key before Q: $none instructions"
  echo "visit with 400 X keys:      $many instructions"
  echo "per key:                    $(((many - none) / 400))"
  # The same with a busy torval.db: the new-mail check before each prompt.
  "$driver" prepare "$work/255" 255 store
  none=$(instructions 'QY  ')
  many=$(instructions "$(printf 'X%.0s' $(seq 400))QY  ")
  echo "with 10,000 messages and 2,000 news in torval.db:"
  echo "visit with no key before Q: $none instructions"
  echo "visit with 400 X keys:      $many instructions"
  echo "per key:                    $(((many - none) / 400))"
else
  echo "valgrind is not installed: skipped"
fi

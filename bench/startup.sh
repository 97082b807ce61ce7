#!/usr/bin/env bash
# A whole visit as a process (start, first prompt, Q, Y, the top ten, the
# bulletins), at 1, 64 and 255 players, and at 255 with a torval.db of
# 10,000 letters, 2,000 news items and 1,000 wall remarks:
#   1. wall and CPU time against two empty programs, the bare one (C stdio's
#      puts) and the iostream one, run in turn (fork, exec, wait4), the
#      median of the rounds' ratios, and the peak memory;
#   2. the dynamic loader's work (LD_DEBUG=statistics): relocations;
#   3. system calls of the visit, in all and on users.dat (strace; installed
#      with apt-get when missing and run as root, skipped otherwise);
#   4. instructions of a visit and per main-menu key: a visit with 400 X
#      keys before Q, less one with none, divided by 400 (callgrind; valgrind
#      installed like strace, skipped without it).
# The budget at 255 players with the busy torval.db: the visit at most 3x
# the bare program, at most 8 million instructions, a key at most 50,000,
# fewer than 50 system calls on users.dat.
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

work=$(mktemp -d /tmp/torval-startup-XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "== wall time, $rounds pairs"
"$driver" time "$rounds" "$torval" | tee "$work/time.txt"
# The budget's ratio: the 255+ row's /puts, in hundredths.
ratio=$(sed -nE 's/^ +255\+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +([0-9.]+)x .*/\1/p' "$work/time.txt")
visit() { "$torval" -D DOOR32.SYS --no-delay --seed 1; }

echo
echo "== the dynamic loader (LD_DEBUG=statistics)"
"$driver" prepare "$work/ld" 1
for prog in "$(realpath "$build/bench/bench_empty_c")" "$(realpath "$build/bench/bench_empty")" "$torval"; do
  name="$(basename "$(dirname "$prog")")/$(basename "$prog")"
  if ldd "$prog" 2>&1 | grep -q 'statically linked'; then
    printf '%-40s statically linked: no loader, no shared library\n' "$name"
    continue
  fi
  relocs=$(cd "$work/ld" && LD_DEBUG=statistics "$prog" -D DOOR32.SYS --no-delay --seed 1 2>&1 >/dev/null <<<'QY  ' |
    sed -nE 's/.* number of relocations: *([0-9]+).*/\1/p' | head -1 || true)
  printf '%-40s %6s relocations, %s shared libraries\n' "$name" "${relocs:-?}" \
    "$(ldd "$prog" | grep -vc -e vdso -e ld-linux)"
done

for tool in strace valgrind; do
  if ! command -v $tool >/dev/null && [ "$(id -u)" = 0 ]; then
    apt-get install -y -qq $tool >/dev/null 2>&1 || true
  fi
done

echo
echo "== system calls per visit"
users_calls=
if command -v strace >/dev/null; then
  printf '%8s %10s %14s\n' players "all" "on users.dat"
  for n in 1 64 255 255+; do
    if [ "$n" = 255+ ]; then "$driver" prepare "$work/$n" 255 store; else "$driver" prepare "$work/$n" "$n"; fi
    (cd "$work/$n" && printf 'QY  ' | strace -f -y -o trace.txt "$torval" -D DOOR32.SYS --no-delay --seed 1 >/dev/null)
    all=$(grep -vc -e '^[0-9]* +++' -e '^[0-9]* ---' "$work/$n/trace.txt")
    users=$(grep -c 'users\.dat' "$work/$n/trace.txt" || true)
    printf '%8s %10d %14d\n' "$n" "$all" "$users"
    users_calls=$users
  done
  echo "calls on users.dat at 255 players with the store, by kind:"
  grep 'users\.dat' "$work/255+/trace.txt" | sed -E 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/' | sort | uniq -c | sort -rn | sed 's/^/  /'
  echo "calls at 255 players with the store, by file (the name a call gives, else its descriptor's):"
  sed -nE -e 's/^[0-9]+ +[a-z0-9_]+\(AT_FDCWD<[^>]*>, "([^"]*)".*/\1/p;t' -e 's/.*<([^>]*)>[^<]*$/\1/p' \
    "$work/255+/trace.txt" | sed "s|^$work/255+/||" | sort | uniq -c | sort -rn | head -10 | sed 's/^/  /'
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
  "$driver" prepare "$work/255" 255
  none=$(instructions 'QY  ')
  many=$(instructions "$(printf 'X%.0s' $(seq 400))QY  ")
  echo "visit with no key before Q: $none instructions"
  echo "visit with 400 X keys:      $many instructions"
  echo "per key:                    $(((many - none) / 400))"
  # The same with a busy torval.db: the new-mail check before each prompt.
  # A visit that finds its bulletins as the last one left them, as most
  # visits do: one visit first to write them.
  "$driver" prepare "$work/255" 255 store
  (cd "$work/255" && printf 'QY  ' | "$torval" -D DOOR32.SYS --no-delay --seed 1 >/dev/null)
  steady() {  # keys
    "$driver" reset "$work/255" 255
    (cd "$work/255" && printf '%s' "$1" |
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "$torval" -D DOOR32.SYS --no-delay --seed 1 \
        2>&1 >/dev/null | sed -nE 's/.*Collected : ([0-9]+).*/\1/p')
  }
  store_none=$(steady 'QY  ')
  store_many=$(steady "$(printf 'X%.0s' $(seq 400))QY  ")
  store_key=$(((store_many - store_none) / 400))
  echo "with 10,000 messages, 2,000 news and 1,000 wall remarks in torval.db, the bulletins as the last visit left them:"
  echo "visit with no key before Q: $store_none instructions"
  echo "visit with 400 X keys:      $store_many instructions"
  echo "per key:                    $store_key"
  none=$(instructions 'QY  ')
  echo "the same visit writing its bulletins anew: $none instructions"
else
  echo "valgrind is not installed: skipped"
fi

echo
echo "== the budget (255 players, the busy torval.db)"
check() {  # what figure limit [shown figure and limit]
  if [ -z "$2" ]; then printf '  %-36s %12s\n' "$1" "not measured"
  elif [ "$2" -le "$3" ]; then printf '  %-36s %12s  within %s\n' "$1" "${4:-$2}" "${5:-$3}"
  else printf '  %-36s %12s  OVER %s\n' "$1" "${4:-$2}" "${5:-$3}"; fi
}
if [ -n "$ratio" ]; then
  check "a visit against the bare program" "$(awk -v r="$ratio" 'BEGIN { printf "%d", r * 100 + 0.5 }')" 300 "${ratio}x" "3.00x"
else
  check "a visit against the bare program" ""
fi
check "instructions a visit" "${store_none:-}" 8000000
check "instructions a main-menu key" "${store_key:-}" 50000
check "system calls on users.dat" "${users_calls:-}" 49

#!/usr/bin/env bash
# `cmake --install` into a DESTDIR: the tree a sysop gets, the installed
# binary finding its game files for --init, and a manual page that renders.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$tmp/root" cmake --install "$build" --prefix /opt/torval >"$tmp/install.log"
root="$tmp/root/opt/torval"
for f in bin/torval share/torval/text.dat share/torval/msgsa.dat share/torval/msgsv.dat share/torval/msgsr.dat \
         share/torval/virus.dat share/torval/mainmenu.ans share/torval/mainmenu.asc share/torval/torval.doc \
         share/torval/examples/apd.dat share/torval/examples/cpu.dat \
         share/doc/torval/README share/doc/torval/SYSOP.md share/doc/torval/TEXTS.md share/man/man6/torval.6; do
  [ -f "$root/$f" ] || fail "$f is not installed"
done
[ -x "$root/bin/torval" ] || fail "bin/torval is not executable"
# A plain install has no games/ folder: that one is the package's.
[ ! -e "$root/games" ] || fail "games/ is installed outside the package"
extra=$(cd "$root" && find . -type f | grep -v -e '^./bin/torval$' -e '^./share/torval/' -e '^./share/doc/torval/' \
        -e '^./share/man/man6/torval.6$' || true)
[ -z "$extra" ] || fail "unexpected files: $extra"

# (The output is taken whole: `| grep -q` under pipefail may kill the writer.)
grep -q "Torval III" <<<"$("$root/bin/torval" --version)" || fail "--version"

# The installed binary lays out a game folder from its own share/torval.
"$root/bin/torval" --init "$tmp/game" >"$tmp/init.out"
cmp -s "$root/share/torval/text.dat" "$tmp/game/text.dat" || fail "--init did not copy text.dat"
[ -f "$tmp/game/examples/cpu.dat" ] || fail "--init did not copy examples/"
[ -f "$tmp/game/torval.cfg" ] || fail "--init wrote no torval.cfg"
grep -q "$root/share/torval" "$tmp/init.out" || fail "--init took its files from elsewhere: $(head -1 "$tmp/init.out")"
grep -q "share/doc/torval/SYSOP.md" "$tmp/init.out" || fail "--init does not point to the installed guide"

# The manual page: roff without warnings, and man shows its sections.
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$root/share/man/man6/torval.6" 2>&1)
  [ -z "$warnings" ] || fail "torval.6: $warnings"
fi
if command -v man >/dev/null && command -v col >/dev/null; then
  page=$(LC_ALL=C MANWIDTH=80 man -l "$root/share/man/man6/torval.6" 2>/dev/null | col -b)
  for s in NAME SYNOPSIS OPTIONS FILES "EXIT STATUS" log-max-kb purge-days; do
    grep -q -- "$s" <<<"$page" || fail "the manual page has no $s"
  done
  # Every option --help lists is in the manual page.
  for opt in $("$root/bin/torval" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$opt" <<<"$page" || fail "the manual page does not tell of $opt"
  done
fi
echo "install layout ok"

#!/usr/bin/env bash
# Every library the build looks up (pkg_check_modules) is installed by the
# scripts on a fresh machine and named in the guide: scripts/package for the
# door's own, scripts/test for the tests' too, docs/SYSOP.md for the door's.
# The Debian package of each is the one that holds its .pc file here.
# Usage: deps_test.sh SOURCE_DIR
set -euo pipefail
src=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v pkg-config >/dev/null && command -v dpkg >/dev/null || { echo "no pkg-config or dpkg: skipped"; exit 77; }

modules() { sed -n 's/.*pkg_check_modules([A-Z0-9_]* REQUIRED IMPORTED_TARGET \([^ )]*\).*/\1/p' "$@"; }
debian_package() {
  local pc
  pc="$(pkg-config --variable=pcfiledir "$1")/$1.pc"
  dpkg -S "$pc" 2>/dev/null | head -1 | cut -d: -f1
}
# The words of a script's packages=(...) list, continuation lines included.
listed() { sed -n '/^packages=(/,/)/p' "$1" | tr '()' '  '; }

door=$(modules "$src/CMakeLists.txt")
tests=$(modules "$src/tests/CMakeLists.txt")
[ -n "$door" ] || fail "no pkg_check_modules found in CMakeLists.txt"
for m in $door $tests; do
  pkg=$(debian_package "$m")
  [ -n "$pkg" ] || fail "no Debian package holds $m.pc"
  grep -qw -- "$pkg" <<<"$(listed "$src/scripts/test")" || fail "scripts/test does not install $pkg ($m)"
done
for m in $door; do
  pkg=$(debian_package "$m")
  grep -qw -- "$pkg" <<<"$(listed "$src/scripts/package")" || fail "scripts/package does not install $pkg ($m)"
  grep -q -- "\`$pkg\`" "$src/docs/SYSOP.md" || fail "docs/SYSOP.md does not name $pkg ($m)"
done
echo "dependency lists ok"

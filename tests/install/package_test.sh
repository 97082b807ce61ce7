#!/usr/bin/env bash
# The Debian package CPack makes from the build: its name, control fields
# and files. With --system, when run as root with dpkg, dpkg also installs
# it, runs it and removes it again, in a throw-away root: this machine's
# packages, dpkg database and log are left as they were, whatever a sysop
# or another check installs meanwhile.
# Usage: package_test.sh BUILD_DIR VERSION [--system]
set -euo pipefail
build=$1 version=$2 system=${3:-}
command -v dpkg-deb >/dev/null || { echo "no dpkg-deb: skipped"; exit 77; }
if [ -n "$system" ]; then
  [ "$(id -u)" = 0 ] || { echo "not root: skipped"; exit 77; }
  command -v dpkg >/dev/null || { echo "no dpkg: skipped"; exit 77; }
  # Other checkouts on this machine may run this test at the same time: one
  # at a time, from here to the end of the run (descriptor 9 stays open
  # until the shell exits, after the clean-up).
  exec 9>/tmp/torval-package-test.lock
  flock -w 600 9 || { echo "FAIL: another package test holds the lock" >&2; exit 1; }
fi
tmp=$(mktemp -d)
cleanup() { rm -rf "$tmp"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
  { cat "$tmp/cpack.log"; fail "cpack"; }
arch=$(dpkg --print-architecture)
deb="$tmp/out/torval_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$tmp/out")"

# Each value is taken whole before it is looked at: `dpkg-deb -f … | grep -q`
# under pipefail fails whenever grep stops at the first line while dpkg-deb
# still writes the next (a multi-line Description), and dpkg-deb dies of
# SIGPIPE.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = torval ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
description=$(field Description)
[ -n "$description" ] || fail "no Description"
# apt show and dpkg -s print it as it stands: wrapped lines, none past 80.
[ "$(wc -l <<<"$description")" -gt 2 ] || fail "Description is not wrapped: $description"
awk 'length > 80 { exit 1 }' <<<"$description" || fail "a Description line past 80 columns"
depends=$(field Depends)
for d in libtelnet2 libsqlite3-0 libc6 libstdc++6; do
  grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done

dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/files"
for f in ./usr/games/torval ./usr/share/torval/text.dat ./usr/share/torval/examples/apd.dat \
         ./usr/share/doc/torval/SYSOP.md ./usr/share/man/man6/torval.6.gz; do
  grep -qx -- "$f" "$tmp/files" || fail "$f is not in the package"
done
! grep -q '^./usr/bin/' "$tmp/files" || fail "the package has /usr/bin"

if [ -n "$system" ]; then
  # The root's own dpkg database starts as a copy of this machine's list of
  # installed packages (without any torval), so that the Depends are
  # checked against what is really here; no triggers are copied or run,
  # so no other package's scripts run in it.
  root="$tmp/root" admin="$tmp/root/var/lib/dpkg"
  mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
  awk -v RS= -v ORS='\n\n' '$0 !~ /^Package: torval\n/' /var/lib/dpkg/status >"$admin/status"
  : >"$admin/available"
  dpkg_root() { dpkg --root="$root" --log="$tmp/dpkg-root.log" --no-triggers "$@" >"$tmp/dpkg.log" 2>&1; }
  dpkg_root -i "$deb" || { cat "$tmp/dpkg.log"; fail "dpkg -i"; }
  [ "$(dpkg-query --admindir="$admin" -W -f='${Status}' torval)" = "install ok installed" ] ||
    fail "dpkg does not list torval as installed"
  torval="$root/usr/games/torval"
  grep -q "Torval III" <<<"$("$torval" --version)" || fail "torval --version after dpkg -i"
  "$torval" --init "$tmp/game" >/dev/null || fail "torval --init from the package"
  cmp -s "$root/usr/share/torval/text.dat" "$tmp/game/text.dat" || fail "--init did not use /usr/share/torval"
  # (dpkg may be set to leave manual pages out, as in container images.)
  if command -v man >/dev/null && [ -f "$root/usr/share/man/man6/torval.6.gz" ]; then
    man -M "$root/usr/share/man" -w torval >/dev/null 2>&1 || fail "man torval finds no page"
  fi
  dpkg_root -r torval || { cat "$tmp/dpkg.log"; fail "dpkg -r"; }
  [ ! -e "$torval" ] || fail "/usr/games/torval is left after dpkg -r"
fi
# What Debian asks of every package: the sysops' README (not the
# developers'), the copyright file in the machine-readable form, the
# changelog, and no error from lintian (a warning is shown, not failed).
for f in ./usr/share/doc/torval/README ./usr/share/doc/torval/copyright ./usr/share/doc/torval/changelog.gz; do
  grep -qx -- "$f" "$tmp/files" || fail "$f is not in the package"
done
! grep -qx -- ./usr/share/doc/torval/README.md "$tmp/files" || fail "the developers' README.md is in the package"
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 || true
  grep -v '^running with root' "$tmp/lintian.log" || true
  ! grep -q '^E: ' "$tmp/lintian.log" || fail "lintian reports errors"
else
  echo "no lintian here: the package's lintian check is skipped"
fi
echo "package ok"

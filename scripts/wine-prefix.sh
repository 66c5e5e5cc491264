#!/usr/bin/env bash
# Creates a Wine prefix once: wine-prefix.sh [--test-drives <dir>] <win32|win64> <prefix>
#
# Parallel callers wait on a lock; a prefix whose set-up did not finish is
# made again. Mono, Gecko and the crash dialog stay off, so nothing asks a
# question. With --test-drives, d:, e: and f: become the folders d, e and f
# of <dir> (the unit tests' drives; the test fixture empties them).
#
# wineboot runs once per architecture, Wine version and set-up of this
# script: the prefix it makes is kept as a template in
# ${ZEL_WINE_TEMPLATES:-~/.cache/zelname/wine-prefixes} and every prefix
# after it is a copy of that template (cp -a, a second or two instead of a
# wineboot). ZEL_WINE_TEMPLATES=off makes each prefix with wineboot.
set -euo pipefail

usage() { echo "usage: $0 [--test-drives <dir>] <win32|win64> <prefix>" >&2; exit 2; }

drives=""
if [ "${1:-}" = "--test-drives" ]; then
  [ $# -ge 2 ] || usage
  drives=$2
  shift 2
fi
[ $# -eq 2 ] || usage
arch=$1
prefix=$2
case "$arch" in win32|win64) ;; *) usage ;; esac
case "$prefix" in /*) ;; *) prefix=$PWD/$prefix ;; esac
# shellcheck source=wine-env.sh
. "$(dirname "$0")/wine-env.sh"
zel_wine_can_run "$arch" || { echo "wine-prefix: cannot make a $arch prefix: $(zel_wine_why)" >&2; exit 1; }

mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9

[ -f "$prefix/.zelname-ready" ] && exit 0

export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all
# No Mono or Gecko install dialogs, no menu entries in the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Only a prefix whose set-up broke off is made again; anything else that is
# already there is somebody's and stays untouched.
if [ -e "$prefix" ] && [ ! -f "$prefix/.zelname-creating" ] && [ -n "$(ls -A "$prefix")" ]; then
  echo "wine-prefix: $prefix exists and was not made by this script; leaving it alone" >&2
  exit 1
fi
rm -rf "$prefix"

# make_prefix <folder>: a new prefix made by wineboot, with our settings, its
# session ended (the registry on disk).
make_prefix() {
  local folder=$1 settings
  mkdir -p "$folder"
  WINEPREFIX=$folder zel_wine wineboot -i >/dev/null 2>&1 || { echo "wine-prefix: wineboot failed" >&2; return 1; }
  # Windows XP in both kinds of prefix: the panels' system, and the version
  # the program's tests expect (a 64-bit prefix reports 5.1.2600 as well).
  settings=$folder/drive_c/windows/temp/zelname-prefix.reg
  cat > "$settings" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\\Software\\Wine]
"Version"="winxp"
REG
  WINEPREFIX=$folder zel_wine regedit /s 'C:\windows\temp\zelname-prefix.reg' >/dev/null 2>&1
  rm -f "$settings"
  WINEPREFIX=$folder zel_wineserver -w
}

templates=${ZEL_WINE_TEMPLATES:-${XDG_CACHE_HOME:-$HOME/.cache}/zelname/wine-prefixes}
template=""
if [ "$templates" != off ]; then
  # The template's name holds all it depends on: the architecture, Wine's
  # version and this script.
  wine_version=$("$(zel_wine_loader "$arch")" --version 2>/dev/null | tr -c 'A-Za-z0-9.\n-' _)
  key=$(cat "$0" | sha256sum | cut -c1-12)
  template=$templates/$arch-${wine_version:-wine}-$key
  mkdir -p "$templates"
  exec 8>"$template.lock"
  flock 8
  if [ ! -f "$template/.zelname-template" ]; then
    rm -rf "$template"
    echo "wine-prefix: creating the $arch template prefix $template" >&2
    if make_prefix "$template"; then
      touch "$template/.zelname-template"
    else
      rm -rf "$template"
      template=""
    fi
  fi
  flock -u 8
fi

mkdir -p "$prefix"
touch "$prefix/.zelname-creating"
if [ -n "$template" ] && cp -a "$template/." "$prefix/" && rm -f "$prefix/.zelname-template"; then
  echo "wine-prefix: $arch prefix $prefix copied from $template" >&2
else
  echo "wine-prefix: creating $arch prefix $prefix" >&2
  find "$prefix" -mindepth 1 -maxdepth 1 ! -name .zelname-creating -exec rm -rf {} +
  make_prefix "$prefix" || exit 1
fi

if [ -n "$drives" ]; then
  case "$drives" in /*) ;; *) drives=$PWD/$drives ;; esac
  for d in d e f; do
    mkdir -p "$drives/$d"
    ln -sfn "$drives/$d" "$prefix/dosdevices/$d:"
  done
fi

# Let the session end so the registry is on disk before anyone uses it.
zel_wineserver -w
echo "$arch" > "$prefix/.zelname-arch"
rm -f "$prefix/.zelname-creating"
touch "$prefix/.zelname-ready"

#!/usr/bin/env bash
# The Wine loader of this machine for programs and build files
# (scripts/wine-env.sh has the rules):
#
#   wine.sh --arch            win32 or win64: the Wine tests' architecture here
#   wine.sh --why             why the 32-bit path is not taken (empty if it is)
#   wine.sh --build           i686 or x86_64: the Windows build tested here
#   wine.sh --arch-of <exe>   win32 or win64, from the program's PE header
#   wine.sh --require <arch> <command> [args]
#                             runs the command where prefixes of <arch> run;
#                             elsewhere prints why and exits 77 (skipped)
#   wine.sh <program> [args]  runs the program in $WINEPREFIX with its loader
set -euo pipefail
# shellcheck source=wine-env.sh
. "$(dirname "$0")/wine-env.sh"
case "${1:-}" in
  --arch) zel_wine_arch ;;
  --why) zel_wine_why ;;
  --build) zel_wine_build ;;
  --arch-of) zel_pe_arch "$2" ;;
  --require)
    if ! zel_wine_can_run "$2"; then
      echo "skipped: $(zel_wine_why)"
      exit 77
    fi
    shift 2
    exec "$@"
    ;;
  *) zel_wine "$@" ;;
esac

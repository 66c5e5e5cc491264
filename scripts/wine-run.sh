#!/usr/bin/env bash
# Runs a Windows program under Wine.
#
#   wine-run.sh --test <win32|win64> <prefix> <program> [args...]
#       The unit-test prefix (CTest's cross-compiling emulator). The prefix is
#       made on first use with d:, e: and f: on <prefix>/../wine-drives; test
#       programs run one at a time because they share those drives.
#       ZELNAME_TEST_PREFIX=1 tells the test fixture that it may empty them.
#
#   wine-run.sh --world [--restart] <prefix> <program> [args...]
#       A scenario prefix made by world-to-prefix.sh. Wine gives a new session
#       the host's computer name, so the world's name is put back first; a
#       name the program set takes effect in the next session, as after a
#       restart. --restart ends the prefix's session first (a machine restart).
#
# Both set ZELNAME_NO_RESTART=1 (unless it is set already): the program then
# does not end the Wine session with a restart but writes "restart
# suppressed" to stderr and ends. A test whose point is the real restart sets
# ZELNAME_NO_RESTART=0; Wine then ends the prefix's session.
set -euo pipefail

usage() {
  echo "usage: $0 --test <win32|win64> <prefix> <program> [args...]" >&2
  echo "       $0 --world [--restart] <prefix> <program> [args...]" >&2
  exit 2
}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine-env.sh
. "$here/wine-env.sh"
mode=${1:-}
[ $# -ge 1 ] && shift || true

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export ZELNAME_NO_RESTART=${ZELNAME_NO_RESTART:-1}

reg_value() {  # reg_value <key> <name>: a REG_SZ value of the running session
  zel_wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    awk -v n="$2" 'tolower($1) == tolower(n) && $2 ~ /^REG_/ { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }'
}

prefix_runs() {  # prefix_runs <pattern>: a process of $WINEPREFIX matches
  local pid
  for pid in $(pgrep -f "$1" 2>/dev/null); do
    { tr '\0' '\n' < "/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}

wait_session_startup() {  # until no wineboot of this prefix runs (at most 60 s)
  local i
  for i in $(seq 1 600); do
    prefix_runs wineboot || return 0
    sleep 0.1
  done
}

# The session must not end between the program and the read of the name it
# set: a new session would write the host's name over it. A program that
# waits for a line on a pipe keeps the session until release_session.
hold_session() {
  local fifo i
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/zel-wine-hold.XXXXXX")
  mkfifo "$fifo"
  zel_wine cmd /c "set /p zel_hold=" <"$fifo" >/dev/null 2>&1 &
  holder=$!
  exec {holder_fd}>"$fifo"
  rm -f "$fifo"
  for i in $(seq 1 600); do
    prefix_runs 'set /p zel_hold' && return 0
    kill -0 "$holder" 2>/dev/null || return 0
    sleep 0.1
  done
}

release_session() {
  [ -n "${holder_fd:-}" ] || return 0
  # A line ends the holder: the pipe itself may stay open in programs that
  # the session started meanwhile.
  printf '\r\n' >&"$holder_fd" 2>/dev/null || true
  exec {holder_fd}>&-
  local i
  for i in $(seq 1 200); do
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.1
  done
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
}

case "$mode" in
  --test)
    [ $# -ge 3 ] || usage
    arch=$1 prefix=$2
    shift 2
    case "$prefix" in /*) ;; *) prefix=$PWD/$prefix ;; esac
    # A test of a build this machine cannot run is skipped (CTest's
    # SKIP_RETURN_CODE), never failed and never passed.
    if ! zel_wine_can_run "$arch"; then
      echo "skipped: $(zel_wine_why)"
      exit 77
    fi
    "$here/wine-prefix.sh" --test-drives "$(dirname "$prefix")/wine-drives" "$arch" "$prefix"
    export WINEPREFIX=$prefix WINEARCH=$arch ZELNAME_TEST_PREFIX=1
    # flock -o: the lock must not be inherited by the wineserver, which
    # outlives the program by a few seconds.
    loader=$(zel_wine_loader "$arch")
    WINELOADER=$loader exec flock -o "$prefix.run.lock" "$loader" "$@"
    ;;

  --world)
    restart=0
    if [ "${1:-}" = "--restart" ]; then restart=1; shift; fi
    [ $# -ge 2 ] || usage
    prefix=$1
    shift
    case "$prefix" in /*) ;; *) prefix=$PWD/$prefix ;; esac
    state=$prefix/zelname
    [ -f "$prefix/.zelname-ready" ] && [ -d "$state" ] ||
      { echo "wine-run: $prefix is not a world prefix (run world-to-prefix.sh)" >&2; exit 2; }
    if [ -z "${ZEL_WINE_RUN_LOCKED:-}" ]; then
      ZEL_WINE_RUN_LOCKED=1 exec flock -o "$prefix.run.lock" "$0" --world \
        $([ "$restart" = 1 ] && echo --restart) "$prefix" "$@"
    fi
    unset ZEL_WINE_RUN_LOCKED
    export WINEPREFIX=$prefix  # its architecture is fixed since its creation
    zel_wine_can_run "$(zel_prefix_arch "$prefix")" ||
      { echo "wine-run: cannot run the $(zel_prefix_arch "$prefix") prefix $prefix: $(zel_wine_why)" >&2; exit 2; }
    [ "$restart" = 1 ] && zel_wineserver -k 2>/dev/null && zel_wineserver -w || true

    names='HKLM\System\CurrentControlSet\Control\ComputerName'
    name=$(cat "$state/computername" 2>/dev/null || true)
    # Wine's session start-up (wineboot) writes the host's name into both
    # keys, in the background of the session's first program. Where this
    # machine lets us, the program runs in a namespace whose host name is
    # the world's, so the start-up itself writes the right name.
    # ZEL_WINE_NO_UTS=1 takes the other way, as on a machine without them.
    if [ -n "$name" ] && [ -z "${ZEL_WINE_RUN_UTS:-}" ] && [ "${ZEL_WINE_NO_UTS:-0}" != 1 ] &&
       unshare -u true 2>/dev/null; then
      ZEL_WINE_RUN_UTS=1 ZEL_WINE_RUN_LOCKED=1 exec unshare -u bash -c 'hostname "$1" && shift && exec "$@"' \
        bash "$name" "$0" --world "$prefix" "$@"
    fi
    unset ZEL_WINE_RUN_UTS
    if [ -n "$name" ]; then
      hold_session
      # Elsewhere the name is put back once the start-up has finished.
      wait_session_startup
      active=$(reg_value "$names\\ActiveComputerName" ComputerName)
      if [ "$active" != "$name" ]; then
        zel_wine reg add "$names\\ActiveComputerName" /v ComputerName /d "$name" /f >/dev/null 2>&1
        zel_wine reg add "$names\\ComputerName" /v ComputerName /d "$name" /f >/dev/null 2>&1
      fi
    fi

    program=$1
    shift
    # A host path stays valid after the change of folder.
    [ -e "$program" ] && program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
    cwd=$(cat "$state/cwd" 2>/dev/null || true)
    [ -n "$cwd" ] && cd "$cwd"

    rc=0
    # The holder's pipe stays out of the program and what it starts.
    if [ -n "${holder_fd:-}" ]; then
      zel_wine "$program" "$@" {holder_fd}>&- || rc=$?
    else
      zel_wine "$program" "$@" || rc=$?
    fi

    if [ -n "$name" ]; then
      pending=$(reg_value "$names\\ComputerName" ComputerName)
      [ -n "$pending" ] && [ "$pending" != "$name" ] && printf '%s\n' "$pending" > "$state/computername"
      release_session
    fi
    exit $rc
    ;;

  *) usage ;;
esac

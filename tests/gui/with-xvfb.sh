#!/usr/bin/env bash
# with-xvfb.sh <framebuffer dir> <command> [args...]
# Runs the command on a fresh X server of its own: Xvfb picks a free display
# number (-displayfd), the screen is 1024 x 768 in 24 bits, and its
# framebuffer is the XWD file <framebuffer dir>/Xvfb_screen0 (for
# screenshots). The server ends with the command; the command's exit code is
# returned.
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: $0 <framebuffer dir> <command> [args...]" >&2; exit 2; }
fbdir=$1
shift
mkdir -p "$fbdir"
fifo=$(mktemp -u "${TMPDIR:-/tmp}/zel-xvfb.XXXXXX")
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -fbdir "$fbdir" -nolisten tcp -noreset \
  3>"$fifo" >"$fbdir/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -f "$fifo"
}
trap cleanup EXIT
number=""
read -r -t 30 number <"$fifo" || true
if [ -z "$number" ]; then
  echo "with-xvfb: Xvfb did not start:" >&2
  cat "$fbdir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$number
export ZEL_FRAMEBUFFER=$fbdir/Xvfb_screen0
"$@"

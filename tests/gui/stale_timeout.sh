#!/usr/bin/env bash
# stale_timeout.sh <xp|nt4>: nobody answers the stale-setup question. Its
# countdown runs for 60 real seconds (the program's clock is not sped up here),
# the bar fills, and at the end the staging folder is deleted and the
# program ends as with no job. Started with "DEBUG ", the installer window
# is not topmost.
. "$(dirname "$0")/lib.sh"
version=${1:-nt4}
world=$work/world-$version
panel_world "$world" "$version"
chmod a-w "$world/drives/d/VELMORA/oem/hmi/hmi.ver"  # read-only files go too
cp "$ZEL_ZELNAME" "$world/drives/c/RunOEM/Seq/zelname.exe"
world_to_prefix "$world" "$version"

run_world "$work/zelname-$version.out" 'c:\RunOEM\Seq\zelname.exe' DEBUG boot &
program=$!

if ! uia wait form:QuestionDlgInstall 120 >/dev/null; then
  fail "the stale-setup question did not come"
  finish
fi
check_has "installer window in debug mode" "$(uia info form:ErmZelDir | tr -d '\r')" "topmost=0"
q=$(texts_of form:QuestionDlgInstall)
check_has Label3 "$(text_in "$q" Label3)" "The installation will be stopped in "

# A quarter of the way or more: the bar has grown with the countdown. The
# program's clock is held while the test reads the form; a tick that was
# under way may still land, so the bar is read between two readings of the
# text and must lie between what those two say (a tick sets the text first,
# then the bar).
seconds_left() {  # the countdown's seconds, 0 once the question has gone
  local text
  text=$(uia text form:QuestionDlgInstall Label3 2>/dev/null | tr -d '\r')
  text=${text#*stopped in }
  text=${text%% seconds*}
  case "$text" in '' | *[!0-9]*) echo 0 ;; *) echo "$text" ;; esac
}
if uia atmost form:QuestionDlgInstall Label3 45 120 >/dev/null; then
  ok "the countdown reached 45 seconds or less"
  hold_clock  # the countdown waits while the test reads the form
  before=$(seconds_left)
  controls=$(uia list form:QuestionDlgInstall | tr -d '\r')
  after=$(seconds_left)
  bar=$(printf '%s\n' "$controls" | awk -F'\t' '$1 == "Label4" { print $6 }')
  frame=$(printf '%s\n' "$controls" | awk -F'\t' '$1 == "Label2" { print $6 }')
  barw=$(printf '%s' "$bar" | cut -d, -f3)
  fullw=$(( $(printf '%s' "$frame" | cut -d, -f3) - 6 ))
  low=$(( fullw * (60 - before - 1) / 60 - 1 ))
  high=$(( fullw * (60 - after) / 60 + 1 ))
  if [ -z "$bar" ] || [ "$before" = 0 ]; then
    fail "the question went before its countdown bar was read ($before seconds left)"
  elif [ "$barw" -ge "$low" ] && [ "$barw" -le "$high" ] && [ "$barw" -gt 0 ]; then
    ok "countdown bar $barw of $fullw pixels between $before and $after seconds left"
  else
    fail "countdown bar is $barw of $fullw pixels between $before and $after seconds left ($low to $high)"
  fi
  shot "QuestionDlgInstall-countdown-$version" form:QuestionDlgInstall
  release_clock
else
  fail "the countdown did not reach 45 seconds"
fi

uia gone form:QuestionDlgInstall 120 >/dev/null || fail "the question did not close after 60 seconds"
wait_pid "$program" 120
check "exit code" "$?" 0
log=$(tr -d '\r' <"$world/drives/c/temp/zelname.log")
check_has log "$log" "Init() <<<<< (no install job found)"
check_has log "$log" "ZELNAME END (Timer3_Timer())"
case "$log" in *"Start installation of VELMORA"*) fail "the installation ran" ;; *) ok "no installation" ;; esac
[ -e "$world/drives/d/VELMORA" ] && fail "the staging folder is still there" || ok "staging folder deleted"
[ -f "$world/drives/f/oem/hmi/hmi.ver" ] && fail "the project was installed" || ok "nothing installed"
finish

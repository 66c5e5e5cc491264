#!/usr/bin/env bash
# stale_timeout.sh <xp|nt4>: nobody answers the stale-setup question. Its
# countdown runs for 60 real seconds (the program's clock has no speed-up),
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

if ! uia wait form:QuestionDlgInstall 60 >/dev/null; then
  fail "the stale-setup question did not come"
  finish
fi
check_has "installer window in debug mode" "$(uia info form:ErmZelDir | tr -d '\r')" "topmost=0"
q=$(texts_of form:QuestionDlgInstall)
check_has Label3 "$(text_in "$q" Label3)" "The installation will be stopped in "

# Half way: the bar has grown, the text counts down.
if uia until form:QuestionDlgInstall Label3 "stopped in 30 seconds" 45 >/dev/null; then
  ok "the countdown reached 30 seconds"
  controls=$(uia list form:QuestionDlgInstall | tr -d '\r')
  bar=$(printf '%s\n' "$controls" | awk -F'\t' '$1 == "Label4" { print $6 }')
  frame=$(printf '%s\n' "$controls" | awk -F'\t' '$1 == "Label2" { print $6 }')
  barw=$(printf '%s' "$bar" | cut -d, -f3)
  fullw=$(( $(printf '%s' "$frame" | cut -d, -f3) - 6 ))
  # 30 of 60 seconds gone: half the full width, a tick less at the most; the
  # bar is read a moment after the text, and on a busy machine it may have
  # grown by a few ticks since.
  if [ "$barw" -ge $((fullw * 29 / 60)) ] && [ "$barw" -le $((fullw * 35 / 60 + 1)) ]; then
    ok "countdown bar $barw of $fullw pixels"
  else
    fail "countdown bar is $barw of $fullw pixels at 30 seconds"
  fi
  shot "QuestionDlgInstall-countdown-$version" form:QuestionDlgInstall
else
  fail "the countdown did not reach 30 seconds"
fi

uia gone form:QuestionDlgInstall 45 >/dev/null || fail "the question did not close after 60 seconds"
wait_pid "$program" 30
check "exit code" "$?" 0
log=$(tr -d '\r' <"$world/drives/c/temp/zelname.log")
check_has log "$log" "Init() <<<<< (no install job found)"
check_has log "$log" "ZELNAME END (Timer3_Timer())"
case "$log" in *"Start installation of VELMORA"*) fail "the installation ran" ;; *) ok "no installation" ;; esac
[ -e "$world/drives/d/VELMORA" ] && fail "the staging folder is still there" || ok "staging folder deleted"
[ -f "$world/drives/f/oem/hmi/hmi.ver" ] && fail "the project was installed" || ok "nothing installed"
finish

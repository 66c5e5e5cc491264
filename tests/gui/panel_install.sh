#!/usr/bin/env bash
# panel_install.sh <xp|nt4> [error]: a panel boots with a staged project
# whose job file is three days old. The installer window shows the job, the
# stale-setup question asks; a mouse click on "Start installation" lets the
# installation run; the project lands in f:\oem and the staging folder goes.
# With "error" one file cannot be installed (a folder of its name is in the
# way): the red error box shows it and the program ends 7 seconds later.
# The program's clock is held from the question on, so neither its
# countdown nor the error box's seconds run out while the test reads them.
. "$(dirname "$0")/lib.sh"
version=${1:-xp}
mode=${2:-}
world=$work/world-$version
panel_world "$world" "$version"
[ "$mode" = error ] && mkdir -p "$world/drives/f/oem/hlp/help.txt"
cp "$ZEL_ZELNAME" "$world/drives/c/RunOEM/Seq/zelname.exe"
world_to_prefix "$world" "$version"

run_world "$work/zelname-$version.out" 'c:\RunOEM\Seq\zelname.exe' &
program=$!

if ! uia wait form:QuestionDlgInstall 120 >/dev/null; then
  fail "the stale-setup question did not come"
  finish
fi
# The question's countdown and the installer's end timer wait while the
# test reads the windows (the program's clock is held).
hold_clock

say "--- the installer window"
t=$(texts_of form:ErmZelDir)
check Label1 "$(text_in "$t" Label1)" "Installation of VELMORA project"
check lblVersion "$(text_in "$t" lblVersion)" "Project-Version: 2.3.1"
check Label6 "$(text_in "$t" Label6)" "PANEL7"
check Label5 "$(text_in "$t" Label5)" "Lathe line 4"
visible=$(uia list form:ErmZelDir | tr -d '\r' | awk -F'\t' '{ print $1 "=" $4 }' | tr '\n' ' ')
check_has "visible controls" "$visible" "ImgProj=1"
check_has "visible controls" "$visible" "ImgRT=0"
check_has "visible controls" "$visible" "lblError=0"
info=$(uia info form:ErmZelDir | tr -d '\r')
check_has "installer window" "$info" "caption=VELMORA"
check_has "installer window" "$info" "topmost=1"
check_has "installer window" "$info" "zoomed=1"
installer=$(uia wait form:ErmZelDir 120 | tr -d '\r')

say "--- the question inside it"
q=$(texts_of form:QuestionDlgInstall)
check_has Label1 "$(text_in "$q" Label1)" "This VELMORA Setup is older than 24 hours."
check_has Label5 "$(text_in "$q" Label5)" "Setup was transfered on "
check_has Label3 "$(text_in "$q" Label3)" "The installation will be stopped in "
check cmdStart "$(text_in "$q" cmdStart)" "&Start installation"
check cmdDelete "$(text_in "$q" cmdDelete)" "&Stop installation"
qinfo=$(uia info form:QuestionDlgInstall | tr -d '\r')
check "parent of the question" "$(printf '%s\n' "$qinfo" | sed -n 's/^parent=//p')" "$installer"
shot "ErmZelDir-question-$version"
shot "QuestionDlgInstall-$version" form:QuestionDlgInstall

say "--- Start installation, clicked with the mouse"
uia click form:QuestionDlgInstall "Start installation" --mouse || fail "click on Start installation"
if [ "$mode" = error ]; then
  if uia until form:ErmZelDir lblError "help.txt" 120 >/dev/null; then
    check_has lblError "$(uia text form:ErmZelDir lblError | tr -d '\r')" \
      "Errors occured during installation (check c:\temp\zelname.log):"
    shot "ErmZelDir-error-$version"
  else
    fail "the error box did not show the failed file"
  fi
  release_clock  # the error box's seven seconds run from here
else
  # The clean-up shows "Deleting files" for a moment only: the screenshot is
  # taken when the window is caught in it; what the clean-up did is checked
  # below, once the program has ended.
  (uia until form:ErmZelDir lblInfo1 "Deleting files" 120 >/dev/null &&
    shot "ErmZelDir-deleting-$version") >"$work/deleting-shot.out" 2>&1 &
  deleting_shot=$!
  release_clock
fi
wait_pid "$program" 120
check "exit code" "$?" 0
if [ -n "${deleting_shot:-}" ]; then
  kill "$deleting_shot" 2>/dev/null
  wait "$deleting_shot" 2>/dev/null
  grep -q '^ok:   screenshot' "$work/deleting-shot.out" &&
    ok "screenshot of the clean-up" || say "note: the clean-up went before its screenshot"
fi

log=$(tr -d '\r' <"$world/drives/c/temp/zelname.log")
check_has log "$log" "Start installation of VELMORA projekt (OnlyAddOnJobs=0)"
if [ "$mode" = error ]; then
  check_has log "$log" "Init() <<<<< (lblError.Visible=true)"
else
  check_has log "$log" "Init() <<<<< (lblError.Visible=false)"
fi
check_has log "$log" "ZELNAME END (Timer2_Timer())"
[ "$mode" = error ] || check_has log "$log" "DeleteFiles() <<<<<"
[ -f "$world/drives/f/oem/hmi/hmi.ver" ] && ok "hmi.ver installed" || fail "hmi.ver was not installed"
[ -e "$world/drives/d/VELMORA" ] && fail "the staging folder is still there" || ok "staging folder removed"
finish

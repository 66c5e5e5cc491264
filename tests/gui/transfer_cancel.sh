#!/usr/bin/env bash
# transfer_cancel.sh: a project transfer without a host window shows CopyDlg
# on top of all windows. During the copy run cmdCancel asks with
# QuestionDlgSmall: "No" (access key) lets the run go on, "Yes" (mouse)
# stops it after the current file, and no job file is written.
. "$(dirname "$0")/lib.sh"
world=$work/world
eng_world "$world" 3000
project=$world/drives/c/Projects/Lathe4
rm -f "$project/hmi.mdi"  # no screen list: the dialog closes after the run
printf '[GLOBAL]\r\nText981=Wirklich abbrechen?\r\nText594=Ja\r\nText595=Nein\r\nText987=Projekt-Transfer\r\n' \
  >"$project/lang.txt"
world_to_prefix "$world" xp

run_world "$work/zelname.out" 'c:\Projects\Lathe4\zelname.exe' \
  "TransferProject|0|\\\\PANEL1|c:\\Projects\\Lathe4\\lang.txt|" &
program=$!

uia wait form:CopyDlg 120 >/dev/null || { fail "CopyDlg did not show"; finish; }
check_has "CopyDlg" "$(uia info form:CopyDlg | tr -d '\r')" "topmost=1"
position() { uia text form:CopyDlg ProgressBar1 | tr -d '\r' | cut -d' ' -f1; }
started=0
since=$SECONDS
while [ $((SECONDS - since)) -lt 120 ]; do
  p=$(position)
  [ -n "$p" ] && [ "$p" -gt 0 ] && { started=1; break; }
  sleep 0.1
done
if [ "$started" = 1 ]; then
  ok "the copy run goes ($p files)"
else
  fail "the copy run did not start"
fi
shot CopyDlg-running form:CopyDlg

ask() {  # clicks cmdCancel and waits for the question
  uia click form:CopyDlg cmdCancel --mouse || fail "click on cmdCancel"
  uia wait form:QuestionDlgSmall 120 >/dev/null || fail "QuestionDlgSmall did not show"
}

ask
q=$(texts_of form:QuestionDlgSmall)
check Label1 "$(text_in "$q" Label1)" "Wirklich abbrechen?"
check Command1 "$(text_in "$q" Command1)" "&Ja"
check Command2 "$(text_in "$q" Command2)" "&Nein"
qinfo=$(uia info form:QuestionDlgSmall | tr -d '\r')
check_has "QuestionDlgSmall" "$qinfo" "caption=Projekt-Transfer"
check_has "CopyDlg under the modal question" "$(uia info form:CopyDlg | tr -d '\r')" "enabled=0"
shot QuestionDlgSmall form:QuestionDlgSmall
shot CopyDlg-question form:CopyDlg
before=$(position)
uia key form:QuestionDlgSmall alt+n || fail "Alt+N"
uia gone form:QuestionDlgSmall 120 >/dev/null && ok "Alt+N answered No" || fail "Alt+N did not answer"
check_has "CopyDlg after the question" "$(uia info form:CopyDlg | tr -d '\r')" "enabled=1"
# The run goes on.
went_on=0
since=$SECONDS
while [ $((SECONDS - since)) -lt 120 ]; do
  now=$(position)
  [ -n "$now" ] && [ "$now" -gt "$before" ] && { went_on=1; break; }
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
[ "$went_on" = 1 ] && ok "the run went on after No ($before -> $now)" || fail "the run did not go on after No"

# At once, while the run still goes.
ask
uia click form:QuestionDlgSmall "Ja" --mouse || fail "click on Ja"
wait_pid "$program" 120
check "exit code" "$?" 0

staged=$(find "$world/panel/d/VELMORA/oem/hmi/usermask" -name 'mask*.tq6m' 2>/dev/null | wc -l)
if [ "$staged" -lt 3000 ]; then
  ok "the run stopped after $staged of 3000 screens"
else
  fail "all 3000 screens were staged"
fi
[ -e "$world/panel/d/VELMORA/hmi_inst.ini" ] && fail "a job file was written" || ok "no job file"
finish

#!/usr/bin/env bash
# formdemo.sh: the view from outside, as a user and the automation see it:
# a form with every kind of control (formdemo.exe), clicked with the mouse,
# driven by access keys, Enter and Escape, with a modal form, a message box,
# its runtime timer, the end of the program from a click handler, and the
# same form embedded into another program's window.
. "$(dirname "$0")/lib.sh"
panel_world "$work/world" xp
world_to_prefix "$work/world" xp

say "--- a form on its own"
zel_wine "$ZEL_FORMDEMO" show >"$work/show.out" 2>&1 &
program=$!
uia wait form:DemoForm 120 >/dev/null || { fail "DemoForm did not show"; finish; }
t=$(texts_of form:DemoForm)
check lblTitle "$(text_in "$t" lblTitle)" "Forms demo"
check txtInfo "$(text_in "$t" txtInfo)" 'line 1\r\nline 2\r\nline 3'
check lstItems "$(text_in "$t" lstItems)" 'alpha\nbeta'
check ProgressBar1 "$(text_in "$t" ProgressBar1)" "0 0 10"
check cmdAdd "$(text_in "$t" cmdAdd)" "&Add"
# Places in pixels inside the form: twips / 15; the bar inside its frame.
places=$(uia list form:DemoForm | tr -d '\r' | awk -F'\t' '{ print $1 "=" $6 }')
check "place of lblBoxed" "$(text_in "$places" lblBoxed)" "16,40,160,25"
check "place of ProgressBar1" "$(text_in "$places" ProgressBar1)" "24,148,240,20"
info=$(uia info form:DemoForm | tr -d '\r')
check_has "DemoForm" "$info" "caption=Forms demo"
# The timer may have ticked for a while already: two more ticks from here.
ticks=$(uia text form:DemoForm lblTicks | tr -d '\r' | sed -n 's/^ticks //p')
uia atleast form:DemoForm lblTicks $((${ticks:-0} + 2)) 120 >/dev/null &&
  ok "the runtime's timer ticks" || fail "the timer did not tick (ticks ${ticks:-?})"

uia click form:DemoForm cmdAdd --mouse || fail "mouse click on Add"
uia until form:DemoForm lblCount "1 of 10" 120 >/dev/null && ok "mouse click reached the form" ||
  fail "the mouse click did not arrive"
uia click form:DemoForm "Add" || fail "click on Add"
uia until form:DemoForm lblCount "2 of 10" 120 >/dev/null || fail "the second click did not arrive"
uia key form:DemoForm alt+a || fail "Alt+A"
uia until form:DemoForm lblCount "3 of 10" 120 >/dev/null && ok "access key Alt+A" || fail "Alt+A did not click Add"
t=$(texts_of form:DemoForm)
check lstItems "$(text_in "$t" lstItems)" 'alpha\nbeta\nitem 1\nitem 2\nitem 3'
check ProgressBar1 "$(text_in "$t" ProgressBar1)" "3 0 10"
shot DemoForm form:DemoForm

say "--- a modal form"
uia click form:DemoForm cmdModal
uia wait form:QuestionDemo 120 >/dev/null || fail "the modal form did not show"
check_has "DemoForm while the modal form shows" "$(uia info form:DemoForm | tr -d '\r')" "enabled=0"
shot QuestionDemo form:QuestionDemo
uia key form:QuestionDemo escape
uia until form:DemoForm lblAnswer "answer: no" 120 >/dev/null && ok "Escape answered no" || fail "Escape"
check_has "DemoForm after it" "$(uia info form:DemoForm | tr -d '\r')" "enabled=1"
uia click form:DemoForm cmdModal
uia wait form:QuestionDemo 120 >/dev/null
uia key form:QuestionDemo enter
uia until form:DemoForm lblAnswer "answer: yes" 120 >/dev/null && ok "Enter answered yes" || fail "Enter"

say "--- a message box"
uia click form:DemoForm cmdBox
box="class:#32770|caption:Demo message"
uia wait "$box" 120 >/dev/null || fail "the message box did not show"
check_has "message box" "$(uia list "$box" | tr -d '\r')" "Proceed with the demo?"
shot MessageBox "$box"
uia click "$box" "No" || fail "click on No"
uia until form:DemoForm lblAnswer "box: 7" 120 >/dev/null && ok "the box answered No (7)" || fail "box answer"

say "--- the end of the program from a click"
uia click form:DemoForm cmdEnd
wait_pid "$program" 120
check "exit code" "$?" 3
check_has "output" "$(tr -d '\r' <"$work/show.out")" "program end"

say "--- the form inside another program's window"
uia host "Demo host" 600 >"$work/host.out" &
host=$!
wait_for 120 test -s "$work/host.out" || fail "the host window did not show"
handle=$(tr -d '\r\n' <"$work/host.out")
zel_wine "$ZEL_FORMDEMO" embed "$handle" >"$work/embed.out" 2>&1 &
program=$!
uia wait form:DemoForm 120 >/dev/null || fail "the embedded form did not show"
check_embedded form:DemoForm "$handle"
uia click form:DemoForm "Add"
uia until form:DemoForm lblCount "1 of 10" 120 >/dev/null && ok "click inside the host" || fail "click inside the host"
shot DemoForm-embedded class:ZelNameTestTool
uia click form:DemoForm cmdEnd
wait_pid "$program" 120
check "exit code" "$?" 3
wait_pid "$host" 120
check "the host ended when the form had gone" "$?" 0
finish

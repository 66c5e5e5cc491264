#!/usr/bin/env bash
# transfer_embedded.sh: the engineering tool (a host window of uiauto) starts
# a project transfer with its window handle: CopyDlg shows inside the host,
# the host takes the dialog's size and caption, the transfer stages the
# project on the panel, lists the screen the panel cannot show and waits for
# CmdEnd.
. "$(dirname "$0")/lib.sh"
world=$work/world
eng_world "$world" 40
project=$world/drives/c/Projects/Lathe4
printf '[GLOBAL]\r\nText456=Abbrechen\r\nText1063=Beenden\r\nText987=Projekt-Transfer\r\n' \
  >"$project/lang.txt"
world_to_prefix "$world" xp

uia host "Engineering tool" 600 >"$work/host.out" &
host=$!
wait_for 120 test -s "$work/host.out" || fail "the host window did not show"
handle=$(tr -d '\r\n' <"$work/host.out")
[ -n "$handle" ] || { fail "the host window did not come"; finish; }

run_world "$work/zelname.out" 'c:\Projects\Lathe4\zelname.exe' \
  "TransferProject|$handle|\\\\PANEL1|c:\\Projects\\Lathe4\\lang.txt|1" &
program=$!

uia wait form:CopyDlg 120 >/dev/null || { fail "CopyDlg did not show"; finish; }
check_embedded form:CopyDlg "$handle"
check "caption of the host" "$(uia info "handle:$handle" | tr -d '\r' | sed -n 's/^caption=//p')" \
  "Projekt-Transfer"

# The transfer ends with the list of screens the panel cannot show.
if uia until form:CopyDlg List1 'Softkey12 "Palette" is not supported in Ferrovan' 120 >/dev/null; then
  t=$(texts_of form:CopyDlg)
  check lblFrom "$(text_in "$t" lblFrom)" "Project path:"
  check_has txtLabel12 "$(text_in "$t" txtLabel12)" 'Lathe4'
  check lblTo "$(text_in "$t" lblTo)" "Target hardware:"
  check txtLabel22 "$(text_in "$t" txtLabel22)" "PANEL1"
  check lblVersion "$(text_in "$t" lblVersion)" "Project version: 2.1.0"
  check CmdEnd "$(text_in "$t" CmdEnd)" "Beenden"
  bar=$(text_in "$t" ProgressBar1)
  [ "$(echo "$bar" | cut -d' ' -f1)" = "$(echo "$bar" | cut -d' ' -f3)" ] &&
    ok "progress bar full ($bar)" || fail "progress bar at $bar"
  v=$(uia list form:CopyDlg | tr -d '\r' | awk -F'\t' '{ print $1 "=" $4 }' | tr '\n' ' ')
  check_has "visible controls" "$v" "CmdEnd=1"
  check_has "visible controls" "$v" "PicProject=1"
  check_has "visible controls" "$v" "PicRT=0"
  shot CopyDlg-embedded class:ZelNameTestTool
else
  fail "the transfer did not list the screen"
fi

# A mouse click on the buttons' common place lands on CmdEnd: it lies on top.
uia click form:CopyDlg CmdEnd --mouse || fail "click on CmdEnd"
wait_pid "$program" 120
check "exit code" "$?" 0
check_has log "$(tr -d '\r' <"$world/drives/c/temp/zelname.log")" "ZELNAME START (CmdLine:'TransferProject|"
wait_pid "$host" 120
check "the host ended when the dialog had gone" "$?" 0

job=$world/panel/d/VELMORA/hmi_inst.ini
check_has "staged job file" "$(tr -d '\r' <"$job" 2>/dev/null)" "Typ=PROJECT"
check_has "staged job file" "$(tr -d '\r' <"$job" 2>/dev/null)" "KeepOEMFiles=1"
[ -f "$world/panel/d/VELMORA/oem/hmi/usermask/mask40.tq6m" ] && ok "screens staged" ||
  fail "the screens were not staged"
[ -f "$world/panel/c/RunOEM/Seq/zelname.exe" ] && ok "boot entry on the panel" ||
  fail "no zelname.exe in the panel's boot sequence"
finish

#!/usr/bin/env bash
# update_question.sh: a project update whose prefs.ini has no KeepOEMFiles
# asks with QuestionDlg, embedded into the engineering tool's window. Each of
# its three buttons is answered once: yes writes 1, no writes 0, cancel ends
# the program and leaves prefs.ini as it was.
. "$(dirname "$0")/lib.sh"
world=$work/world
eng_world "$world" 1
project=$world/drives/c/Projects/Lathe4
# The engineering tool starts the update from the runtime delivery; the
# update refuses a delivery without these.
runtime=$world/drives/c/Runtime
mkdir -p "$runtime/oem/hmi"
cp "$ZEL_ZELNAME" "$runtime/zelname.exe"
printf '[GLOBAL]\r\nVersion=06.04.01\r\n' >"$runtime/oem/hmi/hmi.ver"
printf '' >"$runtime/oem/hmi/hmi.mdi"
printf '[GLOBAL]\r\nSprachkennungen=gr\r\n' >"$runtime/oem/hmi/prefs.ini"
prefs=$project/prefs.ini
full=$project/lang-full.txt
printf '[GLOBAL]\r\nText1041=Keep your own entries in zel.ini, regie.ini and melvox.ini?\r\nText1042=Switch the setting on now?\r\nText594=Ja\r\nText595=Nein\r\nText456=Abbrechen\r\n' >"$full"
printf '[GLOBAL]\r\nText1=nothing the dialog needs\r\n' >"$project/lang-empty.txt"
world_to_prefix "$world" xp

# answer <language file> <button> <click options...>: one update run; leaves
# the dialog's texts in $q and its caption in $caption.
answer() {
  local lang=$1 button=$2 host handle program
  shift 2
  printf '[GLOBAL]\r\nSprachkennungen=gr\r\n' >"$prefs"
  # The last run's handle must not be taken for this one's.
  rm -f "$work/host.out"
  uia host "Engineering tool" 600 >"$work/host.out" &
  host=$!
  wait_for 120 test -s "$work/host.out" || fail "the host window did not show"
  handle=$(tr -d '\r\n' <"$work/host.out")
  run_world "$work/zelname-$button.out" 'c:\Runtime\zelname.exe' \
    "UpdateProject|$handle|c:\\Projects\\Lathe4|c:\\Projects\\Lathe4\\$lang|" &
  program=$!
  q="" caption=""
  if uia wait form:QuestionDlg 120 >/dev/null; then
    check_embedded form:QuestionDlg "$handle"
    q=$(texts_of form:QuestionDlg)
    caption=$(uia info form:QuestionDlg | tr -d '\r' | sed -n 's/^caption=//p')
    [ "$button" = Command1 ] && shot QuestionDlg-embedded class:ZelNameTestTool
    uia click form:QuestionDlg "$button" "$@" || fail "click on $button"
  else
    fail "QuestionDlg did not show"
  fi
  wait_pid "$program" 120
  check "exit code" "$?" 0
  kill "$host" 2>/dev/null
  wait "$host" 2>/dev/null
}

say "--- yes, with a complete text file, by mouse"
cp "$ZEL_ZELNAME" "$runtime/oem/panmain.exe"
answer lang-full.txt Command1 --mouse
check Label1 "$(text_in "$q" Label1)" "Keep your own entries in zel.ini, regie.ini and melvox.ini?"
check Label2 "$(text_in "$q" Label2)" "Switch the setting on now?"
check Command1 "$(text_in "$q" Command1)" "Ja"
check Command2 "$(text_in "$q" Command2)" "Nein"
check Command3 "$(text_in "$q" Command3)" "Abbrechen"
check_has caption "$caption" "VELMORA RT Version "
case "$caption" in *"--") fail "caption without the version of oem\\panmain.exe: $caption" ;; esac
check_has prefs.ini "$(tr -d '\r' <"$prefs")" "KeepOEMFiles=1"

say "--- no, with a text file that lacks the dialog's texts"
rm -f "$runtime/oem/panmain.exe"
answer lang-empty.txt Command2
check_has Label1 "$(text_in "$q" Label1)" "ber eine neue Projekteinstellung"
check Label2 "$(text_in "$q" Label2)" "Soll diese Projekteinstellung jetzt aktiviert werden? "
check Command1 "$(text_in "$q" Command1)" "Yes"
check Command3 "$(text_in "$q" Command3)" "Cancel"
check caption "$caption" "VELMORA RT Version --"
check_has prefs.ini "$(tr -d '\r' <"$prefs")" "KeepOEMFiles=0"

say "--- cancel"
answer lang-full.txt Command3
case "$(tr -d '\r' <"$prefs")" in
  *KeepOEMFiles*) fail "cancel wrote KeepOEMFiles" ;;
  *) ok "prefs.ini untouched" ;;
esac
log=$(tr -d '\r' <"$world/drives/c/temp/zelname.log")
check_has log "$log" "ZELNAME START (CmdLine:'UpdateProject|"
finish

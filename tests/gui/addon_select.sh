#!/usr/bin/env bash
# addon_select.sh: a system transfer whose delivery asks for the add-on
# choice shows Addon, a list view with the grid's columns. The keys mark
# rows (key code 12), Shift+F5 deselects all, Shift+F4 is OK: only the marked
# packages are staged. Cancel ends the program without a job file.
. "$(dirname "$0")/lib.sh"
world=$work/world
eng_world "$world" 0
rt=$world/drives/c/RT
mkdir -p "$rt/oem" "$rt/Install/Alpha" "$rt/Install/Beta" "$rt/Install/Gamma" "$world/panel/f/oem"
sed -i 's/^ProgramDir=.*/ProgramDir=c:\\RT/; s/^CurrentDirectory=.*/CurrentDirectory=c:\\RT/' "$world/world.ini"
sed -i 's/^\(\\\\PANEL1\\e\$=panel\/e\)$/\1\n\\\\PANEL1\\f$=panel\/f/' "$world/world.ini"
cp "$ZEL_ZELNAME" "$rt/zelname.exe"
cp "$ZEL_ZELNAME" "$rt/oem/panmain.exe"
printf '[GLOBAL]\r\nProjectPath=c:\\Projects\\Lathe4\r\n' >"$rt/TransferSystem.ini"
printf '[GLOBAL]\r\nAddon=1\r\n' >"$rt/Install/install.ini"
printf '[GLOBAL]\r\nText2805=Zusatzpakete installieren\r\n' >"$rt/text_gr.ini"
printf '[Global]\r\nName=Alpha\r\nVersion=1.0\r\nDescription_gr=Erstes\r\n' >"$rt/Install/Alpha/Alpha.ini"
printf '[Global]\r\nName=Beta\r\nVersion=2.0\r\nBase_gr=Basis\r\nBasePath=F:\\oem\\none.dll\r\n' \
  >"$rt/Install/Beta/Beta.ini"
printf '[Global]\r\nName=Gamma\r\nVersion=3.0\r\n' >"$rt/Install/Gamma/Gamma.ini"
for p in Alpha Beta Gamma; do printf 'exit 0\r\n' >"$rt/Install/$p/$p.bat"; done
printf '[own]\r\nowner=OP\r\n[conn OP]\r\nconn_1=PLC1\r\n[param PLC1]\r\nplc_address=2,LINE=MPI\r\n' \
  >"$rt/oem/netnames.q6"
# The rest of what a Q6 delivery cannot be without.
for f in keys.ini zel.q6 regie.q6 plcmpi.reg; do printf '[GLOBAL]\r\n' >"$rt/oem/$f"; done
mkdir -p "$rt/brevant"
printf 'help\r\n' >"$rt/brevant/brevant.hlp"
world_to_prefix "$world" xp
staging=$world/panel/d/VELMORA
line='TransferSystem|0|\\PANEL1|0|c:\RT\text_gr.ini|5|0'

rows() { uia text form:Addon Grid1 | tr -d '\r'; }

run_world "$work/zelname.out" 'c:\RT\zelname.exe' "$line" &
program=$!
if uia wait form:Addon 90 >/dev/null; then
  info=$(uia info form:Addon | tr -d '\r')
  check_has "Addon" "$info" "caption=Zusatzpakete installieren"
  check_has "Addon" "$info" "topmost=1"
  check "the grid" "$(rows)" "$(printf '\tAlpha\t--\t1.0\t\tErstes\n-----\tBeta\t--\t2.0\tBasis\t\n\tGamma\t--\t3.0\t\t')"
  shot Addon form:Addon
  uia key form:Addon home || fail "Home"
  uia key form:Addon clear || fail "the toggle key"
  uia key form:Addon down || fail "Down"
  uia key form:Addon clear || fail "the toggle key"
  check "Beta cannot be marked" "$(rows | sed -n 2p | cut -f1)" "-----"
  uia key form:Addon shift+f5 || fail "Shift+F5"
  check "all deselected" "$(rows | cut -f1 | tr -d '\n')" ""
  uia key form:Addon clear || fail "the toggle key"
  uia key form:Addon down || fail "Down"
  uia key form:Addon clear || fail "the toggle key"
  check "Beta and Gamma marked" "$(rows | cut -f1 | tr '\n' ',')" ",X,X,"
  shot Addon-marked form:Addon
  uia key form:Addon shift+f4 || fail "Shift+F4"
  uia gone form:Addon 120 >/dev/null && ok "Shift+F4 closed Addon" || fail "Addon stays open"
else
  fail "Addon did not show"
fi
wait_pid "$program" 240
check "job file" "$(tr -d '\r' <"$staging/hmi_inst.ini" 2>/dev/null | sed -n 's/^Typ=//p')" "SYSTEM_Q6"
for p in Beta Gamma; do
  [ -n "$(find "$staging" -ipath "*/install/$p/$p.bat")" ] && ok "$p staged" || fail "$p not staged"
done
[ -z "$(find "$staging" -ipath '*/install/alpha')" ] && ok "Alpha left out" || fail "Alpha staged"
check "address patched" "$(tr -d '\r' <"$staging/oem/netnames.ini" | sed -n 's/^plc_address=//p')" "5,LINE=MPI"

# Cancel ends the program at once: the skeleton stays, no job file.
run_world "$work/zelname-cancel.out" 'c:\RT\zelname.exe' "$line" &
program=$!
if uia wait form:Addon 90 >/dev/null; then
  uia click form:Addon CmdCancel --mouse || fail "click on CmdCancel"
else
  fail "Addon did not show again"
fi
wait_pid "$program" 120
[ ! -e "$staging/hmi_inst.ini" ] && ok "no job file after Cancel" || fail "a job file after Cancel"
[ -d "$staging/oem/hmi/ico/ico640" ] && ok "the skeleton stays" || fail "no skeleton"
finish

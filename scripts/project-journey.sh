#!/usr/bin/env bash
# The way of a project from the engineering PC to the panel, in two worlds:
# the engineering PC (examples/engineering-pc) runs
#   zelname "TransferProject|0|\\PANEL1|c:\Tools\english.txt|0"
# from its project folder d:\Projects\Line4, which stages the project on the
# example panel (examples/panel-xp) over the panel's shares; then the panel
# boots and ZelName installs what was staged.
#
#   project-journey.sh <work dir> <zelname> [<panelsim>]
#   project-journey.sh --wine <work dir> <zelname.exe>
#
# Linux: the worlds are folders (ZELNAME_WORLD); the panel boots with the
# panel simulator when one is given, else by running zelname in its world.
# --wine: the worlds become two Wine prefixes (scripts/world-to-prefix.sh) of
# the program's architecture,
# whose dosdevices/unc links are the shares; the panel boots with
# scripts/wine-run.sh --world. Nobody can answer a message box there, so
# boxes take their default button (ZELNAME_TEST_PREFIX=1).
#
# Cases, each checked: the transfer and the installation at the next boot;
# a transfer cancelled by the user (Linux; scripted answers); a transfer
# killed at changes spread over its run (Linux: the job file is whole or
# missing); a transfer quit after a copy error; a panel name that does not
# resolve. A stopped
# transfer leaves no job, and the panel then installs nothing. Ends with
# "all checks passed" (exit 0) or the failed checks (exit 1).
set -uo pipefail

wine=0
if [ "${1:-}" = "--wine" ]; then wine=1; shift; fi
[ $# -ge 2 ] || { echo "usage: $0 [--wine] <work dir> <zelname> [<panelsim>]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)
zelname=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
panelsim=${3:-}
[ -n "$panelsim" ] && panelsim=$(cd "$(dirname "$panelsim")" && pwd)/$(basename "$panelsim")

pc=$work/engineering-pc
panel=$work/panel-xp
project=$pc/drives/d/Projects/Line4
staging=$panel/drives/d/VELMORA
failures=0

ok() { echo "ok:   $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # check <description> <command...>
  local what=$1; shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}
# ini <file> <key>: the value of a key (any section), CR removed.
ini() { [ -f "$1" ] && tr -d '\r' < "$1" | sed -n "s/^$2=//p" | head -n 1; }
has_ini() { [ "$(ini "$1" "$2")" = "$3" ]; }
same() { cmp -s "$1" "$2"; }
# Checksums of the project folder but the transfer time.
project_sums() { (cd "$project" && find . -type f ! -name transfer.ver -exec md5sum {} + | sort); }

# Fresh copies of both worlds; the panel gets its Windows layout (XP on C:)
# and the project its own zelname.
make_worlds() {
  rm -rf "$pc" "$panel"
  cp -r "$root/examples/engineering-pc" "$pc"
  cp -r "$root/examples/panel-xp" "$panel"
  find "$pc" "$panel" -name .keep -delete
  local docs="$panel/drives/c/Documents and Settings"
  mkdir -p "$docs/All Users/Desktop" "$docs/All Users/start menu/programs/startup" \
           "$docs/All Users/Startmenü/Programme/autostart" \
           "$docs/Administrator/start menu/programs/startup" \
           "$panel/drives/c/RunOEM/SeqOnce"
  printf 'old\r\n' > "$panel/drives/c/RunOEM/SeqOnce/zelname.exe"
  cp "$zelname" "$project/zelname.exe"
  sums_before=$(project_sums)
  panel_version_before=$(ini "$panel/drives/f/oem/hmi/hmi.ver" Version)
}

pc_prefix=$work/prefix-engineering-pc
panel_prefix=$work/prefix-panel-xp

# transfer <answers> [<panel field>]: the engineering tool starts ZelName.
transfer() {
  local answers=$1 target='\\PANEL1'
  [ $# -ge 2 ] && target=$2
  local line="TransferProject|0|$target|c:\Tools\english.txt|0"
  if [ "$wine" = 1 ]; then
    bash "$here/world-to-prefix.sh" --arch-of "$zelname" "$pc" "$pc_prefix" >"$work/prefix.log" 2>&1 ||
      { fail "world-to-prefix for the engineering PC"; return; }
    ZELNAME_TEST_PREFIX=1 timeout 600 bash "$here/wine-run.sh" --world "$pc_prefix" \
      'd:\Projects\Line4\zelname.exe' "$line" >"$work/transfer.out" 2>&1
  else
    ZELNAME_WORLD=$pc ZELNAME_ANSWERS=$answers ZELNAME_VIEW=plain timeout 300 \
      "$zelname" "$line" >"$work/transfer.out" 2>&1 </dev/null
  fi
  local rc=$?
  [ "$rc" = 0 ] || fail "the transfer ended with exit code $rc (see $work/transfer.out)"
}

# killed_transfer <n>: the transfer, killed right after its n-th change (Linux).
killed_transfer() {
  (ZELNAME_KILL_AFTER_OPS=$1 ZELNAME_WORLD=$pc ZELNAME_VIEW=plain timeout 300 "$zelname" \
    'TransferProject|0|\\PANEL1|c:\Tools\english.txt|0' >"$work/killed.out" 2>&1 </dev/null
    true) 2>/dev/null  # the subshell, not this script, tells of the kill
}

# boot: the panel's next start.
boot() {
  if [ "$wine" = 1 ]; then
    bash "$here/world-to-prefix.sh" --arch-of "$zelname" "$panel" "$panel_prefix" >"$work/prefix.log" 2>&1 ||
      { fail "world-to-prefix for the panel"; return; }
    timeout 600 bash "$here/wine-run.sh" --world "$panel_prefix" 'c:\RunOEM\Seq\zelname.exe' \
      >"$work/boot.out" 2>&1
  elif [ -n "$panelsim" ]; then
    timeout 600 "$panelsim" --zelname "$zelname" --clock-speed 10 --max-boots 3 \
      --output "$work/boot.out" "$panel" >"$work/panelsim.out" 2>&1
  else
    ZELNAME_WORLD=$panel ZELNAME_VIEW=plain timeout 600 "$zelname" >"$work/boot.out" 2>&1 </dev/null
  fi
  local rc=$?
  [ "$rc" = 0 ] || fail "the boot ended with exit code $rc (see $work/boot.out)"
}

nothing_installed() {
  check "no job file on the panel" test ! -e "$staging/hmi_inst.ini"
  boot
  check "the panel found no job" grep -q "no install job found" "$panel/drives/c/temp/zelname.log"
  check "the panel's project is unchanged" has_ini "$panel/drives/f/oem/hmi/hmi.ver" Version "$panel_version_before"
  check "no project file reached the panel" test ! -e "$panel/drives/f/oem/hmi/transfer.ver"
  check "the project folder is unchanged but for the transfer time" [ "$(project_sums)" = "$sums_before" ]
}

echo "--- the project goes to the panel and is installed at its next boot"
make_worlds
transfer ""
job=$staging/hmi_inst.ini
check "job file: Typ=PROJECT" has_ini "$job" Typ PROJECT
check "job file: KeepOEMFiles=0" has_ini "$job" KeepOEMFiles 0
check "job file: OnlyAddOnJobs=0" has_ini "$job" OnlyAddOnJobs 0
check "job file: the project's own values" has_ini "$job" Reboot 0
check "job file: the project's own sections" has_ini "$job" Cell Lathe
check "the project's own job file is not left beside it" test ! -e "$staging/hmi_inst.prj"
check "transfer.ver written into the project" test -n "$(ini "$project/transfer.ver" Project)"
check "transfer.ver staged" same "$project/transfer.ver" "$staging/oem/hmi/transfer.ver"
check "hmi.ver staged" same "$project/hmi.ver" "$staging/oem/hmi/hmi.ver"
check "old softkey texts staged as re_gr.ino" same "$project/re_gr.ini" "$staging/oem/language/re_gr.ino"
check "project softkeys staged as sk_gr.tmp" same "$project/sk_gr.txt" "$staging/oem/language/sk_gr.tmp"
check "icon tree staged" same "$project/ico/alarms/bell.ico" "$staging/oem/hmi/ico/alarms/bell.ico"
check "screen help staged" same "$project/usermask/hlp/mask1.htm" "$staging/oem/hlp/mask1.htm"
check "connection 1 staged" same "$project/conn_1/script/loader.js" "$staging/oem/conn_1/hmi/script/loader.js"
check "connection 3 staged (gap at 2)" same "$project/conn_3/usermask/hlp/washer.htm" "$staging/oem/conn_3/hlp/washer.htm"
check "no connection 2" test ! -e "$staging/oem/conn_2"
check "Install tree staged" same "$project/Install/A/A.bat" "$staging/Install/A/A.bat"
check "zelname.exe in the boot sequence" same "$project/zelname.exe" "$panel/drives/c/RunOEM/Seq/zelname.exe"
check "zelname.exe gone from SeqOnce" test ! -e "$panel/drives/c/RunOEM/SeqOnce/zelname.exe"
docs="$panel/drives/c/Documents and Settings"
check "set-up link on the desktop" same "$project/SetupVelmora.lnk" "$docs/All Users/Desktop/VELMORA Setup.lnk"
check "zelname.exe in the All Users start-up folder" same "$project/zelname.exe" "$docs/All Users/start menu/programs/startup/zelname.exe"
check "zelname.exe in the German start-up folder" same "$project/zelname.exe" "$docs/All Users/Startmenü/Programme/autostart/zelname.exe"
check "the project folder is unchanged but for the transfer time" [ "$(project_sums)" = "$sums_before" ]
boot
oem=$panel/drives/f/oem
check "installed: hmi.ver 2.4.1" has_ini "$oem/hmi/hmi.ver" Version 2.4.1
check "installed: regie.ini has the project's fragment" grep -q '^Beep=1' <(tr -d '\r' < "$oem/regie.ini")
check "installed: zel.ini has the project's fragment" grep -q '^LineName=Line 4' <(tr -d '\r' < "$oem/zel.ini")
check "installed: re_gr.ini keeps the old softkey text" has_ini "$oem/language/re_gr.ini" HSK6 "Linie 4"
check "installed: connection 1" same "$project/conn_1/script/loader.js" "$oem/conn_1/hmi/script/loader.js"
check "installed: connection 3" same "$project/conn_3/usermask/hlp/washer.htm" "$oem/conn_3/hlp/washer.htm"
check "installed: connection 1's network names" same "$project/conn_1/netnames.ini" "$oem/conn_1/netnames.ini"
check "the panel keeps its own network names" same "$root/examples/panel-xp/drives/f/oem/netnames.org" "$oem/netnames.org"
check "the panel keeps its own control files" same "$root/examples/panel-xp/drives/f/oem/zel.plc" "$oem/zel.plc"
check "the add-on set-up ran" grep -q 'A\.bat PROJECT' "$panel/drives/c/temp/zelname.log"
check "staging folder removed" test ! -e "$staging"
check "the installation had no errors" grep -q 'lblError.Visible=false' "$panel/drives/c/temp/zelname.log"

if [ "$wine" = 0 ]; then
  echo "--- a transfer cancelled by the user"
  make_worlds
  transfer $'Project transfer=cmdCancel\nProject transfer=Yes'
  check "the cancel was asked and answered" grep -q 'Project transfer.*-> Yes' "$work/transfer.out"
  nothing_installed
fi

if [ "$wine" = 0 ]; then
  echo "--- a transfer killed at changes spread over its run: the panel gets a whole job or none"
  make_worlds
  rm -f "$work/transfer-ops.log"
  ZELNAME_OPS_LOG=$work/transfer-ops.log transfer ""
  ops=$(wc -l < "$work/transfer-ops.log")
  check "the transfer made changes ($ops)" [ "$ops" -gt 20 ]
  points=()
  for ((k = 1; k < ops - 8; k += (ops + 11) / 12)); do points+=("$k"); done
  for ((k = ops - 8; k <= ops; k++)); do points+=("$k"); done
  whole=0 none=0
  for k in "${points[@]}"; do
    make_worlds
    killed_transfer "$k"
    if [ ! -e "$staging/hmi_inst.ini" ]; then
      none=$((none + 1))
    elif has_ini "$staging/hmi_inst.ini" Typ PROJECT && has_ini "$staging/hmi_inst.ini" KeepOEMFiles 0 &&
         has_ini "$staging/hmi_inst.ini" OnlyAddOnJobs 0 && has_ini "$staging/hmi_inst.ini" Reboot 0 &&
         has_ini "$staging/hmi_inst.ini" Cell Lathe; then
      whole=$((whole + 1))
    else
      fail "killed after change $k: a job file with only some of its values"
    fi
  done
  check "killed at ${#points[@]} points: $whole whole jobs, $none without a job" \
    [ $((whole + none)) = "${#points[@]}" ] && [ "$none" -gt 0 ]
  # The last kill point is the last change: the job is there and whole.
  check "a transfer killed after its last change left its job" [ "$whole" -gt 0 ]
  make_worlds
  killed_transfer $((ops / 2))
  nothing_installed
fi

echo "--- a transfer quit after a copy error (the panel lacks its desktop folder)"
make_worlds
rm -rf "$panel/drives/c/Documents and Settings/All Users/Desktop"
transfer 'Do you want to quit?=Yes'
check "the quit question was asked" grep -q 'Do you want to quit?' "$work/transfer.out"
check "the transfer's log ends with its result" \
  grep -q 'ZELNAME END (TransferProject result=3' "$pc/drives/c/temp/zelname.log"
nothing_installed

echo "--- a panel name that does not resolve"
make_worlds
transfer 'Do you want to quit?=No' '\\NOPANEL'
check "nothing staged on PANEL1" test ! -e "$staging"
check "the project folder is unchanged but for the transfer time" [ "$(project_sums)" = "$sums_before" ]
check "the engineering PC got nothing but the log" \
  [ "$(cd "$pc/drives" && find . -type f ! -path './d/Projects/*' | sort | tr '\n' ' ')" = \
    "./c/Tools/english.txt ./c/temp/zelname.log " ]
check "the errors were reported" grep -q 'CopyDlg.TransferProjectEx' "$work/transfer.out"

[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"

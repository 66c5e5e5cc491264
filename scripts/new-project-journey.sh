#!/usr/bin/env bash
# A project's life on the engineering PC, in two worlds: a new project is
# made from a runtime delivery, customised, updated to a newer delivery,
# transferred to the example panel and installed there at its next boot.
#
#   new-project-journey.sh <work dir> <zelname> <deliveries> [<panelsim>]
#   new-project-journey.sh --wine <work dir> <zelname.exe> <deliveries>
#
# <deliveries> is the build's runtime-delivery folder (V6.3 and V6.4). The
# engineering PC (examples/engineering-pc) gets them as d:\Runtime\V6.3 and
# d:\Runtime\V6.4, each with the program in it; the engineering tool starts
#   d:\Runtime\V6.3\zelname.exe "MakeNewProject|<tool>|d:\Projects\Line5|c:\Tools\english.txt|"
#   d:\Runtime\V6.4\zelname.exe "UpdateProject|<tool>|d:\Projects\Line5|c:\Tools\english.txt|"
#   d:\Projects\Line5\zelname.exe "TransferProject|0|\\PANEL1|c:\Tools\english.txt|0"
# Linux: the worlds are folders (ZELNAME_WORLD), the update's question is
# answered by script and the panel boots with the panel simulator. --wine:
# the worlds become Wine prefixes; nobody answers there, so the project
# carries its KeepOEMFiles answer from an earlier update.
#
# Prints the project folder before and after the update (changed, kept,
# new) and ends with "all checks passed" (exit 0) or the failed checks.
set -uo pipefail

wine=0
if [ "${1:-}" = "--wine" ]; then wine=1; shift; fi
[ $# -ge 3 ] || { echo "usage: $0 [--wine] <work dir> <zelname> <deliveries> [<panelsim>]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)
zelname=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
deliveries=$(cd "$3" && pwd)
panelsim=${4:-}
[ -n "$panelsim" ] && panelsim=$(cd "$(dirname "$panelsim")" && pwd)/$(basename "$panelsim")

pc=$work/engineering-pc
panel=$work/panel-xp
project=$pc/drives/d/Projects/Line5
runtime=$pc/drives/d/Runtime
staging=$panel/drives/d/VELMORA
failures=0

ok() { echo "ok:   $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {
  local what=$1; shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}
ini() { [ -f "$1" ] && tr -d '\r' < "$1" | sed -n "s/^$2=//p" | head -n 1; }
has_ini() { [ "$(ini "$1" "$2")" = "$3" ]; }
same() { cmp -s "$1" "$2"; }
sums() { (cd "$project" && find . -type f -exec md5sum {} + | sed 's#  \./#  #' | sort -k 2); }

make_worlds() {
  rm -rf "$pc" "$panel" "$work/prefix-engineering-pc" "$work/prefix-panel-xp"
  cp -r "$root/examples/engineering-pc" "$pc"
  cp -r "$root/examples/panel-xp" "$panel"
  find "$pc" "$panel" -name .keep -delete
  # The program's folder is where it is started from.
  sed -i '/^ProgramDir=/d' "$pc/world.ini"
  mkdir -p "$runtime" "$pc/drives/d/Projects"
  for v in V6.3 V6.4; do
    cp -r "$deliveries/$v" "$runtime/$v"
    cp "$zelname" "$runtime/$v/zelname.exe"
  done
  local docs="$panel/drives/c/Documents and Settings"
  mkdir -p "$docs/All Users/Desktop" "$docs/All Users/start menu/programs/startup" \
           "$docs/All Users/Startmenü/Programme/autostart" \
           "$docs/Administrator/start menu/programs/startup"
}

# run <output> <program> <command line> [<answers>]: the engineering tool starts ZelName.
run() {
  local out=$1 program=$2 line=$3 answers=${4:-} prefix=$work/prefix-engineering-pc
  if [ "$wine" = 1 ]; then
    # The prefix links the world's drives: what the program writes lands there.
    if [ ! -d "$prefix" ]; then
      bash "$here/world-to-prefix.sh" --arch-of "$zelname" "$pc" "$prefix" >"$work/prefix.log" 2>&1 ||
        { fail "world-to-prefix for the engineering PC"; return; }
    fi
    ZELNAME_TEST_PREFIX=1 timeout 600 bash "$here/wine-run.sh" --world "$prefix" "$program" "$line" \
      >"$out" 2>&1
  else
    local win=${program//\\//} host
    host=$pc/drives/${win:0:1}${win:2}
    ZELNAME_WORLD=$pc ZELNAME_ANSWERS=$answers ZELNAME_VIEW=plain timeout 300 \
      "$host" "$line" >"$out" 2>&1 </dev/null
  fi
  local rc=$?
  [ "$rc" = 0 ] || fail "$program ended with exit code $rc (see $out)"
}

boot() {
  if [ "$wine" = 1 ]; then
    local prefix=$work/prefix-panel-xp
    bash "$here/world-to-prefix.sh" --arch-of "$zelname" "$panel" "$prefix" >"$work/prefix.log" 2>&1 ||
      { fail "world-to-prefix for the panel"; return; }
    timeout 600 bash "$here/wine-run.sh" --world "$prefix" 'c:\RunOEM\Seq\zelname.exe' \
      >"$work/boot.out" 2>&1
  else
    timeout 600 "$panelsim" --zelname "$zelname" --clock-speed 10 --max-boots 3 \
      --output "$work/boot.out" "$panel" >"$work/panelsim.out" 2>&1
  fi
  local rc=$?
  [ "$rc" = 0 ] || fail "the boot ended with exit code $rc (see $work/boot.out)"
}

pclog=$pc/drives/c/temp/zelname.log

echo "--- a new project from the delivery V6.3"
make_worlds
run "$work/new.out" 'd:\Runtime\V6.3\zelname.exe' \
  'MakeNewProject|77|d:\Projects\Line5|c:\Tools\english.txt|'
check "the new project's run ended with result 0" grep -q 'ZELNAME END (MakeNewProject result=0' "$pclog"
v63=$runtime/V6.3
check "hmi.ver of the runtime" same "$v63/oem/hmi/hmi.ver" "$project/hmi.ver"
check "prefs.ini of the runtime" same "$v63/oem/hmi/prefs.ini" "$project/prefs.ini"
check "texts and their reference copies" same "$v63/oem/language/nv_uk.txt" "$project/nv_uk.txt"
check "nv_uk.org" same "$v63/oem/language/nv_uk.txt" "$project/nv_uk.org"
check "n2.org" same "$v63/oem/language/n2_uk.txt" "$project/n2.org"
check "sk_uk.txt and sk_uk.org" same "$v63/oem/language/sk_uk.txt" "$project/sk_uk.org"
check "function texts and their .fko" same "$v63/oem/language/hmi_gr.fkt" "$project/hmi_gr.fko"
check "hmi.mdo" same "$v63/oem/hmi/hmi.mdi" "$project/hmi.mdo"
check "netnames.org from netnames.q6" same "$v63/oem/netnames.q6" "$project/netnames.org"
check "the installer and its link" same "$v63/zelname.exe" "$project/zelname.exe"
check "setupvelmora.lnk" same "$v63/setupvelmora.lnk" "$project/setupvelmora.lnk"
check "the installation batch file" same "$v63/text/install.bat" "$project/install.bat"
check "trigger settings without a cyclic script" has_ini "$project/triggerskript.ini" AnzahlSkript 0
check "icon folders" test -d "$project/ico/ico1600"
check "usermask\\hlp" test -d "$project/usermask/hlp"
check "the project script ran for the new project" \
  grep -q 'NEW_Project d:\\Projects\\Line5' "$v63/project-scripts.log"

echo "--- the engineer customises the project"
printf '[COLORS]\r\nBackground=red\r\n' > "$project/colors.ini"
printf '[GLOBAL]\r\nT1=Our own texts\r\n' > "$project/nv_uk.txt"
printf '0001 Drive ready\r\n\r\n0002 Coolant pump\r\n0100 Our own entry\r\n' > "$project/profibus.txt"
printf 'old notes\r\n' > "$project/still_old.txt"
mkdir -p "$project/conn_1"
printf '[NET]\r\nPLC=192.168.0.11\r\n' > "$project/conn_1/netnames.ini"
[ "$wine" = 1 ] && sed -i 's/^\[GLOBAL\]\r$/[GLOBAL]\r\nKeepOEMFiles=1\r/' "$project/prefs.ini"
sums > "$work/before.sums"

echo "--- the update to the delivery V6.4"
v64=$runtime/V6.4
run "$work/update.out" 'd:\Runtime\V6.4\zelname.exe' \
  'UpdateProject|77|d:\Projects\Line5|c:\Tools\english.txt|' 'VELMORA RT Version=Command1'
check "the update's run ended with result 0" grep -q 'ZELNAME END (UpdateProject result=0' "$pclog"
check "KeepOEMFiles answered" has_ini "$project/prefs.ini" KeepOEMFiles 1
check "customised colors.ini kept" has_ini "$project/colors.ini" Background red
check "customised nv_uk.txt kept" has_ini "$project/nv_uk.txt" T1 "Our own texts"
check "nv_uk.org refreshed" same "$v64/oem/language/nv_uk.txt" "$project/nv_uk.org"
check "the new language's texts" same "$v64/oem/language/nv_fr.txt" "$project/nv_fr.txt"
check "hmi.ver follows the runtime" has_ini "$project/hmi.ver" Version 06.04.01
check "version.hmi follows the runtime" same "$v64/oem/hmi/version.hmi" "$project/version.hmi"
check "hmi_uk.fkt follows the runtime" same "$v64/oem/language/hmi_uk.fkt" "$project/hmi_uk.fkt"
check "PROFIBUS: merged" [ "$(tr -d '\r' < "$project/profibus.txt")" = "$(printf '0001 Drive ready\n0002 Coolant pump\n0100 Our own entry\n0003 Hydraulics\n0004 Door lock\n')" ]
check "softkeys built for gr: Tools" has_ini "$project/sk_gr.txt" SK_H12 Werkzeuge
check "softkeys built for gr: Alarms" has_ini "$project/sk_gr.txt" SK_H23 Alarme
check "softkeys built for fr" has_ini "$project/sk_fr.txt" SK_H11 Depart
check "a screen that is not listed keeps a blank" has_ini "$project/sk_fr.txt" SK_H24 " "
check "sk_uk.txt of the project kept" has_ini "$project/sk_uk.txt" SK_H11 Start
check "mdebdeax.ini patched" has_ini "$project/mdebdeax.ini" ITEM_PLC_STATUS '/plc/datablock/byte[c59,86,#11]'
check "mdebdeax.ini: alarm types" has_ini "$project/mdebdeax.ini" InaktiveAlarmTypen 8,255
check "mdebdeax.ini: keep-alive" has_ini "$project/mdebdeax.ini" OndaraKeepAlive 90
check "old still*.txt deleted" test ! -e "$project/still_old.txt"
check "connection 1 served" test -d "$project/conn_1/ico/ico640" -a -d "$project/conn_1/script"
check "connection 1 has no installer" test ! -e "$project/conn_1/zelname.exe"
check "the project script ran for the update" \
  grep -q 'UPDATE_Project d:\\Projects\\Line5' "$v64/project-scripts.log"
sums > "$work/after.sums"
echo "--- the project folder before and after the update"
join -1 2 -2 2 -a 1 -a 2 -e - -o 0,1.1,2.1 "$work/before.sums" "$work/after.sums" |
  awk '{ s = $2 == "-" ? "new" : $3 == "-" ? "deleted" : $2 == $3 ? "kept" : "changed";
         printf "  %-8s %s\n", s, $1 }' | tee "$work/update-changes.txt"

echo "--- folders that are no project's are refused, and drive d: stays as it was"
printf 'our notes\r\n' > "$pc/drives/d/stillstand_2024.txt"
printf '[GLOBAL]\r\nVersion=1\r\n' > "$pc/drives/d/hmi.ver"
dsums() { (cd "$pc/drives/d" && find . -type f -exec md5sum {} + | sort -k 2); }
dsums > "$work/d-before.sums"
refused() {
  local word=${2%%|*} n
  n=$(grep -c "ZELNAME END ($word refused)" "$pclog")
  run "$work/refused.out" 'd:\Runtime\V6.4\zelname.exe' "$2"
  check "refused, $1" [ "$(grep -c "ZELNAME END ($word refused)" "$pclog")" = $((n + 1)) ]
  check "the reason: $3" grep -qF "$3" "$pclog"
}
refused "the drive root" 'UpdateProject|77|d:|c:\Tools\english.txt|' 'd:\ is a drive root'
refused "the runtime folder" 'UpdateProject|77|d:\Runtime\V6.4\.|c:\Tools\english.txt|' \
  'is the runtime folder'
refused "a folder without a project" 'UpdateProject|77|d:\Runtime|c:\Tools\english.txt|' \
  'holds no project (it has no hmi.ver)'
refused "the drive root of a new project" 'MakeNewProject|77|d:\Projects\..|c:\Tools\english.txt|' \
  '(d:\) is a drive root'
dsums > "$work/d-after.sums"
check "drive d: as it was" cmp -s "$work/d-before.sums" "$work/d-after.sums"
rm -f "$pc/drives/d/stillstand_2024.txt" "$pc/drives/d/hmi.ver"

echo "--- the updated project goes to the panel and is installed"
run "$work/transfer.out" 'd:\Projects\Line5\zelname.exe' \
  'TransferProject|0|\\PANEL1|c:\Tools\english.txt|0' 'Project transfer=CmdEnd'
check "the transfer's run ended with result 0" grep -q 'ZELNAME END (TransferProject result=0' "$pclog"
check "job file staged" has_ini "$staging/hmi_inst.ini" Typ PROJECT
boot
oem=$panel/drives/f/oem
check "installed: hmi.ver 06.04.01" has_ini "$oem/hmi/hmi.ver" Version 06.04.01
check "installed: the merged PROFIBUS list" same "$project/profibus.txt" "$oem/hmi/profibus.txt"
check "installed: the customised colors" has_ini "$oem/hmi/colors.ini" Background red
check "installed: the built softkeys of gr" has_ini "$oem/language/sk_gr.txt" SK_H12 Werkzeuge
check "staging folder removed" test ! -e "$staging"
check "the installation had no errors" grep -q 'lblError.Visible=false' "$panel/drives/c/temp/zelname.log"

[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"

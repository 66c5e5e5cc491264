#!/usr/bin/env bash
# The way of a runtime system and then a project from the engineering PC to
# the panel, in two worlds: the engineering PC (examples/engineering-pc)
# holds a runtime delivery in d:\Runtime, made from the sample runtime of the
# build, and runs from there
#   zelname "TransferSystem|0|\\PANEL1|<type>|c:\Tools\english.txt|<address>|0"
# which stages the runtime of that install type on the example panel
# (examples/panel-xp) with the control address patched in; the panel's boots
# install it. Then the project d:\Projects\Line4 goes the same way, and the
# panel keeps the control address.
#
#   system-journey.sh [--wine] <work dir> <zelname> <panelsim> <sample runtime> [<type>...]
#
# Types are the command line's codes (0 Q6, 1 NC, 2 UPDATE, 3 VX, 4 Slot,
# 5 Q6 QZ, 6 NC QZ; default all). Linux: the worlds are folders, the panel
# boots in the panel simulator. --wine: <zelname> is a Windows build; the
# engineering PC becomes a Wine prefix of its architecture
# (scripts/world-to-prefix.sh; its shares are links to the panel's drives)
# and runs it through scripts/wine-run.sh --world, and the panel boots in the
# panel simulator's Wine mode (the build's fixtures/zel_sleeper.exe stands in
# for the panel application). Nobody answers there: the delivery asks for no
# add-on choice and takes every package, and the bad input is left to the
# Linux run.
# Ends with "all checks passed" (exit 0) or the failed checks (exit 1).
set -uo pipefail

wine=0
if [ "${1:-}" = "--wine" ]; then wine=1; shift; fi
[ $# -ge 4 ] || { echo "usage: $0 [--wine] <work dir> <zelname> <panelsim> <sample runtime> [<type>...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)
zelname=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
panelsim=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
shift 3
sleeper=$(dirname "$zelname")/../fixtures/zel_sleeper.exe
sample=$(cd "$1" && pwd)
shift
types=("$@")
[ ${#types[@]} -gt 0 ] || types=(0 1 2 3 4 5 6)

pc=$work/engineering-pc
panel=$work/panel-xp
rt=$pc/drives/d/Runtime
project=$pc/drives/d/Projects/Line4
staging=$panel/drives/d/VELMORA
oem=$panel/drives/f/oem
failures=0

ok() { echo "ok:   $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # check <description> <command...>
  local what=$1; shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}
# ini <file> <section> <key>: a value, CR removed.
ini() {
  [ -f "$1" ] || return 0
  tr -d '\r' < "$1" | awk -v s="[$2]" -v k="$3" '
    /^\[/ { in_s = (tolower($0) == tolower(s)); next }
    in_s && index($0, k "=") == 1 { print substr($0, length(k) + 2); exit }'
}
has_ini() { [ "$(ini "$1" "$2" "$3")" = "$4" ]; }
# ifile <folder> <path>: a file there, whatever the case of its names.
ifile() { [ -n "$(find "$1" -type f -ipath "$1/$2" 2>/dev/null | head -n 1)" ]; }
starts() { case "$(ini "$1" "$2" "$3")" in "$4"*) return 0 ;; *) return 1 ;; esac; }

# The engineering PC starts ZelName from a folder of its own.
program_dir() {
  local dir=${1//\\/\\\\}  # backslashes stay backslashes for sed
  sed -i "s|^ProgramDir=.*|ProgramDir=$dir|; s|^CurrentDirectory=.*|CurrentDirectory=$dir|" "$pc/world.ini"
}

# Fresh worlds; the delivery is the sample runtime as its maker ships it:
# the connection files as variants per panel type, the runtime's scripts in
# oem\hmi\script, the add-on packages with their descriptions, the transfer's
# settings and the program itself.
make_worlds() {
  rm -rf "$pc" "$panel"
  cp -r "$root/examples/engineering-pc" "$pc"
  cp -r "$root/examples/panel-xp" "$panel"
  find "$pc" "$panel" -name .keep -delete
  local docs="$panel/drives/c/Documents and Settings"
  mkdir -p "$docs/All Users/Desktop" "$docs/All Users/start menu/programs/startup" \
           "$panel/drives/c/RunOEM/SeqOnce"
  printf 'old\r\n' > "$panel/drives/c/RunOEM/SeqOnce/zelname.exe"
  local addon=1
  [ "$wine" = 1 ] && addon=0
  bash "$here/make-delivery.sh" "$sample" "$rt" "$zelname" "$addon"
  cp "$zelname" "$project/zelname.exe"
}

pc_prefix=$work/prefix-engineering-pc
panel_prefix=$work/prefix-panel-xp

# run_pc <program> <command line> <answers>: the engineering tool starts
# ZelName; its output goes to $out.
out=$work/transfer.out
run_pc() {
  local program=$1 line=$2 answers=$3 rc
  if [ "$wine" = 1 ]; then
    bash "$here/world-to-prefix.sh" --arch-of "$zelname" "$pc" "$pc_prefix" >"$work/prefix.log" 2>&1 ||
      { fail "world-to-prefix for the engineering PC"; return; }
    ZELNAME_TEST_PREFIX=1 timeout 900 bash "$here/wine-run.sh" --world "$pc_prefix" "$program" "$line" \
      >"$out" 2>&1
  else
    ZELNAME_WORLD=$pc ZELNAME_ANSWERS=$answers ZELNAME_VIEW=plain timeout 300 \
      "$zelname" "$line" >"$out" 2>&1 </dev/null
  fi
  rc=$?
  [ "$rc" = 0 ] || fail "ZelName on the engineering PC ended with exit code $rc (see $out)"
}

# The add-on choice: both packages.
choose_both='addon packages=Grid1:Viewer|addon packages=Grid1:Driver|addon packages=cmdOK'

transfer_system() {  # <type> <address> [<answers>] [<panel>]
  out=$work/system-$1.out
  program_dir 'd:\Runtime'
  run_pc 'd:\Runtime\zelname.exe' "TransferSystem|0|${4:-\\\\PANEL1}|$1|c:\\Tools\\english.txt|$2|0" "${3:-$choose_both}"
}
transfer_project() {
  out=$work/project.out
  program_dir 'd:\Projects\Line4'
  run_pc 'd:\Projects\Line4\zelname.exe' 'TransferProject|0|\\PANEL1|c:\Tools\english.txt|0' ""
}

boot() {
  local rc wine_args=()
  [ "$wine" = 1 ] && wine_args=(--wine --panmain-exe "$sleeper" --prefix "$panel_prefix")
  timeout 1800 "$panelsim" --zelname "$zelname" --clock-speed 20 --max-boots 6 \
    --answers 'restart the comuter=Yes' --output "$work/boot.out" "${wine_args[@]}" "$panel" \
    >"$work/panelsim.out" 2>&1
  rc=$?
  [ "$rc" = 0 ] || fail "the boot ended with exit code $rc (see $work/panelsim.out)"
}

typ_of=(SYSTEM_Q6 SYSTEM_NC UPDATE SYSTEM_VX SYSTEM_SLOT SYSTEM_Q6_QZ SYSTEM_NC_QZ)

# The staging folder's manifest as sha256sum reads it ("<digest>  <path>").
manifest_lines() {
  tr -d '\r' < "$staging/delivery.sha256" | awk '!/^;/ && NF { p = $0; sub(/^[^ ]+ [^ ]+ /, "", p); gsub(/\\/, "/", p); print $1 "  " p }'
}
manifest_sums() { (cd "$staging" && manifest_lines | sha256sum --quiet -c -); }
manifest_complete() {
  [ "$(manifest_lines | sed 's/^[^ ]*  //' | sort)" = \
    "$(cd "$staging" && find . -type f ! -name hmi_inst.ini ! -name delivery.sha256 | sed 's|^\./||' | sort)" ]
}
# Every file of the panel's drives with its SHA-256, the log and the
# installation history (which records a refused run) left out.
panel_tree() {
  (cd "$panel/drives" && find . -type f ! -path ./c/temp/zelname.log ! -path ./c/temp/zelname.logold \
     ! -path ./f/zelname.history.txt -print0 |
    sort -z | xargs -0 sha256sum)
}
# same_tree <tree before>: the drives hold it still; else the differences.
same_tree() {
  local now
  now=$(panel_tree)
  [ "$now" = "$1" ] && return 0
  diff <(echo "$1") <(echo "$now") | head -n 10
  return 1
}

for type in "${types[@]}"; do
  typ=${typ_of[$type]}
  address=$((5 + type))
  echo "--- install type $type ($typ), control address $address"
  make_worlds
  transfer_system "$type" "$address"
  job=$staging/hmi_inst.ini
  check "job file: Typ=$typ" has_ini "$job" GLOBAL Typ "$typ"
  check "job file: KeepOEMFiles=0" has_ini "$job" GLOBAL KeepOEMFiles 0
  check "job file: OnlyAddOnJobs=0" has_ini "$job" GLOBAL OnlyAddOnJobs 0
  check "the runtime's main program staged" cmp -s "$rt/oem/panmain.exe" "$staging/oem/panmain.exe"
  check "the runtime's scripts staged as script_intern" test -f "$staging/oem/hmi/script_intern/runtime.js"
  check "zelname.exe in the panel's boot sequence" cmp -s "$zelname" "$panel/drives/c/RunOEM/Seq/zelname.exe"
  check "zelname.exe gone from SeqOnce" test ! -e "$panel/drives/c/RunOEM/SeqOnce/zelname.exe"
  # The manifest, read by coreutils: every staged file with its SHA-256.
  check "the manifest names every staged file" manifest_complete
  check "the staged files have the manifest's SHA-256" manifest_sums
  if [ "$wine" = 0 ]; then
    check "the add-on choice was answered" grep -q 'Grid1 row "Driver" -> double click' "$out"
    check "the chosen add-ons staged" ifile "$staging" Install/Viewer/Viewer.bat
    check "the chosen add-ons staged" ifile "$staging" Install/Driver/Driver.bat
  fi
  plc=PLC1
  case $type in 1|3|6) plc=NCU1 ;; esac
  if [ "$type" = 2 ]; then
    check "an update stages no connection files" test ! -e "$staging/oem/netnames.ini"
  else
    check "netnames.ini staged with the address" starts "$staging/oem/netnames.ini" "param $plc" plc_address "$address,"
  fi
  before_org=$(cat "$oem/netnames.org")
  boot
  o=$oem
  log=$panel/drives/c/temp/zelname.log
  check "installed: the runtime's panmain.exe" cmp -s "$rt/oem/panmain.exe" "$o/panmain.exe"
  check "installed: version.ini names runtime 06.03.02.15" has_ini "$o/hmi/version.ini" Components Runtime 06.03.02.15
  check "installed: the runtime's scripts" test -f "$o/hmi/script_intern/runtime.js"
  check "the staging folder is gone" test ! -e "$staging"
  check "the installation had no errors" grep -q 'lblError.Visible=false' "$log"
  check "the panel compared the staged files with the manifest" grep -q 'staged files match the manifest' "$log"
  if [ "$wine" = 0 ]; then
    check "the add-on set-ups ran" grep -q 'Driver set up for' "$panel/drives/d/addon-setups.log"
  fi
  if [ "$type" = 2 ]; then
    check "an update keeps the panel's netnames.org" [ "$(cat "$o/netnames.org")" = "$before_org" ]
    continue
  fi
  expect_address() {  # <when>
    check "$1: netnames.ini holds address $address" starts "$o/netnames.ini" "param $plc" plc_address "$address,"
    check "$1: netnames.org holds address $address" starts "$o/netnames.org" "param $plc" plc_address "$address,"
    case $type in
      5|6) check "$1: zel.plc ADDRESS0 for QZ" has_ini "$o/zel.plc" TORVEX ADDRESS0 \
             "$address,LINE=10,NAME=/NC,SAP=040d,PROFILE=CLT2__CP_L4_INT" ;;
      1|3) check "$1: zel.plc ADDRESS0 patched" has_ini "$o/zel.plc" TORVEX ADDRESS0 \
             "3,LINE=MPI,NAME=/NC,SAP=$(printf '%02X' "$address")0d"
           check "$1: netnames.ini NC address $address" starts "$o/netnames.ini" "param $plc" nck_address "$address," ;;
    esac
    check "$1: zel.plc ADDRESS1 holds address $address" starts "$o/zel.plc" TORVEX ADDRESS1 "$address,"
  }
  expect_address "after the system"
  # Then the project, on the same panel.
  transfer_project
  check "project job file: Typ=PROJECT" has_ini "$staging/hmi_inst.ini" GLOBAL Typ PROJECT
  boot
  check "installed: the project's hmi.ver 2.4.1" has_ini "$o/hmi/hmi.ver" GLOBAL Version 2.4.1
  check "installed: the project's connection 1" test -f "$o/conn_1/hmi/script/loader.js"
  expect_address "after the project"
done

[ "$wine" = 1 ] && { [ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }; echo "all checks passed"; exit 0; }

echo "--- the add-on choice cancelled"
make_worlds
transfer_system 0 5 'addon packages=Cancel'
check "no job file" test ! -e "$staging/hmi_inst.ini"
check "nothing but the staging skeleton" [ -z "$(find "$staging" -type f)" ]

echo "--- bad input and incomplete deliveries: the panel's staged job and boot entries stay"
for bad in 'address:5a' 'panel:\\NOPANEL' 'type:NC' 'type:9' 'missing:oem/netnames.q6' 'missing:oem/panmain.exe' \
           'brevant' 'package:Ghost'; do
  make_worlds
  # A staged job of an earlier transfer (type 4), its boot entries in place.
  transfer_system 4 5
  printf 'old\r\n' > "$panel/drives/c/RunOEM/SeqOnce/zelname.exe"
  type=0 address=5 target=""
  case $bad in
    address:*) address=${bad#address:} ;;
    panel:*) target=${bad#panel:} ;;
    type:*) type=${bad#type:} ;;
    missing:*) rm "$rt/${bad#missing:}" ;;
    brevant) rm -r "$rt/brevant" ;;
    package:*) printf '[GLOBAL]\r\nAddon=1\r\n[Package]\r\nViewer=1\r\n%s=1\r\n' "${bad#package:}" > "$rt/Install/install.ini" ;;
  esac
  before=$(panel_tree)
  transfer_system "$type" "$address" "" "$target"
  check "$bad: the staged job is still Typ=SYSTEM_SLOT" has_ini "$staging/hmi_inst.ini" GLOBAL Typ SYSTEM_SLOT
  check "$bad: the panel's drives are as they were" same_tree "$before"
  check "$bad: reported" grep -q 'nothing was transferred' "$out" "$pc/drives/c/temp/zelname.log"
  check "$bad: the run's end line" grep -q 'ZELNAME END (TransferSystem result=1' "$pc/drives/c/temp/zelname.log"
done

echo "--- deliveries that changed after the transfer: the panel refuses them and stays as it was"
for bad in 'byte:oem/hmi.ini' 'extra:oem/extra.dll' 'missing:oem/regie.hmi' 'hollow:brevant'; do
  make_worlds
  transfer_system 0 5
  f=$staging/${bad#*:}
  case $bad in
    byte:*) printf 'X' | dd of="$f" bs=1 seek=3 conv=notrunc status=none ;;
    extra:*) printf 'extra' > "$f" ;;
    missing:*) rm "$f" ;;
    hollow:*) rm -r "$f" ;;
  esac
  # What every boot does, job or not (the frame task's key setting at each
  # start of ZelName, the simulator's stand-in panel application), is done
  # once by a boot without the job; the refused boot must add nothing.
  mv "$staging" "$staging.aside"
  boot
  mv "$staging.aside" "$staging"
  before=$(panel_tree)
  boot
  log=$panel/drives/c/temp/zelname.log
  check "$bad: the panel's drives are as they were" same_tree "$before"
  check "$bad: the job stays staged" has_ini "$staging/hmi_inst.ini" GLOBAL Typ SYSTEM_Q6
  check "$bad: the log names the file" grep -qF "$(printf '%s' "${bad#*:}" | tr / '\\')" "$log"
  check "$bad: refused" grep -q 'nothing was installed, the job stays staged' "$log"
  check "$bad: the history's last record says refused" \
    bash -c "tr -d '\r' < '$panel/drives/f/zelname.history.txt' | grep '^Result=' | tail -n 1 | grep -qx 'Result=refused with nothing changed'"
done

[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"

#!/usr/bin/env bash
# A line of panels in one run: the engineering PC (examples/engineering-pc)
# transfers its project to the panels of a list
#   zelname "TransferProject|0|@d:\Projects\Line4\panels.txt|c:\Tools\english.txt|0"
# each panel a copy of examples/panel-xp with shares of its own:
#   PANEL1, PANEL2 (keep=1)  take their job and install it at their boot;
#   PANEL3                   its d: share is read-only (a file system of its
#                            own, mounted read-only; as root);
#   PANEL4                   already holds a staged job: left as it is;
#   PANEL5                   takes its job, which then changes on the panel:
#                            its delivery check refuses it at the boot;
#   PANEL9                   does not answer (no share).
# Then the panels boot (panel simulator), Status shows each panel's true
# state without changing anything, the summary, the result file and the
# histories agree, and a second run with the result file as its list takes
# only the panels that did not get their job.
#
#   fleet-journey.sh <work dir> <zelname> <panelsim>
#   fleet-journey.sh --wine <work dir> <zelname.exe>
#
# --wine: the engineering PC is a Wine prefix (scripts/world-to-prefix.sh;
# the panels' shares are its dosdevices/unc links) and the Windows build
# serves the list there, one process per panel; then Status runs there
# before any boot (the boots are the Linux build's part).
#
# Ends with "all checks passed" (exit 0) or the failed checks (exit 1).
set -uo pipefail

wine=0
if [ "${1:-}" = "--wine" ]; then wine=1; shift; fi
[ $# -ge $((3 - wine)) ] || { echo "usage: $0 [--wine] <work dir> <zelname> [<panelsim>]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)
zelname=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
panelsim=""
[ "$wine" = 0 ] && panelsim=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
prefix=$work/prefix-pc
failures=0

ok() { echo "ok:   $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # check <description> <command...>
  local what=$1; shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}
ini() { [ -f "$1" ] && tr -d '\r' < "$1" | sed -n "s/^$2=//p" | head -n 1; }
has() { grep -qF -- "$2" "$1"; }
# Checksums of every file below the panels' drives.
panel_sums() { (cd "$work" && find panel* -type f -exec md5sum {} + 2>/dev/null | sort); }

pc=$work/pc
project=$pc/drives/d/Projects/Line4
list='d:\Projects\Line4\panels.txt'
mounted=""
cleanup() { [ -n "$mounted" ] && umount -l "$mounted" 2>/dev/null; }
trap cleanup EXIT

rm -rf "$pc" "$work"/panel*
cp -r "$root/examples/engineering-pc" "$pc"
sed -i '/^\\\\PANEL1\\/d' "$pc/world.ini"
for n in 1 2 3 4 5; do
  panel=$work/panel$n
  cp -r "$root/examples/panel-xp" "$panel"
  sed -i "s/^ComputerName=.*/ComputerName=PANEL$n/" "$panel/world.ini"
  docs="$panel/drives/c/Documents and Settings"
  mkdir -p "$docs/All Users/Desktop" "$docs/All Users/start menu/programs/startup" \
           "$docs/All Users/Startmenü/Programme/autostart" \
           "$docs/Administrator/start menu/programs/startup" "$panel/drives/c/RunOEM/Seq"
  for d in c d e f; do
    awk -v line="\\\\\\\\PANEL$n\\\\$d\$=../panel$n/drives/$d" '{ print } /^\[Shares\]/ { print line }' \
      "$pc/world.ini" > "$pc/world.ini.new" && mv "$pc/world.ini.new" "$pc/world.ini"
  done
done
find "$pc" "$work"/panel* -name .keep -delete
cp "$zelname" "$project/zelname.exe"
# PANEL4 holds a job that its next boot installs.
mkdir -p "$work/panel4/drives/d/VELMORA"
printf '[GLOBAL]\r\nTyp=PROJECT\r\nKeepOEMFiles=0\r\nOnlyAddOnJobs=0\r\n' > "$work/panel4/drives/d/VELMORA/hmi_inst.ini"
panel4_job=$(md5sum < "$work/panel4/drives/d/VELMORA/hmi_inst.ini")
# PANEL3's d: share takes no file.
readonly_panel=0
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=8m tmpfs "$work/panel3/drives/d" 2>/dev/null; then
  mounted=$work/panel3/drives/d
  mount -o remount,ro "$mounted" 2>/dev/null && readonly_panel=1
fi
[ "$readonly_panel" = 1 ] || echo "note: PANEL3 is not read-only here (mounting needs root); it takes its job"
printf '# Line 4\r\nparallel=3\r\n\\\\PANEL1\r\n\\\\PANEL2  keep=1   # keeps its own files\r\n\r\n; the rest\r\n\\\\PANEL3\r\n\\\\PANEL4\r\n\\\\PANEL5\r\n\\\\PANEL9\r\n' \
  > "$project/panels.txt"

# zel <line> <output> [<answers>]: the engineering tool starts ZelName.
zel() {
  if [ "$wine" = 1 ]; then
    (cd "$work" && ZELNAME_TEST_PREFIX=1 timeout 600 bash "$here/wine-run.sh" --world "$prefix" \
       'd:\Projects\Line4\zelname.exe' "$1" >"$2" 2>"$2.err" </dev/null)
  else
    (cd "$work" && ZELNAME_WORLD=$pc ZELNAME_ANSWERS=${3:-} \
       timeout 600 "$project/zelname.exe" "$1" >"$2" 2>"$2.err" </dev/null)
  fi
}
# transfer <list> <output>: the engineering tool starts a run of the list.
transfer() { zel "TransferProject|0|@$1|c:\\Tools\\english.txt|0" "$2"; }

if [ "$wine" = 1 ]; then
  bash "$here/world-to-prefix.sh" --arch-of "$zelname" "$pc" "$prefix" >"$work/prefix.log" 2>&1 ||
    { echo "FAIL: world-to-prefix for the engineering PC (see $work/prefix.log)"; exit 1; }
fi

echo "--- a bad list touches no panel"
printf '\\\\PANEL1\r\nPANEL2\r\n' > "$project/bad.txt"
before=$(panel_sums)
transfer 'd:\Projects\Line4\bad.txt' "$work/bad.out"
check "the bad list is refused with its line number" has "$pc/drives/c/temp/zelname.log" 'line 2: "PANEL2" is no panel'
check "no panel changed" [ "$(panel_sums)" = "$before" ]

echo "--- the list's run"
transfer "$list" "$work/run1.out"
rc=$?
cat "$work/run1.out"
result=$project/panels.result.txt
expected=2
[ "$readonly_panel" = 1 ] && expected=3
check "the exit code counts the panels without their job ($expected)" [ "$rc" = "$expected" ]
for n in 1 2 5; do
  check "PANEL$n: job staged in the summary" grep -qE "^\\\\\\\\PANEL$n +job staged" "$work/run1.out"
  check "PANEL$n: the job file and the manifest are on the panel" \
    [ "$(ini "$work/panel$n/drives/d/VELMORA/hmi_inst.ini" Typ)" = PROJECT -a -s "$work/panel$n/drives/d/VELMORA/delivery.sha256" ]
  check "PANEL$n: its own log" has "$project/panels.logs/PANEL$n.log" 'TransferProject|0|\\PANEL'"$n"
done
check "PANEL2: its KeepOEMFiles value" [ "$(ini "$work/panel2/drives/d/VELMORA/hmi_inst.ini" KeepOEMFiles)" = 1 ]
check "PANEL1: the run's KeepOEMFiles value" [ "$(ini "$work/panel1/drives/d/VELMORA/hmi_inst.ini" KeepOEMFiles)" = 0 ]
if [ "$readonly_panel" = 1 ]; then
  check "PANEL3 (read-only share): failed or refused, with the reason" \
    grep -qE '^\\\\PANEL3 +(failed|refused) .*(read-only|Access|cannot be made)' "$work/run1.out"
  check "PANEL3: no job file" test ! -e "$work/panel3/drives/d/VELMORA/hmi_inst.ini"
fi
check "PANEL4: refused, it holds a staged job" grep -qE '^\\\\PANEL4 +refused .*already holds a staged job \(Typ=PROJECT' "$work/run1.out"
check "PANEL4: its job is left as it was" [ "$(md5sum < "$work/panel4/drives/d/VELMORA/hmi_inst.ini")" = "$panel4_job" ]
check "PANEL9: refused, it cannot be reached" grep -qE '^\\\\PANEL9 +refused .*cannot be reached at \\\\PANEL9' "$work/run1.out"
check "the result file beside the list" test -s "$result"
check "the result file lists PANEL4 and PANEL9 for a second run" \
  [ "$(grep -c -E '^\\\\PANEL(4|9)' "$result")" = 2 ]
check "the result file does not list the staged panels" [ "$(grep -c -E '^\\\\PANEL(1|2|5)' "$result")" = 0 ]
check "the result file holds the summary table" grep -qE '^# \\\\PANEL1 +job staged' "$result"

# The manifests' digests as the transfer staged them.
declare -A digest
for n in 1 2 5; do digest[$n]=$(sha256sum < "$work/panel$n/drives/d/VELMORA/delivery.sha256" | cut -d' ' -f1); done
# The lines of one panel's status.
status_of() { awk -v p="\\\\\\\\PANEL$1" '$0 == p {on = 1; next} /^\\\\/ {on = 0} on' "$work/status.out"; }

if [ "$wine" = 1 ]; then
  echo "--- Status of the list before the boots (Windows build)"
  before=$(panel_sums)
  zel "Status|@$list" "$work/status.out"
  tr -d '\r' < "$work/status.out" > "$work/status.txt" && mv "$work/status.txt" "$work/status.out"
  cat "$work/status.out"
  check "Status changed nothing on any panel" [ "$(panel_sums)" = "$before" ]
  for n in 1 2 5; do
    check "PANEL$n: its staged job with the digest the run staged" \
      bash -c "s=\$(cat); grep -q 'staged job:  PROJECT' <<<\"\$s\" && grep -q 'manifest:    ${digest[$n]}' <<<\"\$s\"" < <(status_of $n)
  done
  check "PANEL4: its own staged job, without a manifest" \
    bash -c "s=\$(cat); grep -q 'staged job:  PROJECT' <<<\"\$s\" && grep -q 'manifest:    none' <<<\"\$s\"" < <(status_of 4)
  check "PANEL9: cannot be reached" bash -c "grep -q 'cannot be reached' <<<\"\$(cat)\"" < <(status_of 9)
  if [ "$failures" = 0 ]; then echo "all checks passed"; exit 0; fi
  echo "$failures check(s) failed"
  exit 1
fi

echo "--- PANEL5's delivery changes on the panel; the panels boot"
echo "changed" >> "$work/panel5/drives/d/VELMORA/oem/hmi/hmi.ver"
for n in 1 2 4 5; do
  timeout 600 "$panelsim" --zelname "$zelname" --clock-speed 20 --max-boots 4 \
    --answers 'restart the comuter=Yes' --output "$work/boot$n.out" "$work/panel$n" >"$work/panelsim$n.out" 2>&1 ||
    fail "PANEL$n: the boots ended with an error (see $work/panelsim$n.out)"
done

echo "--- Status of the list changes nothing and shows each panel's state"
before=$(panel_sums)
zel "Status|@$list" "$work/status.out"
cat "$work/status.out"
check "Status changed nothing on any panel" [ "$(panel_sums)" = "$before" ]
for n in 1 2 4; do
  check "PANEL$n: no staged job, the last record installed" \
    bash -c "s=\$(cat); grep -q 'staged job:  none' <<<\"\$s\" && grep -qE 'PROJECT  installed, 0 error' <<<\"\$s\"" < <(status_of $n)
done
for n in 1 2; do
  check "PANEL$n: the history's manifest is the one the run staged" \
    has "$work/panel$n/drives/f/zelname.history.txt" "Manifest=${digest[$n]}"
  check "PANEL$n: one record" [ "$(grep -c '^\[Record' "$work/panel$n/drives/f/zelname.history.txt")" = 1 ]
done
check "PANEL5: the job stays staged, with the digest the run staged" \
  bash -c "s=\$(cat); grep -q 'staged job:  PROJECT' <<<\"\$s\" && grep -q 'manifest:    ${digest[5]}' <<<\"\$s\"" < <(status_of 5)
check "PANEL5: the record says refused, with the reason" \
  bash -c "s=\$(cat); grep -q 'refused with nothing changed' <<<\"\$s\" && grep -q 'differ from the manifest' <<<\"\$s\"" < <(status_of 5)
check "PANEL9: cannot be reached" bash -c "grep -q 'cannot be reached' <<<\"\$(cat)\"" < <(status_of 9)
check "PANEL3: no record" bash -c "grep -q 'history:     no record' <<<\"\$(cat)\"" < <(status_of 3)

echo "--- a second run takes the result file as its list"
transfer 'd:\Projects\Line4\panels.result.txt' "$work/run2.out"
rc2=$?
cat "$work/run2.out"
check "the second run served only the panels without their job" \
  [ "$(grep -cE '^\\\\PANEL' "$work/run2.out")" = "$expected" ]
check "PANEL4, installed meanwhile, gets its job now" grep -qE '^\\\\PANEL4 +job staged' "$work/run2.out"
check "the second run's exit code" [ "$rc2" = $((expected - 1)) ]

echo "--- a run cancelled at its start serves no further panel"
printf 'parallel=1\r\n\\\\PANEL1\r\n\\\\PANEL2\r\n\\\\PANEL5\r\n' > "$project/cancel.txt"
rm -rf "$work/panel2/drives/d/VELMORA"
zel 'TransferProject|0|@d:\Projects\Line4\cancel.txt|c:\Tools\english.txt|0' "$work/cancel.out" \
  $'Panel list: Project transfer=cmdCancel\nPanel list: Project transfer=Yes' 
rc3=$?
cat "$work/cancel.out"
check "the panels after the first are cancelled" [ "$(grep -cE '^\\\\PANEL(2|5) +cancelled +.*not started' "$work/cancel.out")" = 2 ]
check "a cancelled panel is left as it was" test ! -e "$work/panel2/drives/d/VELMORA"
check "the first panel ended whole (its job, or none)" \
  bash -c "grep -qE '^\\\\\\\\PANEL1 +(job staged|cancelled)' '$work/cancel.out'"
check "the cancelled run's exit code counts the cancelled panels" [ "$rc3" -ge 2 ]

if [ "$failures" = 0 ]; then echo "all checks passed"; exit 0; fi
echo "$failures check(s) failed"
exit 1

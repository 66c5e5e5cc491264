#!/usr/bin/env bash
# A line of panels in one run, measured: the project of 5,938 files
# (110 MB, as scripts/bench-job.sh makes it) transferred from the example
# engineering PC to 1, 4 and 16 simulated panels (copies of the example
# panel, each with shares of its own, all served at once: parallel=<n>),
# without and with the world's throttle of each panel's d: share
# ([Throttle] \\PANELn\d$=<Mbit/s>, default 100). Prints per case the wall
# time, the slowest panel's seconds, the sum of the panels' seconds and the
# peak memory of the largest process (the run's own or one panel's).
#
#   bench-fleet.sh <zelname> [<Mbit/s>] [<counts>...]
#
# Needs about 1.9 GB per 16 panels in /tmp (or BENCH_DIR).
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 <zelname> [<Mbit/s>] [<counts>...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
zelname=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
rate=${2:-100}
shift; shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 4 16)

work=$(mktemp -d "${BENCH_DIR:-/tmp}/zel-fleet-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The project generator of bench-job.sh.
eval "$(sed -n '/^make_project_files() {/,/^}/p' "$here/scripts/bench-job.sh")"
project_template=$work/project
make_project_files "$project_template"
count=$(find "$project_template" "$here/examples/engineering-pc/drives/d/Projects/Line4" -type f | wc -l)
echo "project: $((count + 1)) files (with zelname.exe), $(du -sm "$project_template" | cut -f1) MB; throttle $rate Mbit/s"

make_fleet() {  # <n> <throttle 0|1>
  local n=$1 throttle=$2 w=$work/fleet
  rm -rf "$w"
  mkdir -p "$w"
  cp -r "$here/examples/engineering-pc" "$w/pc"
  sed -i '/^\\\\PANEL1\\/d' "$w/pc/world.ini"
  local project=$w/pc/drives/d/Projects/Line4
  cp "$zelname" "$project/zelname.exe"
  cp -r "$project_template/." "$project/"
  printf 'parallel=%s\r\n' "$n" > "$project/panels.txt"
  [ "$throttle" = 1 ] && printf '\n[Throttle]\n' >> "$w/pc/world.ini"
  for i in $(seq 1 "$n"); do
    local p=$w/panel$i
    cp -r "$here/examples/panel-xp" "$p"
    local docs="$p/drives/c/Documents and Settings"
    mkdir -p "$docs/All Users/Desktop" "$docs/All Users/start menu/programs/startup" \
             "$docs/All Users/Startmenü/Programme/autostart" \
             "$docs/Administrator/start menu/programs/startup" "$p/drives/c/RunOEM/Seq"
    for d in c d e f; do
      awk -v line="\\\\\\\\PANEL$i\\\\$d\$=../panel$i/drives/$d" '{ print } /^\[Shares\]/ { print line }' \
        "$w/pc/world.ini" > "$w/pc/world.ini.new" && mv "$w/pc/world.ini.new" "$w/pc/world.ini"
    done
    [ "$throttle" = 1 ] && printf '\\\\PANEL%s\\d$=%s\n' "$i" "$rate" >> "$w/pc/world.ini"
    printf '\\\\PANEL%s\r\n' "$i" >> "$project/panels.txt"
  done
  find "$w" -name .keep -delete
}

printf '%-7s %-9s %9s %9s %9s %12s\n' panels throttle wall_s slowest_s sum_s peak_MB
for throttle in 0 1; do
  for n in "${counts[@]}"; do
    make_fleet "$n" "$throttle"
    sync
    w=$work/fleet
    project=$w/pc/drives/d/Projects/Line4
    start=$(date +%s%N)
    (cd "$w" && ZELNAME_WORLD=$w/pc ZELNAME_ANSWERS='Panel list: Project transfer=CmdEnd' \
       /usr/bin/time -f '%M' -o "$work/time.txt" "$project/zelname.exe" \
       'TransferProject|0|@d:\Projects\Line4\panels.txt|c:\Tools\english.txt|0' >"$work/out.txt" 2>&1 </dev/null) || true
    end=$(date +%s%N)
    staged=$(grep -cE '^\\\\PANEL[0-9]+ +job staged' "$work/out.txt" || true)
    [ "$staged" = "$n" ] || { echo "only $staged of $n panels staged:"; cat "$work/out.txt"; exit 1; }
    read -r slowest sum < <(grep -E '^\\\\PANEL' "$work/out.txt" | awk '{ s = $6 + 0; t += s; if (s > m) m = s } END { printf "%.1f %.1f\n", m, t }')
    # GNU time's peak is the largest of the run's process and its panels'
    # processes (each a process of its own, ended and waited for).
    peak_kb=$(tail -n 1 "$work/time.txt")
    printf '%-7s %-9s %9.1f %9s %9s %12.1f\n' "$n" "$([ "$throttle" = 1 ] && echo "${rate}Mbit" || echo none)" \
      "$(awk -v a="$start" -v b="$end" 'BEGIN { print (b - a) / 1e9 }')" "$slowest" "$sum" \
      "$(awk -v k="$peak_kb" 'BEGIN { print k / 1024 }')"
  done
done

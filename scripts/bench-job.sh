#!/usr/bin/env bash
# The whole job as a user meets it: a project of 5,938 files (110 MB) goes
# from the example engineering PC to the example panel (transfer) and is
# installed there at the panel's next boot (panel simulator), with the
# program's fixed waits sped up 100 times. Timed against two cp -r copies of
# the same files (the transfer's and the installation's), the two taking
# turns; prints the median of each and the median ratio. Then counts the
# work of one job: system calls (strace -c -f) and user-space instructions
# (callgrind) of the transfer and of the installation.
#
#   bash scripts/bench-job.sh [runs] [zelname panelsim]...
#
# Without binaries it builds build/bench-copy (Release). Several pairs of
# binaries (e.g. before and after a change) are measured in the same run,
# in turns. BENCH_DIR chooses where the worlds are made (default /tmp;
# about 0.5 GB a pair). BENCH_COUNTS=0 skips the counts, BENCH_CALLGRIND=0
# the instruction counts (slow); BENCH_KEEP=<folder> keeps their files
# (strace -c tables, callgrind profiles) there.
#
#   bash scripts/bench-job.sh --wine [runs] [zelname.exe]...
#
# The Windows build under Wine: the installation of the same project, staged
# in a prefix made from the example panel, against xcopy /e of the same
# files in the same prefix. The Windows build's waits run in real time
# (about 10 s of the installation).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
wine=0
if [ "${1:-}" = "--wine" ]; then wine=1; shift; fi
runs=${1:-5}
shift || true

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now() { date +%s%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'; }

work=$(mktemp -d "${BENCH_DIR:-/tmp}/zel-job-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The project of the measurement: the example project with 5,000 pictures
# of 20 KiB, 300 user-mask files and four connection folders with 100
# pictures and 50 user-mask files each.
make_project_files() {  # <project folder>
  python3 - "$1" <<'EOF'
import os, sys
p = sys.argv[1]
blob = os.urandom(20 * 1024)
def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
for i in range(5000):
    put(os.path.join(p, "pic%04d.bmp" % i), blob[i % 97:] + blob[:i % 97])
for i in range(300):
    put(os.path.join(p, "usermask", "um%03d.q6m" % i), b"[MASK]\r\nId=%d\r\n" % i + blob[:8000])
for c in range(1, 5):
    conn = os.path.join(p, "conn_%d" % c)
    for i in range(100):
        put(os.path.join(conn, "cpic%03d.bmp" % i), blob)
    for i in range(50):
        put(os.path.join(conn, "usermask", "cum%02d.q6m" % i), b"[MASK]\r\n" + blob[:4000])
EOF
}

make_worlds() {  # <folder>: engineering-pc and panel-xp in it, as project-journey.sh makes them
  local w=$1 zelname=$2
  rm -rf "$w"
  mkdir -p "$w"
  cp -r "$here/examples/engineering-pc" "$w/engineering-pc"
  cp -r "$here/examples/panel-xp" "$w/panel-xp"
  find "$w/engineering-pc" "$w/panel-xp" -name .keep -delete
  local docs="$w/panel-xp/drives/c/Documents and Settings"
  mkdir -p "$docs/All Users/Desktop" "$docs/All Users/start menu/programs/startup" \
           "$docs/All Users/Startmenü/Programme/autostart" \
           "$docs/Administrator/start menu/programs/startup" "$w/panel-xp/drives/c/RunOEM/SeqOnce"
  [ -n "$zelname" ] && cp "$zelname" "$w/engineering-pc/drives/d/Projects/Line4/zelname.exe"
  cp -r "$project_template/." "$w/engineering-pc/drives/d/Projects/Line4/"
}

project_template=$work/project
make_project_files "$project_template"
count=$(find "$project_template" "$here/examples/engineering-pc/drives/d/Projects/Line4" -type f | wc -l)
echo "project: $((count + 1)) files (with zelname.exe), $(du -sm "$project_template" | cut -f1) MB generated"

# Two cp -r copies of the project: into a staging folder, and from there
# into the installed folder.
two_copies() {  # prints seconds
  local src=$work/copies/Line4
  rm -rf "$work/copies"
  mkdir -p "$work/copies"
  cp -r "$here/examples/engineering-pc/drives/d/Projects/Line4" "$src"
  cp -r "$project_template/." "$src/"
  sync
  local a b
  a=$(now)
  cp -r "$src" "$work/copies/staged"
  cp -r "$work/copies/staged" "$work/copies/installed"
  b=$(now)
  secs "$a" "$b"
}

if [ "$wine" = 1 ]; then
  # ---- the Windows build's installation under Wine, against xcopy /e
  exes=("$@")
  if [ ${#exes[@]} -eq 0 ]; then
    exes=("$here/build/win-x86_64/app/zelname.exe")
  fi
  bash "$here/scripts/wine.sh" --build >/dev/null 2>&1 || { echo "Wine does not run here"; exit 77; }
  stage() {  # <world folder> <zelname.exe>: transfer natively is not possible; stage by hand
    local w=$1
    make_worlds "$w" ""
    local s=$w/panel-xp/drives/d/VELMORA
    # What a transfer stages: the example's staged layout plus the pictures
    # and masks where the project file set puts them.
    mkdir -p "$s"
    cp -r "$here/examples/sample-project/." "$s/"
    python3 - "$project_template" "$s/oem" <<'EOF'
import os, shutil, sys
src, oem = sys.argv[1], sys.argv[2]
for name in os.listdir(src):
    p = os.path.join(src, name)
    if name.endswith(".bmp"):
        os.makedirs(os.path.join(oem, "hmi"), exist_ok=True)
        shutil.copy2(p, os.path.join(oem, "hmi", name))
for name in os.listdir(os.path.join(src, "usermask")):
    os.makedirs(os.path.join(oem, "hmi", "usermask"), exist_ok=True)
    shutil.copy2(os.path.join(src, "usermask", name), os.path.join(oem, "hmi", "usermask", name))
for c in range(1, 5):
    cs = os.path.join(src, "conn_%d" % c)
    co = os.path.join(oem, "conn_%d" % c)
    for name in os.listdir(cs):
        if name.endswith(".bmp"):
            os.makedirs(os.path.join(co, "hmi"), exist_ok=True)
            shutil.copy2(os.path.join(cs, name), os.path.join(co, "hmi", name))
    for name in os.listdir(os.path.join(cs, "usermask")):
        os.makedirs(os.path.join(co, "hmi", "usermask"), exist_ok=True)
        shutil.copy2(os.path.join(cs, "usermask", name), os.path.join(co, "hmi", "usermask", name))
EOF
    mkdir -p "$w/panel-xp/drives/c/RunOEM/Seq"
    cp "$2" "$w/panel-xp/drives/c/RunOEM/Seq/zelname.exe"
    bash "$here/scripts/world-to-prefix.sh" --arch-of "$2" "$w/panel-xp" "$w/prefix" >/dev/null 2>&1
  }
  declare -A t=()
  for ((r = 0; r < runs; r++)); do
    for ((k = 0; k <= ${#exes[@]}; k++)); do
      i=$(((k + r) % (${#exes[@]} + 1)))
      w=$work/w$i
      if [ "$i" = "${#exes[@]}" ]; then
        stage "$w" "${exes[0]}"
        a=$(now)
        WINEPREFIX=$w/prefix bash "$here/scripts/wine.sh" xcopy /e /i /q 'd:\VELMORA\oem' 'f:\copy' \
          >/dev/null 2>&1
        b=$(now)
        t[xcopy]+="$(secs "$a" "$b") "
      else
        stage "$w" "${exes[$i]}"
        a=$(now)
        ZELNAME_TEST_PREFIX=1 timeout 1800 bash "$here/scripts/wine-run.sh" --world "$w/prefix" \
          'c:\RunOEM\Seq\zelname.exe' >/dev/null 2>&1 || true
        b=$(now)
        [ -e "$w/panel-xp/drives/f/oem/hmi/pic4999.bmp" ] || echo "not installed: $w" >&2
        t[$i]+="$(secs "$a" "$b") "
      fi
    done
  done
  mx=$(echo "${t[xcopy]}" | tr ' ' '\n' | grep . | median)
  echo "xcopy /e: median ${mx} s (${t[xcopy]})"
  for ((i = 0; i < ${#exes[@]}; i++)); do
    m=$(echo "${t[$i]}" | tr ' ' '\n' | grep . | median)
    echo "${exes[$i]}: installation median $m s, ratio to xcopy /e $(awk -v a="$m" -v b="$mx" 'BEGIN { printf "%.2f", a / b }') (${t[$i]})"
  done
  exit 0
fi

# ---- Linux build
pairs=("$@")
if [ ${#pairs[@]} -eq 0 ]; then
  build=$here/build/bench-copy
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BENCH=ON \
    -DZEL_TESTS=OFF >/dev/null
  cmake --build "$build" --target zelname panelsim -j2 | tail -n 1
  pairs=("$build/app/zelname" "$build/tools/panelsim/panelsim")
fi
n=$((${#pairs[@]} / 2))

# job <pair index> <world folder>: transfer, then the panel's boots; prints seconds
transfer() {  # <zelname> <world>
  ZELNAME_WORLD=$2/engineering-pc ZELNAME_VIEW=plain ZELNAME_CLOCK_SPEED=100 timeout 900 \
    "$1" 'TransferProject|0|\\PANEL1|c:\Tools\english.txt|0' >"$2/transfer.out" 2>&1 </dev/null
}
install() {  # <zelname> <panelsim> <world>
  timeout 900 "$2" --zelname "$1" --clock-speed 100 --max-boots 3 --output "$3/boot.out" \
    "$3/panel-xp" >"$3/panelsim.out" 2>&1
}
job() {
  local z=${pairs[$((2 * $1))]} ps=${pairs[$((2 * $1 + 1))]} w=$2
  make_worlds "$w" "$z"
  sync
  local a b
  a=$(now)
  transfer "$z" "$w" || echo "transfer failed: $w/transfer.out" >&2
  install "$z" "$ps" "$w" || echo "installation failed: $w/panelsim.out" >&2
  b=$(now)
  [ -e "$w/panel-xp/drives/f/oem/hmi/pic4999.bmp" ] || echo "not installed: $w" >&2
  secs "$a" "$b"
}

declare -A t=()
for ((r = 0; r < runs; r++)); do
  for ((k = 0; k <= n; k++)); do
    i=$(((k + r) % (n + 1)))
    if [ "$i" = "$n" ]; then
      t[cp]+="$(two_copies) "
    else
      t[$i]+="$(job "$i" "$work/w$i") "
    fi
  done
done
echo
echo "whole job (transfer + installation, waits sped up 100x), median of $runs runs, load: $(cut -d' ' -f1-3 /proc/loadavg)"
mcp=$(echo "${t[cp]}" | tr ' ' '\n' | grep . | median)
printf '  %-44s %9s %8s   %s\n' what seconds ratio runs
printf '  %-44s %9s %8s   %s\n' "two cp -r copies" "$mcp" 1.00 "${t[cp]}"
for ((i = 0; i < n; i++)); do
  m=$(echo "${t[$i]}" | tr ' ' '\n' | grep . | median)
  printf '  %-44s %9s %8s   %s\n' "${pairs[$((2 * i))]}" "$m" \
    "$(awk -v a="$m" -v b="$mcp" 'BEGIN { printf "%.2f", a / b }')" "${t[$i]}"
done

[ "${BENCH_COUNTS:-1}" = 0 ] && exit 0
command -v strace >/dev/null || { echo "strace missing: no system-call counts"; exit 0; }
echo
echo "work of one job (system calls: strace -c -f; instructions: callgrind, user space)"
printf '  %-44s %14s %14s %14s %14s\n' binary "transfer calls" "install calls" "transfer Ir" "install Ir"
files=$((count + 1))
per_file() { [ "$1" = - ] && echo - || awk -v a="$1" -v n="$files" 'BEGIN { printf "%.0f", a / n }'; }
total_calls() { awk '/ total$/ { print $4 }' "$1"; }
ir() { local s=0 f; for f in "$@"; do [ -e "$f" ] && s=$((s + $(awk '/^summary:/ { print $2 }' "$f"))); done; echo $s; }
# The SHA-256 block function: valgrind's processor has no SHA extensions, so
# under callgrind it runs the portable code that the machine itself skips.
sha_ir() { callgrind_annotate "$1" 2>/dev/null | awk '/Sha256::Blocks/ { gsub(",", "", $1); s += $1 } END { printf "%.0f\n", s }'; }
for ((i = 0; i < n; i++)); do
  z=${pairs[$((2 * i))]} ps=${pairs[$((2 * i + 1))]} w=$work/c$i
  make_worlds "$w" "$z"
  ZELNAME_WORLD=$w/engineering-pc ZELNAME_VIEW=plain ZELNAME_CLOCK_SPEED=100 strace -f -c -o "$w/transfer.strace" \
    "$z" 'TransferProject|0|\\PANEL1|c:\Tools\english.txt|0' >/dev/null 2>&1 </dev/null
  strace -f -c -o "$w/install.strace" "$ps" --zelname "$z" --clock-speed 100 --max-boots 3 \
    "$w/panel-xp" >/dev/null 2>&1
  tc=$(total_calls "$w/transfer.strace") ic=$(total_calls "$w/install.strace")
  if [ -n "${BENCH_KEEP:-}" ]; then
    mkdir -p "$BENCH_KEEP/$i"
    cp "$w"/*.strace "$BENCH_KEEP/$i/"
  fi
  tir=- iir=- tsha=- isha=-
  if [ "${BENCH_CALLGRIND:-1}" != 0 ] && command -v valgrind >/dev/null; then
    make_worlds "$w" "$z"
    ZELNAME_WORLD=$w/engineering-pc ZELNAME_VIEW=plain ZELNAME_CLOCK_SPEED=100 valgrind --tool=callgrind \
      --callgrind-out-file="$w/transfer.cg" "$z" 'TransferProject|0|\\PANEL1|c:\Tools\english.txt|0' \
      >/dev/null 2>&1 </dev/null
    tir=$(ir "$w/transfer.cg")
    # The first boot installs the project; it runs here without the simulator.
    ZELNAME_WORLD=$w/panel-xp ZELNAME_VIEW=plain ZELNAME_CLOCK_SPEED=100 timeout 1800 valgrind \
      --tool=callgrind --callgrind-out-file="$w/install.cg" "$z" >/dev/null 2>&1 </dev/null || true
    iir=$(ir "$w/install.cg")
    tsha=$((tir - $(sha_ir "$w/transfer.cg"))) isha=$((iir - $(sha_ir "$w/install.cg")))
  fi
  printf '  %-44s %14s %14s %14s %14s\n' "$z" "$tc" "$ic" "$tir" "$iir"
  printf '  %-44s %14s %14s %14s %14s\n' "  per file ($files)" "$(per_file "$tc")" "$(per_file "$ic")" \
    "$(per_file "$tir")" "$(per_file "$iir")"
  printf '  %-44s %14s %14s %14s %14s\n' "  per file, without SHA-256 blocks" "" "" \
    "$(per_file "$tsha")" "$(per_file "$isha")"
  [ -n "${BENCH_KEEP:-}" ] && { cp "$w"/*.cg "$BENCH_KEEP/$i/" 2>/dev/null || true; }
done

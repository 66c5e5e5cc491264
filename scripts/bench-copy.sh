#!/usr/bin/env bash
# Times the copy-job engine (Linux build, status line on and off) against
# cp -r, cp -a and rsync -a on two trees, 10,000 files of 4 KiB and 40 files
# of 25 MiB, each copied to a new folder on the same disk. Prints the median
# of several runs, each tool's ratio to cp -r, cp -a and rsync -a (the goals
# are 1.3 against cp -r and 1.0 against cp -a) and the peak memory of every
# tool; the peak memory of the engine on a tree of 1,000 files shows how it
# grows with the count. Then the work per file on the small tree: system
# calls (strace -c -f) and user-space instructions (callgrind) of the
# engine, cp -a and cp -r; timings on a loaded machine vary, these do not.
#
#   bash scripts/bench-copy.sh [runs] [copy_tree]...      (default 5)
#
# Further copy_tree binaries (e.g. one built before a change) are measured
# beside the engine, as engine-2, engine-3 ...
# BENCH_DIR chooses where the trees are made (default /tmp); about 2.2 GB.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
shift || true
others=("$@")
build=$here/build/bench-copy

bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BENCH=ON \
  -DZEL_TESTS=OFF >/dev/null
cmake --build "$build" --target copy_tree -j2 | tail -n 1
copy_tree=$build/bench/copy_tree

work=$(mktemp -d "${BENCH_DIR:-/tmp}/zel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "making the trees in $work ..."
python3 - "$work" <<'EOF'
import os, sys
work = sys.argv[1]
def tree(name, folders, per_folder, size):
    for d in range(folders):
        folder = os.path.join(work, name, "d%03d" % d) if folders > 1 else os.path.join(work, name)
        os.makedirs(folder, exist_ok=True)
        for f in range(per_folder):
            with open(os.path.join(folder, "f%05d.dat" % f), "wb") as out:
                out.write(os.urandom(size))
tree("small", 100, 100, 4096)          # 10,000 files of 4 KiB
tree("big", 1, 40, 25 * 1024 * 1024)   # 40 files of 25 MiB
tree("few", 10, 100, 4096)             # 1,000 files of 4 KiB (memory only)
EOF
sync

tools=(engine-plain engine-view)
for ((o = 0; o < ${#others[@]}; o++)); do tools+=("engine-$((o + 2))"); done
tools+=(cp cp-a rsync)

# make_command <tool> <source> <target>: the copy command in the array cmd
make_command() {
  case $1 in
    engine-plain) cmd=("$copy_tree" --view plain "$2" "$3") ;;
    engine-view) cmd=("$copy_tree" --view terminal "$2" "$3") ;;
    engine-*) cmd=("${others[$((${1#engine-} - 2))]}" --view plain "$2" "$3") ;;
    cp) cmd=(cp -r "$2" "$3") ;;
    cp-a) cmd=(cp -a "$2" "$3") ;;
    rsync) cmd=(rsync -a "$2/" "$3/") ;;
  esac
}

# The status line goes to stderr, which is thrown away with the rest.
run() {
  make_command "$@"
  "${cmd[@]}" >/dev/null 2>&1
}

# seconds <tool> <tree>: one timed copy to a fresh target
seconds() {
  local target=$work/out
  rm -rf "$target"
  sync
  local start end
  start=$(date +%s%N)
  run "$1" "$work/$2" "$target"
  end=$(date +%s%N)
  rm -rf "$target"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
}

# peak_kib <tool> <tree>: maximum resident set size of one copy
peak_kib() {
  local target=$work/out
  rm -rf "$target"
  make_command "$1" "$work/$2" "$target"
  /usr/bin/time -f '%M' -o "$work/rss" "${cmd[@]}" >/dev/null 2>&1
  rm -rf "$target"
  cat "$work/rss"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for tree in small big; do
  declare -A times=()
  for ((r = 0; r < runs; r++)); do
    # The tools take turns in a rotating order, so none always runs first.
    for ((k = 0; k < ${#tools[@]}; k++)); do
      tool=${tools[$(((k + r) % ${#tools[@]}))]}
      times[$tool]+="$(seconds "$tool" "$tree") "
    done
  done
  echo
  case $tree in
    small) echo "tree: 10,000 files of 4 KiB (100 folders), median of $runs runs" ;;
    big) echo "tree: 40 files of 25 MiB, median of $runs runs" ;;
  esac
  declare -A med=()
  for tool in "${tools[@]}"; do
    med[$tool]=$(echo "${times[$tool]}" | tr ' ' '\n' | grep . | median)
  done
  printf '  %-14s %9s %10s %10s %12s %12s\n' tool seconds "ratio cp" "ratio cp-a" "ratio rsync" \
    "peak KiB"
  for tool in "${tools[@]}"; do
    rc=$(awk -v a="${med[$tool]}" -v b="${med[cp]}" 'BEGIN { printf "%.2f", a / b }')
    ra=$(awk -v a="${med[$tool]}" -v b="${med[cp-a]}" 'BEGIN { printf "%.2f", a / b }')
    rr=$(awk -v a="${med[$tool]}" -v b="${med[rsync]}" 'BEGIN { printf "%.2f", a / b }')
    printf '  %-14s %9s %10s %10s %12s %12s\n' "$tool" "${med[$tool]}" "$rc" "$ra" "$rr" \
      "$(peak_kib "$tool" "$tree")"
  done
  echo "  runs (s): engine-plain ${times[engine-plain]}| cp ${times[cp]}"
  unset times med
done

echo
echo "engine peak memory by file count (KiB): 1,000 files $(peak_kib engine-view few)," \
  "10,000 files $(peak_kib engine-view small)"

# Work per file on the small tree: independent of the machine's load.
echo
echo "load while timing: $(cut -d' ' -f1-3 /proc/loadavg)"
files=10000
counted=(engine-plain)
for ((o = 0; o < ${#others[@]}; o++)); do counted+=("engine-$((o + 2))"); done
counted+=(cp-a cp)
echo "work per file, 10,000 files of 4 KiB (system calls: strace -c -f; instructions: callgrind)"
printf '  %-14s %14s %18s\n' tool "calls/file" "instructions/file"
for tool in "${counted[@]}"; do
  target=$work/out
  rm -rf "$target"
  make_command "$tool" "$work/small" "$target"
  calls=-
  if command -v strace >/dev/null; then
    strace -f -c -o "$work/strace" "${cmd[@]}" >/dev/null 2>&1
    calls=$(awk -v n=$files '/ total$/ { printf "%.1f", $4 / n }' "$work/strace")
  fi
  rm -rf "$target"
  instructions=-
  if command -v valgrind >/dev/null; then
    valgrind --tool=callgrind --callgrind-out-file="$work/cg" "${cmd[@]}" >/dev/null 2>&1
    instructions=$(awk -v n=$files '/^summary:/ { printf "%.0f", $2 / n }' "$work/cg")
  fi
  rm -rf "$target"
  printf '  %-14s %14s %18s\n' "$tool" "$calls" "$instructions"
done

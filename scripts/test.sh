#!/usr/bin/env bash
# Builds both builds (Linux; Windows i686 and x86_64 with mingw-w64) and runs
# every test: natively, under sanitizers, under Wine, and the fuzzers for a
# bounded time. Ends with the time of each stage, a line "total: N min" and
# one line "N passed, M failed, K skipped".
#
#   scripts/test.sh           everything; what CI runs
#   scripts/test.sh --quick   the Linux build and its tests only (no
#                             sanitizers, no Windows builds, no Wine, no fuzzers)
#
# Two lanes run side by side: the native lane (Linux, sanitizers, fuzzers)
# and the Windows lane (both Windows builds, their tests under Wine, then the
# Wine journeys, ZEL_WINE_PARALLEL of them at a time, each in prefixes of its
# own). Compiled objects come from ccache where an earlier build made them.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

t0=$(date +%s)
jobs=${ZEL_JOBS:-2}
wine_parallel=${ZEL_WINE_PARALLEL:-2}
fuzz_seconds=${ZEL_FUZZ_SECONDS:-20}
logs=$root/build/test-logs
rm -rf "$logs"
mkdir -p "$logs/counts" "$logs/stages"

# The packages come first, a stage of their own (quick when all are there).
echo "== install-deps"
if ! bash scripts/install-deps.sh >"$logs/install-deps.log" 2>&1; then
  tail -n 40 "$logs/install-deps.log" | sed 's/^/[install-deps] /'
  echo "installing the build dependencies failed (log: $logs/install-deps.log)"
  exit 1
fi
echo "$(($(date +%s) - t0))" >"$logs/stages/install-deps"

ccache_stats() {  # hits and compilations so far, from ccache's counters
  command -v ccache >/dev/null || { echo "0 0"; return; }
  ccache --print-stats 2>/dev/null | awk -F'\t' '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { h += $2 }
    $1 == "cache_miss" { m += $2 }
    END { print h + 0, h + m + 0 }'
}
read -r ccache_hits0 ccache_calls0 < <(ccache_stats)

count() {  # count <name> <passed> <failed> <skipped>
  echo "$2 $3 $4" > "$logs/counts/$1"
}

timed() {  # timed <stage> <command...>: runs the command and keeps its time
  local name=$1 start rc
  shift
  start=$(date +%s)
  "$@"
  rc=$?
  echo "$(($(date +%s) - start))" > "$logs/stages/$name"
  return $rc
}

step() {  # step <name> <command...>: a build step; a failure counts as a failed test
  local name=$1
  shift
  echo "== $name"
  if ! timed "$name" "$@" >"$logs/$name.log" 2>&1; then
    tail -n 60 "$logs/$name.log" | sed "s/^/[$name] /"
    echo "!! $name failed"
    count "$name" 0 1 0
    return 1
  fi
}

run_ctest() {  # run_ctest <name> <build dir> [ctest args...]
  local name=$1 dir=$2
  shift 2
  echo "== $name"
  timed "$name" ctest --test-dir "$dir" -j"$jobs" --output-on-failure "$@" >"$logs/$name.log" 2>&1
  if ! grep -qE '^[0-9]+% tests passed' "$logs/$name.log"; then
    tail -n 60 "$logs/$name.log" | sed "s/^/[$name] /"
    count "$name" 0 1 0
    return
  fi
  local total bad skip
  total=$(sed -nE 's/.*tests failed out of ([0-9]+).*/\1/p' "$logs/$name.log" | tail -n 1)
  bad=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of.*/\1/p' "$logs/$name.log" | tail -n 1)
  skip=$(grep -c '(Skipped)$' "$logs/$name.log" || true)
  echo "   $name: $((total - bad - skip)) passed, $bad failed, $skip skipped"
  count "$name" $((total - bad - skip)) "$bad" "$skip"
  if [ "$bad" != 0 ]; then sed -n '/The following tests FAILED/,$p' "$logs/$name.log"; fi
}

scenario() {  # scenario <name> <command...>: one Wine scenario, one test
  local name=$1
  shift
  echo "== $name"
  if timed "$name" "$@" >"$logs/$name.log" 2>&1; then
    echo "   $name: passed"
    count "$name" 1 0 0
  else
    grep -v '^ok' "$logs/$name.log" | tail -n 40 | sed "s/^/[$name] /"
    echo "!! $name failed"
    count "$name" 0 1 0
  fi
}

configure_build() {  # configure_build <dir> <cmake args...>
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" && cmake --build "$dir" -j"$jobs"
}

native_lane() {
  # The include layers of the product (no build needed).
  step include-layers bash scripts/check-includes.sh
  if step build-linux configure_build build/linux -DCMAKE_BUILD_TYPE=Debug -DZEL_BENCH=ON; then
    touch "$logs/linux-built"
    run_ctest test-linux build/linux
  else
    touch "$logs/linux-failed"
  fi
  [ "$quick" = 1 ] && return
  if step build-linux-sanitize configure_build build/linux-sanitize -DCMAKE_BUILD_TYPE=Debug \
      -DZEL_SANITIZE=address,undefined; then
    # The kill sweeps boot hundreds of panels: their logic runs in the plain
    # build; under the sanitizers the end-to-end runs of the same code stay.
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 LSAN_OPTIONS=suppressions=$root/tests/sanitize/lsan.supp run_ctest test-linux-sanitize build/linux-sanitize \
      -E 'KillAndReboot'
    echo "   kill sweeps left to the plain build"
  fi
  # Fuzzers, each for a bounded time (ZEL_FUZZ_SECONDS)
  if step build-fuzz configure_build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZEL_FUZZ=ON -DZEL_TESTS=OFF \
      -DZEL_FUZZ_SECONDS="$fuzz_seconds"; then
    run_ctest test-fuzz build/fuzz
  fi
  # The Windows build that does not run the Wine scenarios here: built, its
  # static checks and unit tests (skipped where this machine cannot run it).
  windows_build "$other_build"
}

windows_build() {  # windows_build <arch>: builds it and runs its tests under Wine
  local arch=$1 n
  if step build-win-$arch configure_build "build/win-$arch" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$arch-w64-mingw32.cmake; then
    run_ctest test-win-$arch "build/win-$arch"
    n=$(grep -c '(Skipped)$' "$logs/test-win-$arch.log" || true)
    [ "$n" != 0 ] && echo "   $n $arch Wine test(s) skipped: ${wine_why:-see $logs/test-win-$arch.log}"
  fi
}

# Windows, under Wine. Both builds are built and statically checked
# everywhere; which of them runs the Wine scenarios (GUI, journeys, the panel
# installation) depends on whether this machine runs 32-bit programs
# (scripts/wine-env.sh; ZEL_WINE_FORCE64=1 takes the 64-bit path anyway).
windows_lane() {
  local exe=build/win-$wine_build/app/zelname.exe
  if step build-win-$wine_build configure_build "build/win-$wine_build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$wine_build-w64-mingw32.cmake; then
    # The journeys run beside the unit tests: those take one prefix, one
    # program at a time.
    wine_journeys "$exe" &
    local journeys=$!
    run_ctest test-win-$wine_build "build/win-$wine_build"
    wait "$journeys"
  fi
}

wine_journeys() {  # wine_journeys <zelname.exe>
  local exe=$1
  # They need the Linux build's simulator and deliveries.
  while [ ! -e "$logs/linux-built" ] && [ ! -e "$logs/linux-failed" ]; do sleep 5; done
  [ -f "$exe" ] && [ -e "$logs/linux-built" ] || return
  local wine_jobs=()
  # The panel installation through the Linux build's panel simulator, in
  # two halves with prefixes of their own (Windows XP, Windows NT 4.0).
  [ -x build/linux/tests/panelsim/panelsim_tests ] && wine_jobs+=(panel-xp panel-nt4)
  # A project made from a runtime delivery, updated, transferred and installed.
  [ -d build/linux/runtime-delivery ] && wine_jobs+=(new-project)
  # A runtime system of each install type and then a project, from the
  # engineering PC to the panel (ZEL_WINE_SYSTEM_TYPES="0 2" takes a few).
  local t
  if [ -x build/linux/tools/panelsim/panelsim ] && [ -d build/linux/sample-runtime ]; then
    for t in ${ZEL_WINE_SYSTEM_TYPES:-0 1 2 3 4 5 6}; do wine_jobs+=("system-$t"); done
  fi
  local running=0 job
  for job in "${wine_jobs[@]}"; do
    if [ "$running" -ge "$wine_parallel" ]; then
      wait -n
      running=$((running - 1))
    fi
    wine_journey "$job" "$exe" &
    running=$((running + 1))
  done
  wait
}

wine_journey() {  # wine_journey <job> <zelname.exe>
  local job=$1 exe=$2
  case "$job" in
    panel-xp | panel-nt4)
      local filter='WindowsBuildUnderWine.*:*WindowsBuildUnderWine*OnXp'
      [ "$job" = panel-nt4 ] && filter='*WindowsBuildUnderWine*OnNt4'
      ZEL_WINDOWS_ZELNAME=$root/$exe \
      ZEL_WINDOWS_SLEEPER=$root/build/win-$wine_build/fixtures/zel_sleeper.exe \
        scenario "${job/panel/panel-wine}" build/linux/tests/panelsim/panelsim_tests \
        --gtest_filter="$filter" ;;
    new-project)
      scenario new-project-wine bash scripts/new-project-journey.sh --wine build/new-project-wine \
        "$exe" build/linux/runtime-delivery ;;
    system-*)
      scenario "system-journey-wine-type${job#system-}" bash scripts/system-journey.sh --wine \
        "build/system-journey-wine/type${job#system-}" "$exe" build/linux/tools/panelsim/panelsim \
        build/linux/sample-runtime "${job#system-}" ;;
  esac
}

if [ "$quick" = 1 ]; then
  native_lane
else
  wine_build=$(bash scripts/wine.sh --build)
  wine_why=$(bash scripts/wine.sh --why)
  other_build=i686
  [ "$wine_build" = i686 ] && other_build=x86_64
  echo "== Windows build under Wine: $wine_build${wine_why:+ ($wine_why)}"
  native_lane &
  native=$!
  windows_lane &
  windows=$!
  wait "$native" "$windows"
fi

passed=0
failed=0
skipped=0
for f in "$logs"/counts/*; do
  [ -e "$f" ] || continue
  read -r p fl s < "$f"
  passed=$((passed + p))
  failed=$((failed + fl))
  skipped=$((skipped + s))
done

echo
echo "stage                          seconds"
for f in $(ls -tr "$logs"/stages); do
  printf '%-30s %7s\n' "$f" "$(cat "$logs/stages/$f")"
done
read -r ccache_hits1 ccache_calls1 < <(ccache_stats)
calls=$((ccache_calls1 - ccache_calls0))
hits=$((ccache_hits1 - ccache_hits0))
if [ "$calls" -gt 0 ]; then
  echo "ccache: $hits of $calls compilations from the cache ($((100 * hits / calls))%)"
else
  echo "ccache: no compilation was needed"
fi
elapsed=$(($(date +%s) - t0))
echo "total: $((elapsed / 60)).$(((elapsed % 60) / 6)) min"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]

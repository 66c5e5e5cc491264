#!/usr/bin/env bash
# Builds both builds (Linux; Windows i686 and x86_64 with mingw-w64) and runs
# every test: natively, under sanitizers, under Wine, and the fuzzers for a
# bounded time. Ends with one line "N passed, M failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh || { echo "installing the build dependencies failed"; exit 1; }

jobs=${ZEL_JOBS:-2}
fuzz_seconds=${ZEL_FUZZ_SECONDS:-20}
passed=0
failed=0
skipped=0
logs=build/test-logs
mkdir -p "$logs"

step() {  # step <name> <command...>: runs a build step; a failure counts as a failed test
  local name=$1; shift
  echo "== $name"
  if ! "$@" >"$logs/$name.log" 2>&1; then
    tail -n 60 "$logs/$name.log"
    echo "!! $name failed"
    failed=$((failed + 1))
    return 1
  fi
}

run_ctest() {  # run_ctest <name> <build dir> [ctest args...]
  local name=$1 dir=$2
  shift 2
  echo "== $name"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure "$@" >"$logs/$name.log" 2>&1
  tail -n 30 "$logs/$name.log" | sed -n '/tests passed/,$p'
  grep -E '^[0-9]+% tests passed' "$logs/$name.log" >/dev/null || { failed=$((failed + 1)); tail -n 60 "$logs/$name.log"; return; }
  local total bad
  total=$(sed -nE 's/.*tests failed out of ([0-9]+).*/\1/p' "$logs/$name.log" | tail -n 1)
  bad=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of.*/\1/p' "$logs/$name.log" | tail -n 1)
  local skip
  skip=$(grep -c '(Skipped)$' "$logs/$name.log" || true)
  passed=$((passed + total - bad - skip))
  skipped=$((skipped + skip))
  failed=$((failed + bad))
  if [ "$bad" != 0 ]; then sed -n '/The following tests FAILED/,$p' "$logs/$name.log"; fi
}

configure_build() {  # configure_build <dir> <cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" && cmake --build "$dir" -j"$jobs"
}

# Linux
if step build-linux configure_build build/linux -DCMAKE_BUILD_TYPE=Debug -DZEL_BENCH=ON; then
  run_ctest test-linux build/linux
fi
if step build-linux-sanitize configure_build build/linux-sanitize -DCMAKE_BUILD_TYPE=Debug \
    -DZEL_SANITIZE=address,undefined; then
  # The kill sweeps boot hundreds of panels: their logic runs in the plain
  # build; under the sanitizers the end-to-end runs of the same code stay.
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 run_ctest test-linux-sanitize build/linux-sanitize \
    -E 'KillAndReboot'
  echo "   kill sweeps left to the plain build"
fi

# Windows, under Wine. Both builds are built and statically checked
# everywhere; which of them runs the Wine scenarios (GUI, journeys, the panel
# installation) depends on whether this machine runs 32-bit programs
# (scripts/wine-env.sh; ZEL_WINE_FORCE64=1 takes the 64-bit path anyway).
wine_build=$(bash scripts/wine.sh --build)
wine_why=$(bash scripts/wine.sh --why)
echo "== Windows build under Wine: $wine_build${wine_why:+ ($wine_why)}"
for arch in i686 x86_64; do
  dir=build/win-$arch
  if step build-win-$arch configure_build "$dir" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$arch-w64-mingw32.cmake; then
    run_ctest test-win-$arch "$dir"
    n=$(grep -c '(Skipped)$' "$logs/test-win-$arch.log" || true)
    [ "$n" != 0 ] && echo "   $n $arch Wine test(s) skipped: ${wine_why:-see $logs/test-win-$arch.log}"
  fi
done

# The panel installation with that Windows build under Wine, through the
# Linux build's panel simulator.
if [ -x build/linux/tests/panelsim/panelsim_tests ] && [ -f "build/win-$wine_build/app/zelname.exe" ]; then
  echo "== panel-wine ($wine_build)"
  if ZEL_WINDOWS_ZELNAME=$root/build/win-$wine_build/app/zelname.exe \
     ZEL_WINDOWS_SLEEPER=$root/build/win-$wine_build/fixtures/zel_sleeper.exe \
     build/linux/tests/panelsim/panelsim_tests --gtest_filter='*WindowsBuildUnderWine*' \
     >"$logs/panel-wine.log" 2>&1; then
    passed=$((passed + 1))
  else
    tail -n 40 "$logs/panel-wine.log"
    failed=$((failed + 1))
  fi
fi

# A project made from a runtime delivery, updated, transferred and installed
# with that Windows build under Wine (the deliveries are the Linux build's).
if [ -d build/linux/runtime-delivery ] && [ -f "build/win-$wine_build/app/zelname.exe" ]; then
  echo "== new-project-wine ($wine_build)"
  if bash scripts/new-project-journey.sh --wine build/new-project-wine \
     "build/win-$wine_build/app/zelname.exe" build/linux/runtime-delivery \
     >"$logs/new-project-wine.log" 2>&1; then
    passed=$((passed + 1))
  else
    tail -n 40 "$logs/new-project-wine.log"
    failed=$((failed + 1))
  fi
fi

# A runtime system of each install type and then a project, from the
# engineering PC to the panel, with that Windows build under Wine
# (ZEL_WINE_SYSTEM_TYPES="0 2" takes a few for a quicker run).
if [ -x build/linux/tools/panelsim/panelsim ] && [ -d build/linux/sample-runtime ] &&
   [ -f "build/win-$wine_build/app/zelname.exe" ]; then
  echo "== system-journey-wine ($wine_build)"
  if bash scripts/system-journey.sh --wine build/system-journey-wine "build/win-$wine_build/app/zelname.exe" \
     build/linux/tools/panelsim/panelsim build/linux/sample-runtime ${ZEL_WINE_SYSTEM_TYPES:-0 1 2 3 4 5 6} \
     >"$logs/system-journey-wine.log" 2>&1; then
    passed=$((passed + 1))
  else
    grep -v '^ok' "$logs/system-journey-wine.log" | tail -n 40
    failed=$((failed + 1))
  fi
fi

# Fuzzers, each for a bounded time (ZEL_FUZZ_SECONDS)
if step build-fuzz configure_build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZEL_FUZZ=ON -DZEL_TESTS=OFF \
    -DZEL_FUZZ_SECONDS="$fuzz_seconds"; then
  run_ctest test-fuzz build/fuzz
fi

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]

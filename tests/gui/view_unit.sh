#!/usr/bin/env bash
# view_unit.sh: the native view's GoogleTest cases, in the XP prefix on this
# test's X server (they make real windows).
. "$(dirname "$0")/lib.sh"
panel_world "$work/world" xp
world_to_prefix "$work/world" xp
if zel_wine "$ZEL_VIEW_TESTS" 2>&1 | tr -d '\r' | tee "$work/view_tests.out" | grep -E '^\[  (FAILED|PASSED) |Failure|error:'; then :; fi
grep -q '^\[  PASSED  \]' "$work/view_tests.out" && ! grep -q '^\[  FAILED  \]' "$work/view_tests.out" ||
  fail "view tests (see $work/view_tests.out)"
finish

#!/usr/bin/env bash
# world_prefix_test.sh <scripts dir> <probe.exe> <work dir>
# Builds two worlds (NT 4.0, then XP) into one prefix and checks what the
# probe program sees there.
set -euo pipefail
scripts=$1 probe=$2 work=$3
failures=0

check() {  # check <output> <name> <expected>
  local got
  got=$(printf '%s\n' "$1" | tr -d '\r' | sed -n "s/^$2=//p")
  if [ "$got" != "$3" ]; then
    echo "FAIL: $2 is '$got', expected '$3'"
    failures=$((failures + 1))
  else
    echo "ok:   $2=$got"
  fi
}

make_world() {  # make_world <dir> <major> <minor> <build> <extra drive letter>
  local w=$1
  rm -rf "$w"
  mkdir -p "$w/drives/c/RunOEM/Seq" "$w/drives/c/windows" "$w/drives/d/VELMORA" \
           "$w/drives/e/temp" "$w/drives/e/winnt" "$w/drives/f" "$w/drives/$5" \
           "$w/../panel1/drives/d/VELMORA"
  printf 'seq of %s\r\n' "$2.$3" > "$w/drives/c/RunOEM/Seq/seq.txt"
  printf '[world system.ini]\r\n' > "$w/drives/c/windows/system.ini"
  printf '[GLOBAL]\r\nTyp=SYSTEM_Q6\r\n' > "$w/drives/d/VELMORA/hmi_inst.ini"
  printf '[ZEL103]\r\nBootMode=2\r\n' > "$w/drives/e/winnt/system.ini"
  printf 'remote\r\n' > "$w/../panel1/drives/d/VELMORA/remote.txt"
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tervane\\MALDERO\\Brevant]\r\n"AppPath"="F:\\\\Brevant %s"\r\n' \
    "$2.$3" > "$w/registry.reg"
  cat > "$w/world.ini" <<INI
[Machine]
ComputerName=PANEL1
PlatformId=2
Major=$2
Minor=$3
Build=$4
ProgramDir=c:\\RunOEM\\Seq
CurrentDirectory=d:\\VELMORA

[Drives]
c=drives/c
d=drives/d
e=drives/e
f=drives/f
$5=drives/$5

[Shares]
\\\\PANEL1\\d\$=../panel1/drives/d

[Environment]
TMP=e:\\temp
SystemRoot=e:\\winnt

[Registry]
File=registry.reg
INI
}

mkdir -p "$work"
prefix=$work/prefix
run() { "$scripts/wine-run.sh" --world "$@"; }

echo "--- NT 4.0 world"
make_world "$work/nt4" 4 0 1381 x
"$scripts/world-to-prefix.sh" --arch-of "$probe" "$work/nt4" "$prefix"
out=$(run "$prefix" "$probe")
check "$out" computer PANEL1
check "$out" version 2.4.0.1381
check "$out" TMP 'e:\temp'
check "$out" SystemRoot 'e:\winnt'
check "$out" ZELNAME_NO_RESTART 1
check "$out" cwd 'D:\VELMORA'
check "$out" registry 'F:\Brevant 4.0'
check "$out" d '[GLOBAL]'
check "$out" share remote
check "$out" c 'seq of 4.0'
check "$out" systemini '[world system.ini]'
check "$out" e '[ZEL103]'
check "$out" x present

echo "--- writes land in the world"
run "$prefix" "$probe" write
if [ "$(cat "$work/nt4/drives/c/RunOEM/Seq/written.txt" 2>/dev/null)" = written ]; then
  echo "ok:   c:\\RunOEM\\Seq\\written.txt is in the world"
else
  echo "FAIL: c:\\RunOEM\\Seq\\written.txt is not in the world"; failures=$((failures + 1))
fi

echo "--- a restart is suppressed and ends the program"
rc=0
run "$prefix" "$probe" restart 2>"$work/stderr.txt" >"$work/stdout.txt" || rc=$?
err=$(tr -d '\r' < "$work/stderr.txt")
if [ "$rc" = 0 ] && [ "$err" = "restart suppressed" ] && [ ! -s "$work/stdout.txt" ]; then
  echo "ok:   restart suppressed, program ended with 0"
else
  echo "FAIL: restart gave exit $rc, stderr '$err', stdout '$(cat "$work/stdout.txt")'"
  failures=$((failures + 1))
fi

echo "--- a new computer name takes effect after a restart"
run "$prefix" "$probe" setname PANEL7
check "$(run --restart "$prefix" "$probe")" computer PANEL7
# Wine's session start-up writes the host's name; without a namespace of its
# own the name is put back after that start-up, whatever the load.
echo "--- the same without a host name of the world's own"
run "$prefix" "$probe" setname PANEL8
check "$(ZEL_WINE_NO_UTS=1 run --restart "$prefix" "$probe")" computer PANEL8
check "$(ZEL_WINE_NO_UTS=1 run --restart "$prefix" "$probe")" computer PANEL8

echo "--- the same prefix for an XP world"
make_world "$work/xp" 5 1 2600 g
"$scripts/world-to-prefix.sh" --arch-of "$probe" "$work/xp" "$prefix"
out=$(run "$prefix" "$probe")
check "$out" computer PANEL1
check "$out" version 2.5.1.2600
check "$out" registry 'F:\Brevant 5.1'
check "$out" c 'seq of 5.1'
check "$out" x absent
check "$out" share remote

[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"

#!/usr/bin/env bash
# Boots the example panel (examples/panel-xp) with ZelName: it starts up,
# adjusts the frame task's key configuration to the installed runtime, logs
# and ends. Prints the log and the task entries before and after.
# --wine: run the Windows build under Wine in a prefix made from the world.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

wine=0
[ "${1:-}" = "--wine" ] && wine=1

world=build/demo/panel-xp
rm -rf "$world"
mkdir -p build/demo
cp -r examples/panel-xp "$world"
find "$world" -name .keep -delete

echo "== task entries before"
grep -h 'taskdock' "$world/drives/f/oem/regie.ini" "$world/drives/f/oem/regie.pfd"

if [ "$wine" = 1 ]; then
  cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake >/dev/null
  cmake --build build/win32 -j2 --target zelname
  prefix="$root/build/demo/prefix-panel-xp"
  bash scripts/world-to-prefix.sh "$world" "$prefix"
  exe_dir="$prefix/drive_c/RunOEM/Seq"
  mkdir -p "$exe_dir"
  cp build/win32/app/zelname.exe "$exe_dir/"
  (cd "$exe_dir" && WINEPREFIX="$prefix" WINEDEBUG=-all ZELNAME_NO_RESTART=1 wine zelname.exe)
  log="$prefix/drive_c/temp/zelname.log"
else
  cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build build/linux -j2 --target zelname
  ZELNAME_WORLD="$root/$world" build/linux/app/zelname
  log="$world/drives/c/temp/zelname.log"
fi

echo "== task entries after"
grep -h 'taskdock' "$world/drives/f/oem/regie.ini" "$world/drives/f/oem/regie.pfd"
echo "== zelname.log"
cat "$log"

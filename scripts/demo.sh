#!/usr/bin/env bash
# A panel installs a staged project. The example panel (examples/panel-xp)
# gets the sample project (examples/sample-project) staged on d:\VELMORA, as
# a project transfer leaves it, and the panel simulator boots it: ZelName
# starts from the boot sequence, ends PANMAIN.exe and installs the project;
# add-on B restarts Windows in the middle, ZelName finishes the job after
# that boot, and the job's restart question is answered Yes by script; the
# third boot finds no job. Prints the job, the simulator's report (boots,
# restarts, started commands, message boxes, the log) and the panel's
# configuration after the installation.
# --wine: the same with the Windows build under Wine, in a prefix made from
# the world.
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
# The panel's diagnostics texts are older than the project's.
touch -d '2024-01-01 00:00' "$world"/drives/f/oem/language/faultex_gr.*
touch build/demo/panel-xp.copied

echo "== the staged job: d:\\VELMORA\\hmi_inst.ini"
tr -d '\r' < examples/sample-project/hmi_inst.ini
echo "== f:\\oem\\zel.ini before"
tr -d '\r' < "$world/drives/f/oem/zel.ini"

cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/linux -j2 --target zelname panelsim
sim=(build/linux/tools/panelsim/panelsim --stage examples/sample-project
     --answers 'restart the comuter=Yes')

if [ "$wine" = 1 ]; then
  cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake >/dev/null
  # zel_sleeper stands in for the panel application's main program.
  cmake --build build/win32 -j2 --target zelname zel_sleeper
  "${sim[@]}" --wine --zelname build/win32/app/zelname.exe \
    --panmain-exe build/win32/fixtures/zel_sleeper.exe \
    --prefix build/demo/prefix-panel-xp "$world"
else
  "${sim[@]}" --clock-speed 10 "$world"
fi

echo "== the panel after the installation: files of f:\\oem changed or new"
(cd "$world/drives/f/oem" && find . -type f -newer "$root/build/demo/panel-xp.copied" ! -name panmain.exe |
  sed 's|^\./||' | sort | tr '\n' ' ')
echo
for f in regie.ini zel.ini hmi/version.ini language/re_gr.ini; do
  echo "== f:\\oem\\${f//\//\\}"
  tr -d '\r' < "$world/drives/f/oem/$f"
done

#!/usr/bin/env bash
# The way of a runtime system and then a project from the engineering PC to
# an installed panel, in two simulated machines. The engineering PC
# (examples/engineering-pc) holds a runtime delivery in d:\Runtime (made from
# the build's sample runtime by scripts/make-delivery.sh) and starts from it
#   zelname "TransferSystem|0|\\PANEL1|0|c:\Tools\english.txt|5|0"
# which stages the Q6 runtime with the control address 5 on the example
# panel (examples/panel-xp) over its administrative shares, after the
# add-on choice (both packages, by scripted answers); the panel simulator
# boots the panel and ZelName installs the runtime. Then, from the project
# folder d:\Projects\Line4,
#   zelname "TransferProject|0|\\PANEL1|c:\Tools\english.txt|0"
# stages the project and the next boots install it. Prints each transfer's
# log, the staged jobs, the simulator's reports (boots, restarts, started
# commands, message boxes, the log) and the panel's configuration after the
# installations, with the control address it keeps.
# --wine: the panel side with the Windows build under Wine, in a prefix made
# from the world, installing the staged sample project
# (examples/sample-project).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

# The builds say one line each; their output goes to a log.
log=build/demo-build.log
build() {  # build <what> <command...>
  local what=$1
  shift
  echo "== building $what (log: $log)"
  if ! "$@" >>"$log" 2>&1; then
    tail -n 40 "$log"
    echo "building $what failed (log: $log)" >&2
    exit 1
  fi
}

wine=0
[ "${1:-}" = "--wine" ] && wine=1

world=build/demo/panel-xp
pc=build/demo/engineering-pc
rm -rf "$world" "$pc"
mkdir -p build/demo
: >"$log"
cp -r examples/panel-xp "$world"
cp -r examples/engineering-pc "$pc"
find "$pc" -name .keep -delete
# The panel's Windows XP layout: the desktop and start-up folders on c:.
docs="$world/drives/c/Documents and Settings"
mkdir -p "$docs/All Users/Desktop" "$docs/All Users/start menu/programs/startup" \
         "$docs/All Users/Startmenü/Programme/autostart" \
         "$docs/Administrator/start menu/programs/startup" "$world/drives/c/RunOEM/SeqOnce"
find "$world" -name .keep -delete
# The panel's diagnostics texts are older than the project's.
touch -d '2024-01-01 00:00' "$world"/drives/f/oem/language/faultex_gr.*
touch build/demo/panel-xp.copied

echo "== f:\\oem\\zel.ini before"
tr -d '\r' < "$world/drives/f/oem/zel.ini"

linux_build() {
  cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=Debug &&
    cmake --build build/linux -j2 --target zelname panelsim zel_sample_runtime
}
build "zelname and the panel simulator (Linux)" linux_build
sim=(build/linux/tools/panelsim/panelsim --answers 'restart the comuter=Yes')

if [ "$wine" = 1 ]; then
  echo "== the staged job: d:\\VELMORA\\hmi_inst.ini"
  tr -d '\r' < examples/sample-project/hmi_inst.ini
  # The Windows build this machine's Wine runs: i686 (the panels' build)
  # where 32-bit programs run, else x86_64.
  arch=$(bash scripts/wine.sh --build)
  echo "== the Windows build under Wine: $arch"
  # zel_sleeper stands in for the panel application's main program.
  windows_build() {
    cmake -S . -B "build/win-$arch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch-w64-mingw32.cmake" &&
      cmake --build "build/win-$arch" -j2 --target zelname zel_sleeper
  }
  build "zelname.exe ($arch)" windows_build
  "${sim[@]}" --stage examples/sample-project --wine --zelname "build/win-$arch/app/zelname.exe" \
    --panmain-exe "build/win-$arch/fixtures/zel_sleeper.exe" \
    --prefix build/demo/prefix-panel-xp "$world"
else
  # The engineering tool starts ZelName from the folder it names.
  program_dir() { sed -i "s|^ProgramDir=.*|ProgramDir=${1//\\/\\\\}|" "$pc/world.ini"; }
  bash scripts/make-delivery.sh build/linux/sample-runtime "$pc/drives/d/Runtime" build/linux/app/zelname
  echo "== the engineering PC transfers the runtime system (Q6, control address 5) to \\\\PANEL1"
  program_dir 'd:\Runtime'
  ZELNAME_WORLD="$root/$pc" ZELNAME_VIEW=plain \
    ZELNAME_ANSWERS='addon packages=Grid1:Viewer|addon packages=Grid1:Driver|addon packages=cmdOK' \
    build/linux/app/zelname 'TransferSystem|0|\\PANEL1|0|c:\Tools\english.txt|5|0' </dev/null
  tr -d '\r' < "$pc/drives/c/temp/zelname.log"
  echo "== the staged job: \\\\PANEL1\\d\$\\VELMORA\\hmi_inst.ini"
  tr -d '\r' < "$world/drives/d/VELMORA/hmi_inst.ini"
  echo "== the panel boots and installs the runtime system"
  "${sim[@]}" --clock-speed 10 "$world"
  : > "$pc/drives/c/temp/zelname.log"
  touch build/demo/panel-xp.copied

  echo "== the engineering PC transfers the project to \\\\PANEL1"
  program_dir 'd:\Projects\Line4'
  cp build/linux/app/zelname "$pc/drives/d/Projects/Line4/zelname.exe"
  ZELNAME_WORLD="$root/$pc" ZELNAME_ANSWERS='Project transfer=CmdEnd' ZELNAME_VIEW=plain \
    build/linux/app/zelname 'TransferProject|0|\\PANEL1|c:\Tools\english.txt|0' </dev/null
  tr -d '\r' < "$pc/drives/c/temp/zelname.log"
  echo "== the staged job: \\\\PANEL1\\d\$\\VELMORA\\hmi_inst.ini"
  tr -d '\r' < "$world/drives/d/VELMORA/hmi_inst.ini"
  echo "== the panel boots and installs the project"
  "${sim[@]}" --clock-speed 10 "$world"
  echo "== the control address the panel keeps"
  grep -Hi 'address' "$world/drives/f/oem/netnames.ini" "$world/drives/f/oem/netnames.org" \
    "$world/drives/f/oem/zel.plc" | tr -d '\r'
fi

echo "== the panel after the last installation: files of f:\\oem changed or new"
(cd "$world/drives/f/oem" && find . -type f -newer "$root/build/demo/panel-xp.copied" ! -name panmain.exe |
  sed 's|^\./||' | sort | tr '\n' ' ')
echo
for f in regie.ini zel.ini hmi/version.ini language/re_gr.ini; do
  echo "== f:\\oem\\${f//\//\\}"
  tr -d '\r' < "$world/drives/f/oem/$f"
done

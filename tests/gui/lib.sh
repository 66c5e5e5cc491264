# Shared parts of the end-to-end GUI tests under Wine (sourced by the case
# scripts, which with-xvfb.sh runs on an X server of their own).
#
# Environment (set by CTest, see CMakeLists.txt):
#   ZEL_SOURCE       source tree          ZEL_ZELNAME   zelname.exe
#   ZEL_UIAUTO       uiauto.exe           ZEL_FORMDEMO  formdemo.exe
#   ZEL_GUI_WORK     work folder of the GUI tests (worlds, prefixes)
#   ZEL_SHOTS        screenshot folder    ZEL_FRAMEBUFFER  Xvfb's screen (XWD)
set -uo pipefail

scripts=$ZEL_SOURCE/scripts
gui=$ZEL_SOURCE/tests/gui
failures=0
case_name=$(basename "$0" .sh)
work=$ZEL_GUI_WORK/$case_name
mkdir -p "$work" "$ZEL_SHOTS"
rm -f "$work"/*.log "$work"/*.out
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# shellcheck source=../../scripts/wine-env.sh
. "$scripts/wine-env.sh"
# The build under test: its programs run in prefixes of its architecture.
arch=${ZEL_WINE_ARCH:-$(zel_pe_arch "$ZEL_ZELNAME")}

# The programs' clock stands still while this file exists (the Windows
# build's test hook ZELNAME_CLOCK_HOLD): a test holds a countdown while it
# reads the form, instead of racing it.
clock_hold=$work/clock-hold
rm -f "$clock_hold"
export ZELNAME_CLOCK_HOLD="Z:${clock_hold//\//\\}"
hold_clock() { : >"$clock_hold"; }
release_clock() { rm -f "$clock_hold"; }

say() { printf '%s\n' "$*"; }
fail() {
  say "FAIL: $*"
  failures=$((failures + 1))
}
ok() { say "ok:   $*"; }

# check <what> <got> <expected>
check() {
  if [ "$2" = "$3" ]; then ok "$1: $2"; else fail "$1 is '$2', expected '$3'"; fi
}
# check_has <what> <text> <part>
check_has() {
  case "$2" in *"$3"*) ok "$1 has '$3'" ;; *) fail "$1 lacks '$3': $2" ;; esac
}

# The prefix of a Windows version ("xp" or "nt4"), shared by the cases (CTest
# runs the cases of one prefix one after the other).
prefix_of() { printf '%s/prefix-%s' "$ZEL_GUI_WORK" "$1"; }

# world_to_prefix <world> <xp|nt4>: applies the world (this also ends any
# session of the prefix) and the settings a GUI under Xvfb needs.
world_to_prefix() {
  local prefix
  prefix=$(prefix_of "$2")
  "$scripts/world-to-prefix.sh" --arch "$arch" "$1" "$prefix" >"$work/world-to-prefix.log" 2>&1 ||
    { cat "$work/world-to-prefix.log"; fail "world-to-prefix"; finish; }
  # Debian's Wine does not find its own fonts (MS Sans Serif, Tahoma,
  # Marlett for the caption buttons): they go into the prefix's font folder,
  # which is windows\Fonts in both kinds of prefix.
  if [ -d /usr/share/wine/fonts ] && [ ! -f "$prefix/drive_c/windows/Fonts/marlett.ttf" ]; then
    mkdir -p "$prefix/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
  fi
  [ -f "$prefix/drive_c/windows/Fonts/marlett.ttf" ] || fail "no Marlett in the prefix's font folder"
  # There is no window manager on the test's X server: Wine would leave the
  # title bars to one, and wait two seconds for it whenever a window hides.
  # Wine manages and decorates the windows itself, as Windows does.
  if [ ! -f "$prefix/.zelname-gui" ]; then
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Decorated"="N"\r\n"Managed"="N"\r\n' \
      >"$prefix/drive_c/windows/temp/zelname-gui.reg"
    WINEPREFIX=$prefix zel_wine regedit /s 'C:\windows\temp\zelname-gui.reg' >/dev/null 2>&1
    rm -f "$prefix/drive_c/windows/temp/zelname-gui.reg"
    touch "$prefix/.zelname-gui"
  fi
  # A fresh session on this test's X server.
  WINEPREFIX=$prefix zel_wineserver -k 2>/dev/null
  WINEPREFIX=$prefix zel_wineserver -w
  export WINEPREFIX=$prefix
}

# panel_world <dir> <xp|nt4>: the example panel with a staged project whose
# job file is three days old (so the stale-setup question comes).
panel_world() {
  local w=$1
  rm -rf "$w"
  mkdir -p "$(dirname "$w")"
  cp -r "$ZEL_SOURCE/examples/panel-xp" "$w"
  find "$w" -name .keep -delete
  mkdir -p "$w/drives/c/temp" "$w/drives/d"
  if [ "$2" = nt4 ]; then
    sed -i 's/^Major=.*/Major=4/; s/^Minor=.*/Minor=0/; s/^Build=.*/Build=1381/' "$w/world.ini"
  fi
  local s=$w/drives/d/VELMORA
  mkdir -p "$s/oem/hmi" "$s/oem/language" "$s/oem/hlp"
  printf '[GLOBAL]\r\nTyp=PROJECT\r\nKeepOEMFiles=0\r\nOnlyAddOnJobs=0\r\n' >"$s/hmi_inst.ini"
  printf '[GLOBAL]\r\nVersion=2.3.1\r\n' >"$s/oem/hmi/hmi.ver"
  printf '[GLOBAL]\r\nPC_NAME=PANEL7\r\nProject=Lathe line 4\r\n' >"$s/oem/hmi/transfer.ini"
  printf '[TaskConfiguration]\r\nTask9=project\r\n' >"$s/oem/regie.oem"
  printf '[Texts]\r\nT1=Hallo\r\n' >"$s/oem/language/re_gr.oem"
  printf 'help\r\n' >"$s/oem/hlp/help.txt"
  touch -d '3 days ago' "$s/hmi_inst.ini"
}

# eng_world <dir> <files in usermask>: an engineering PC (ENGPC, Windows XP)
# with the project c:\Projects\Lathe4 (zelname.exe in it, as the engineering
# tool puts it there) and the shares of the panel PANEL1 (folders panel/c,
# panel/d, panel/e of the world).
eng_world() {
  local w=$1 masks=$2 p
  rm -rf "$w"
  p=$w/drives/c/Projects/Lathe4
  mkdir -p "$w/drives/c/temp" "$p/usermask" "$p/script" "$w/panel/c/RunOEM/Seq" \
    "$w/panel/c/Documents and Settings/All Users/Desktop" "$w/panel/d" "$w/panel/e"
  cat >"$w/world.ini" <<'INI'
[Machine]
ComputerName=ENGPC
PlatformId=2
Major=5
Minor=1
Build=2600
ProgramDir=c:\Projects\Lathe4
CurrentDirectory=c:\Projects\Lathe4

[Drives]
c=drives/c

[Shares]
\\PANEL1\c$=panel/c
\\PANEL1\d$=panel/d
\\PANEL1\e$=panel/e

[Environment]
TMP=c:\temp
TEMP=c:\temp
INI
  cp "$ZEL_ZELNAME" "$p/zelname.exe"
  printf 'link' >"$p/SetupVelmora.lnk"
  printf '[GLOBAL]\r\nVersion=2.1.0\r\n' >"$p/hmi.ver"
  printf '[GLOBAL]\r\nProject=Lathe line 4\r\nPC_NAME=PANEL7\r\n' >"$p/transfer.ini"
  printf '[GLOBAL]\r\nSprachkennungen=gr\r\n[NETWORK]\r\nAKTIV=0\r\n' >"$p/prefs.ini"
  # One screen the panel cannot show: the transfer lists it.
  printf 'S"Werkzeug",1\r\nS"Palette",2\r\n' >"$p/hmi.mdi"
  printf '[011] "Start" 1\r\nText=Start\r\n[012] "Palette" 2\r\nText=Pal\r\n' >"$p/hmi.zus"
  printf '[Texts]\r\nT1=project\r\n' >"$p/re_gr.oem"
  printf '[TaskConfiguration]\r\nTask9=project.exe\r\n' >"$p/regie.oem"
  printf 'js' >"$p/script/start.js"
  local i
  for ((i = 1; i <= masks; i++)); do printf 'mask %d\r\n' "$i" >"$p/usermask/mask$i.tq6m"; done
}

# uia <args...>: the automation tool in the prefix's session.
uia() {
  printf 'uiauto %s\n' "$*" >>"$work/uiauto.log"
  zel_wine "$ZEL_UIAUTO" "$@" 2>>"$work/uiauto.log"
}

# shot <name> [<window>]: a PNG of the screen, or of the window's rectangle.
shot() {
  local name=$1 rect=""
  if [ $# -ge 2 ]; then
    uia settle "$2" >/dev/null
    rect=$(uia rect "$2" | tr -d '\r')
  else
    sleep 0.3
  fi
  sleep 0.3  # Wine puts the last paint on the X screen a moment later
  # shellcheck disable=SC2086
  if python3 "$gui/screenshot.py" "$ZEL_FRAMEBUFFER" "$ZEL_SHOTS/$name.png" $rect; then
    ok "screenshot $ZEL_SHOTS/$name.png"
  else
    fail "screenshot $name"
  fi
}

# run_world <log> <program> [args...] &: a program in the world's session,
# as wine-run.sh --world starts it.
run_world() {
  local log=$1
  shift
  "$scripts/wine-run.sh" --world "$WINEPREFIX" "$@" >"$log" 2>&1
}

# wait_for <seconds> <command...>: polls until the command succeeds; 1 when
# the seconds ran out. The seconds are a bound for a state to come, sized for
# a busy machine, not a moment to catch.
wait_for() {
  local limit=$1 start=$SECONDS
  shift
  until "$@"; do
    [ $((SECONDS - start)) -ge "$limit" ] && return 1
    sleep 0.1
  done
}

# wait_pid <pid> <seconds>: waits for a background program; kills it after
# the seconds. Returns its exit code (124 on time-out).
wait_pid() {
  local pid=$1 limit=$2 waited=0
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$waited" -ge $((limit * 10)) ]; then
      kill "$pid" 2>/dev/null
      WINEPREFIX=$WINEPREFIX zel_wineserver -k 2>/dev/null
      wait "$pid" 2>/dev/null
      return 124
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$pid"
}

# check_embedded <form window> <host handle>: the form lies on the host's
# client area at 0,0 and the host has the form's outer size. Under Wine the
# form is owned by the host's top window instead of being the host's child
# (Wine paints no child window of another program).
check_embedded() {
  local finfo hinfo frect hrect
  finfo=$(uia info "$1" | tr -d '\r')
  hinfo=$(uia info "handle:$2" | tr -d '\r')
  frect=$(uia rect "$1" | tr -d '\r')
  hrect=$(uia rect "handle:$2" | tr -d '\r')
  local root
  root=$(printf '%s\n' "$hinfo" | sed -n 's/^root=//p')
  case "$finfo" in
    *"parent=$2"*) ok "$1 is a child of $2" ;;
    *"owner=$root"*) ok "$1 lies on $2, owned by its top window $root (Wine)" ;;
    *) fail "$1 is neither child of $2 nor owned by $root: $finfo" ;;
  esac
  check "size of the host" "$(echo "$hrect" | cut -d' ' -f3-4)" "$(echo "$frect" | cut -d' ' -f3-4)"
  check "place of the form on the host" "$(echo "$frect" | cut -d' ' -f1-2)" \
    "$(printf '%s\n' "$hinfo" | sed -n 's/^client=//p' | cut -d' ' -f1-2)"
}

# The texts of a form's controls as name=text lines.
texts_of() { uia list "$1" | tr -d '\r' | awk -F'\t' '{ print $1 "=" $7 }'; }
text_in() { printf '%s\n' "$1" | sed -n "s/^$2=//p" | head -n 1; }

finish() {
  WINEPREFIX=${WINEPREFIX:-} zel_wineserver -k 2>/dev/null
  # A program that crashed under Wine shows up here, not in an exit code.
  if grep -q 'Unhandled' "$work"/*.log "$work"/*.out 2>/dev/null; then
    grep -B2 'Unhandled' "$work"/*.log "$work"/*.out
    fail "a program crashed"
  fi
  if [ "$failures" != 0 ] && [ -s "$work/uiauto.log" ]; then
    say "--- uiauto calls and messages"
    cat "$work/uiauto.log"
  fi
  if [ "$failures" = 0 ]; then
    say "all checks passed"
    exit 0
  fi
  say "$failures check(s) failed"
  exit 1
}

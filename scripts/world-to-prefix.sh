#!/usr/bin/env bash
# Turns a world description into a Wine prefix, so a scenario written for the
# Linux build runs unchanged under Wine:
#
#   world-to-prefix.sh [--arch win32|win64 | --arch-of <exe>] <world> <prefix>
#
# The prefix's architecture is --arch, or that of the program --arch-of names
# (the build that will run there), or the one scripts/wine-env.sh picks for
# this machine.
#
# <world>/world.ini:
#   [Machine]     ComputerName, PlatformId, Major, Minor, Build, ProgramDir,
#                 CurrentDirectory (optional)
#   [Drives]      c=drives/c, d=drives/d, ... (relative to the world or absolute)
#   [Shares]      \\PANEL1\d$=../panel1/drives/d
#   [Environment] TMP=c:\temp, ...
#   [Registry]    File=registry.reg (REGEDIT4 text)
#
# What the prefix gets:
#   c:  stays the prefix's own drive_c, because Wine needs its Windows folder
#       there. Every top-level entry of the world's c: folder is linked into
#       drive_c; where drive_c already has a folder of that name (windows,
#       users, ...) the world's entries are linked into it one level further
#       down, and so on. A file of the world replaces the prefix's file (the
#       original is kept under <prefix>/zelname/c-saved). Writes below a linked
#       entry land in the world, writes elsewhere on c: stay in the prefix.
#   d: ... y:   dosdevices links to the world's folders (drives of an earlier
#       world are removed; z: stays, Wine runs host programs through it).
#   shares      dosdevices/unc/<computer>/<share> links; Wine resolves
#       \\<computer>\<share>\... through them.
#   ComputerName  both registry keys; Wine gives each new session the host's
#       name, so wine-run.sh --world puts it back (kept in zelname/computername).
#   version     Wine's "Version" setting of the prefix (nt40, winxp, ...);
#       the build number is Wine's for that version.
#   Environment HKCU\Environment (REG_EXPAND_SZ when the value holds a %).
#   Registry    imported with regedit /s.
#   CurrentDirectory  kept as a host folder in zelname/cwd for wine-run.sh;
#       Wine shows it as the DOS path only where it is not below a linked
#       entry of c: (there Wine shows the host path on z:).
#
# The prefix is made once; running the script again applies the world again.
# Any Wine session of the prefix is ended first (a fresh start of the machine).
set -euo pipefail

usage() { echo "usage: $0 [--arch win32|win64 | --arch-of <exe>] <world> <prefix>" >&2; exit 2; }
die() { echo "world-to-prefix: $*" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine-env.sh
. "$here/wine-env.sh"
arch=""
case "${1:-}" in
  --arch) [ $# -ge 2 ] || usage; arch=$2; shift 2 ;;
  --arch-of) [ $# -ge 2 ] || usage; arch=$(zel_pe_arch "$2") || exit 1; shift 2 ;;
esac
[ -n "$arch" ] || arch=$(zel_wine_arch)
case "$arch" in win32|win64) ;; *) usage ;; esac
[ $# -eq 2 ] || usage
world=$(cd "$1" 2>/dev/null && pwd) || die "no world folder $1"
prefix=$2
case "$prefix" in /*) ;; *) prefix=$PWD/$prefix ;; esac
[ -f "$world/world.ini" ] || die "no world.ini in $world"

# --- world.ini ---------------------------------------------------------------
declare -A machine=()
drive_keys=() drive_vals=() share_keys=() share_vals=() env_keys=() env_vals=()
registry_file=""
section=""
lineno=0
while IFS= read -r line || [ -n "$line" ]; do
  lineno=$((lineno + 1))
  line=${line%$'\r'}
  line="${line#"${line%%[![:space:]]*}"}"
  line="${line%"${line##*[![:space:]]}"}"
  case "$line" in ''|';'*|'#'*) continue ;; esac
  if [[ "$line" == \[*\] ]]; then
    section=${line:1:${#line}-2}
    section=${section,,}
    continue
  fi
  [[ "$line" == *=* ]] || die "world.ini line $lineno: no '=' in: $line"
  key=${line%%=*}
  value=${line#*=}
  key="${key%"${key##*[![:space:]]}"}"
  value="${value#"${value%%[![:space:]]*}"}"
  case "$section" in
    machine) machine[${key,,}]=$value ;;
    drives) drive_keys+=("$key"); drive_vals+=("$value") ;;
    shares) share_keys+=("$key"); share_vals+=("$value") ;;
    environment) env_keys+=("$key"); env_vals+=("$value") ;;
    registry) [ "${key,,}" = file ] && registry_file=$value ;;
    *) die "world.ini line $lineno: entry outside a known section: $line" ;;
  esac
done < "$world/world.ini"

host_path() {  # a world path: absolute or relative to the world folder
  case "$1" in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$world" "$1" ;; esac
}

computer=${machine[computername]:-}
[ -n "$computer" ] || die "[Machine] ComputerName is missing"
platform=${machine[platformid]:-2}
major=${machine[major]:-}
minor=${machine[minor]:-0}
[ -n "$major" ] || die "[Machine] Major is missing"
case "$platform.$major.$minor" in
  2.4.0) version=nt40 ;;
  2.5.0) version=win2k ;;
  2.5.1) version=winxp ;;
  2.5.2) version=win2003 ;;
  2.6.0) version=vista ;;
  2.6.1) version=win7 ;;
  2.6.2) version=win8 ;;
  2.6.3) version=win81 ;;
  2.10.0) version=win10 ;;
  1.4.0) version=win95 ;;
  1.4.10) version=win98 ;;
  1.4.90) version=winme ;;
  *) die "no Wine version for PlatformId=$platform Major=$major Minor=$minor" ;;
esac
# A 64-bit prefix takes these versions too (NT 4.0 gives 4.0.1381 there).
case "$version.${machine[build]:-}" in
  *.|nt40.1381|winxp.2600|win2k.2195|win2003.3790) ;;
  *) echo "world-to-prefix: Build=${machine[build]} differs from Wine's build for $version" >&2 ;;
esac

declare -A drive_dir=()
for i in "${!drive_keys[@]}"; do
  letter=${drive_keys[$i],,}
  letter=${letter%:}
  [[ "$letter" =~ ^[a-y]$ ]] || die "[Drives] bad drive letter: ${drive_keys[$i]}"
  dir=$(host_path "${drive_vals[$i]}")
  [ -d "$dir" ] || die "[Drives] $letter: folder $dir does not exist"
  drive_dir[$letter]=$(cd "$dir" && pwd)
done

for i in "${!share_keys[@]}"; do
  [[ "${share_keys[$i]}" =~ ^\\\\([^\\]+)\\([^\\]+)\\?$ ]] ||
    die "[Shares] not a \\\\computer\\share name: ${share_keys[$i]}"
  dir=$(host_path "${share_vals[$i]}")
  [ -d "$dir" ] || die "[Shares] ${share_keys[$i]}: folder $dir does not exist"
done

if [ -n "$registry_file" ]; then
  registry_file=$(host_path "$registry_file")
  [ -f "$registry_file" ] || die "[Registry] file $registry_file does not exist"
fi

# --- the prefix --------------------------------------------------------------
# A prefix of ours made for the other architecture is made again.
if [ -f "$prefix/.zelname-ready" ] && [ "$(zel_prefix_arch "$prefix")" != "$arch" ]; then
  echo "world-to-prefix: $prefix was made for $(zel_prefix_arch "$prefix"); making it again for $arch" >&2
  WINEPREFIX=$prefix zel_wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
fi
"$here/wine-prefix.sh" "$arch" "$prefix"

export WINEPREFIX=$prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
exec 9>"$prefix.run.lock"
flock 9
zel_wineserver -k 2>/dev/null || true
zel_wineserver -w

state=$prefix/zelname
drive_c=$prefix/drive_c
mkdir -p "$state/c-saved"

# Undo the c: links of an earlier world, newest first.
if [ -f "$state/c-links" ]; then
  tac "$state/c-links" | while IFS=' ' read -r kind rel; do
    [ -L "$drive_c/$rel" ] && rm -f "$drive_c/$rel"
    if [ "$kind" = R ] && [ -e "$state/c-saved/$rel" ]; then mv "$state/c-saved/$rel" "$drive_c/$rel"; fi
  done
  rm -f "$state/c-links"
fi
rm -rf "$state/c-saved"
mkdir -p "$state/c-saved"
: > "$state/c-links"

link_into() {  # link_into <world folder> <rel folder in drive_c>
  local src=$1 rel=$2 entry name existing target
  for entry in "$src"/* "$src"/.[!.]*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    name=${entry##*/}
    target=${rel:+$rel/}$name
    existing=$(find "$drive_c/${rel}" -mindepth 1 -maxdepth 1 -iname "$name" -print -quit 2>/dev/null || true)
    if [ -z "$existing" ]; then
      ln -s "$entry" "$drive_c/$target"
      echo "L $target" >> "$state/c-links"
    elif [ -d "$entry" ] && [ -d "$existing" ] && [ ! -L "$existing" ]; then
      link_into "$entry" "${existing#"$drive_c/"}"
    else
      target=${existing#"$drive_c/"}
      mkdir -p "$(dirname "$state/c-saved/$target")"
      mv "$existing" "$state/c-saved/$target"
      ln -s "$entry" "$drive_c/$target"
      echo "R $target" >> "$state/c-links"
    fi
  done
}
[ -n "${drive_dir[c]:-}" ] && link_into "${drive_dir[c]}" ""

for link in "$prefix"/dosdevices/[a-y]:; do
  [ -L "$link" ] || continue
  [ "${link##*/}" = c: ] || rm -f "$link"
done
for letter in "${!drive_dir[@]}"; do
  [ "$letter" = c ] || ln -sfn "${drive_dir[$letter]}" "$prefix/dosdevices/$letter:"
done

rm -rf "$prefix/dosdevices/unc"
for i in "${!share_keys[@]}"; do
  [[ "${share_keys[$i]}" =~ ^\\\\([^\\]+)\\([^\\]+)\\?$ ]]
  server=${BASH_REMATCH[1]} share=${BASH_REMATCH[2]}
  dir=$(cd "$(host_path "${share_vals[$i]}")" && pwd)
  mkdir -p "$prefix/dosdevices/unc/$server"
  ln -sfn "$dir" "$prefix/dosdevices/unc/$server/$share"
done

# Settings of the machine, in one registry file.
reg_escape() { local s=${1//\\/\\\\}; printf '%s' "${s//\"/\\\"}"; }
reg_expand() {  # hex(2): the ANSI bytes and a NUL
  printf '%s' "$1" | od -An -v -tx1 | tr -s ' \n' ',,' | sed 's/^,//; s/,$//' | tr -d '\n'
  printf ',00'
}
settings=$drive_c/windows/temp/zelname-world-settings.reg
{
  printf 'REGEDIT4\r\n\r\n'
  for key in ComputerName ActiveComputerName; do
    printf '[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\ComputerName\\%s]\r\n' "$key"
    printf '"ComputerName"="%s"\r\n\r\n' "$(reg_escape "$computer")"
  done
  printf '[HKEY_CURRENT_USER\\Software\\Wine]\r\n"Version"="%s"\r\n\r\n' "$version"
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n\r\n'
  if [ ${#env_keys[@]} -gt 0 ]; then
    printf '[HKEY_CURRENT_USER\\Environment]\r\n'
    for i in "${!env_keys[@]}"; do
      case "${env_vals[$i]}" in
        *%*) printf '"%s"=hex(2):%s\r\n' "$(reg_escape "${env_keys[$i]}")" "$(reg_expand "${env_vals[$i]}")" ;;
        *) printf '"%s"="%s"\r\n' "$(reg_escape "${env_keys[$i]}")" "$(reg_escape "${env_vals[$i]}")" ;;
      esac
    done
    printf '\r\n'
  fi
} > "$settings"
zel_wine regedit /s 'C:\windows\temp\zelname-world-settings.reg' >/dev/null 2>&1 ||
  die "regedit could not import the machine settings"
rm -f "$settings"

if [ -n "$registry_file" ]; then
  cp "$registry_file" "$drive_c/windows/temp/zelname-world.reg"
  zel_wine regedit /s 'C:\windows\temp\zelname-world.reg' >/dev/null 2>&1 ||
    die "regedit could not import $registry_file"
  rm -f "$drive_c/windows/temp/zelname-world.reg"
fi

printf '%s\n' "$computer" > "$state/computername"
printf '%s\n' "$world" > "$state/world"
printf '%s\n' "${machine[programdir]:-}" > "$state/programdir"

# The current folder as a host folder: c: is drive_c, other drives their links.
cwd=${machine[currentdirectory]:-}
rm -f "$state/cwd"
if [ -n "$cwd" ]; then
  [[ "$cwd" =~ ^([A-Za-z]):(.*)$ ]] || die "[Machine] CurrentDirectory is not a drive path: $cwd"
  letter=${BASH_REMATCH[1],,}
  rest=${BASH_REMATCH[2]//\\//}
  rest=${rest#/}
  if [ "$letter" = c ]; then base=$drive_c; else base=${drive_dir[$letter]:-}; fi
  [ -n "$base" ] || die "[Machine] CurrentDirectory is on a drive the world lacks: $cwd"
  [ -d "$base/$rest" ] || die "[Machine] CurrentDirectory $cwd does not exist"
  printf '%s\n' "$base/$rest" > "$state/cwd"
fi

zel_wineserver -w
echo "world-to-prefix: $world -> $prefix ($arch, $version, $computer)" >&2

#!/usr/bin/env bash
# Makes a runtime delivery as its maker ships it from the sample runtime of
# a build (which is the runtime as a system transfer stages it):
#   make-delivery.sh <sample runtime> <delivery folder> <zelname> [<addon>]
# The connection files stay as the variants of the panel types (no
# netnames.ini, netnames.org, zel.plc, regie.plc, baudrate.reg), the
# runtime's scripts lie in oem\hmi\script, the add-on packages describe
# themselves, TransferSystem.ini names the project d:\Projects\Line4 of the
# example engineering PC, and the program and the set-up link are in the
# delivery's root. <addon> 1 (default) asks for the add-on choice.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 <sample runtime> <delivery folder> <zelname> [<addon>]" >&2; exit 2; }
sample=$1 rt=$2 zelname=$3 addon=${4:-1}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$rt"
cp -r "$sample" "$rt"
rm -f "$rt/hmi_inst.ini" "$rt/oem/netnames.ini" "$rt/oem/netnames.org" "$rt/oem/zel.plc" \
      "$rt/oem/regie.plc" "$rt/oem/baudrate.reg"
mv "$rt/oem/hmi/script_intern" "$rt/oem/hmi/script"
printf '[GLOBAL]\r\nAddon=%s\r\n' "$addon" > "$rt/Install/install.ini"
for p in Viewer Driver; do
  printf '[Global]\r\nName=%s\r\nVersion=6.3.2\r\n' "$p" > "$rt/Install/$p/$p.ini"
done
printf '[GLOBAL]\r\nProjectPath=d:\\Projects\\Line4\r\n' > "$rt/TransferSystem.ini"
cp "$zelname" "$rt/zelname.exe"
cp "$here/../examples/engineering-pc/drives/d/Projects/Line4/SetupVelmora.lnk" "$rt/SetupVelmora.lnk"

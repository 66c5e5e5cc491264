:; # Tool-data set-up of the runtime (ORDIX), started after a copy run that
:; # brought a new tolvrato.exe; it notes its runs in d:\runtime-setups.log.
:; # cmd and sh alike (see the add-ons of the sample project).
:; printf 'tolvrato %s\r\n' "$1" >> "$(dirname "$0")/../../../../d/runtime-setups.log"
:; exit 0
@echo off
>> d:\runtime-setups.log echo tolvrato %1

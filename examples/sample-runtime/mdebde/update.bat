:; # Plant-data set-up (MDEBDE); it notes its runs in d:\runtime-setups.log.
:; # cmd and sh alike (see the add-ons of the sample project).
:; printf 'mdebde update %s\r\n' "$1" >> "$(dirname "$0")/../../runtime-setups.log"
:; exit 0
@echo off
>> d:\runtime-setups.log echo mdebde update %1

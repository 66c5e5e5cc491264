:; # Set-up of the add-on package A; it succeeds at once. The file serves
:; # cmd and sh alike: cmd takes the lines that begin with ":" for labels,
:; # sh runs them (":" does nothing) and leaves before the cmd part. Every
:; # run is noted in d:\addon-setups.log.
:; cd "$(dirname "$0")" || exit 1
:; printf 'A set up for %s\r\n' "$1" >> ../../../addon-setups.log
:; printf '[Result]\r\nSetupSucceeded=1\r\n' > A.ini
:; exit 0
@echo off
cd /d "%~dp0"
>> d:\addon-setups.log echo A set up for %1
> A.ini echo [Result]
>> A.ini echo SetupSucceeded=1

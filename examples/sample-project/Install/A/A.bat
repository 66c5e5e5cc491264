:; # Set-up of the add-on package A; it succeeds at once. The file serves
:; # cmd and sh alike: cmd takes the lines that begin with ":" for labels,
:; # sh runs them (":" does nothing) and leaves before the cmd part.
:; cd "$(dirname "$0")" || exit 1
:; echo "A installed for $1" > setup.log
:; printf '[Result]\r\nSetupSucceeded=1\r\n' > A.ini
:; exit 0
@echo off
cd /d "%~dp0"
> setup.log echo A installed for %1
> A.ini echo [Result]
>> A.ini echo SetupSucceeded=1

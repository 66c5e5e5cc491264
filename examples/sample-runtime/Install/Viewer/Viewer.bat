:; # Set-up of the add-on package Viewer; it succeeds at once. cmd and sh
:; # alike, as the add-ons of the sample project. Every run is noted in
:; # d:\addon-setups.log.
:; cd "$(dirname "$0")" || exit 1
:; printf 'Viewer set up for %s\r\n' "$1" >> ../../../addon-setups.log
:; printf '[Result]\r\nSetupSucceeded=1\r\n' > Viewer.ini
:; exit 0
@echo off
cd /d "%~dp0"
>> d:\addon-setups.log echo Viewer set up for %1
> Viewer.ini echo [Result]
>> Viewer.ini echo SetupSucceeded=1

:; # Set-up of the add-on package Driver: its first run needs a restart of
:; # Windows, the run after the restart finishes it (as package B of the
:; # sample project: in a simulated panel the simulator restarts).
:; cd "$(dirname "$0")" || exit 1
:; printf 'Driver set up for %s\r\n' "$1" >> ../../../addon-setups.log
:; if [ -f first-run.done ]; then
:;   printf '[Result]\r\nSetupSucceeded=1\r\n' > Driver.ini
:;   exit 0
:; fi
:; echo done > first-run.done
:; if [ -n "$ZELNAME_PANELSIM" ]; then exec "$ZELNAME_PANELSIM" restart; fi
:; exit 0
@echo off
cd /d "%~dp0"
>> d:\addon-setups.log echo Driver set up for %1
if exist first-run.done (
  > Driver.ini echo [Result]
  >> Driver.ini echo SetupSucceeded=1
) else (
  > first-run.done echo done
  if defined ZELNAME_PANELSIM_RESTART (
    >> "%ZELNAME_PANELSIM_RESTART%" echo restart requested by Driver.bat
    taskkill /f /im zelname.exe
  ) else (
    shutdown -r -f -t 0
  )
)

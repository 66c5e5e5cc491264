:; # Set-up of the add-on package B: its first run needs a restart of
:; # Windows, the run after the restart finishes it. cmd and sh alike (see
:; # A.bat). In a simulated panel the simulator restarts: on Linux through
:; # "$ZELNAME_PANELSIM restart", under Wine by the request file it names in
:; # ZELNAME_PANELSIM_RESTART (Wine's shutdown does not restart).
:; cd "$(dirname "$0")" || exit 1
:; printf 'B set up for %s\r\n' "$1" >> ../../../addon-setups.log
:; if [ -f first-run.done ]; then
:;   printf '[Result]\r\nSetupSucceeded=1\r\n' > B.ini
:;   exit 0
:; fi
:; echo done > first-run.done
:; if [ -n "$ZELNAME_PANELSIM" ]; then exec "$ZELNAME_PANELSIM" restart; fi
:; exit 0
@echo off
cd /d "%~dp0"
>> d:\addon-setups.log echo B set up for %1
if exist first-run.done (
  > B.ini echo [Result]
  >> B.ini echo SetupSucceeded=1
) else (
  > first-run.done echo done
  if defined ZELNAME_PANELSIM_RESTART (
    >> "%ZELNAME_PANELSIM_RESTART%" echo restart requested by B.bat
    taskkill /f /im zelname.exe
  ) else (
    shutdown -r -f -t 0
  )
)

:; # The runtime's project script: called with the project folder and
:; # NEW_Project or UPDATE_Project. cmd and sh alike (see the sample
:; # project's add-on set-ups); it notes each run beside the delivery.
:; printf '%s %s\r\n' "$2" "$1" >> "$(dirname "$0")/../../project-scripts.log"
:; exit 0
@echo off
>> "%~dp0..\..\project-scripts.log" echo %2 %~1

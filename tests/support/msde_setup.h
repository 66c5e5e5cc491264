// A stand-in for the database engine's set-up program, staged as
// d:\VELMORA\MSDE\setup.exe in a world: it notes its command line in
// d:\msde-setups.log and leaves the engine and its maintenance tool on c:
// (with the service pack's readme for an upgrade with UPGRADE=1), unless a
// file MSDE\fails is staged beside it: then it leaves nothing.
#pragma once

namespace zel::test {

inline const char kMsdeSetupScript[] =
    "#!/bin/sh\n"
    "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
    "d=$here/../..\n"
    "printf '%s\\r\\n' \"$*\" >> \"$d/msde-setups.log\"\n"
    "[ -f \"$here/fails\" ] && exit 0\n"
    "mssql=\"$d/../c/Program Files/Microsoft SQL Server/MSSQL\"\n"
    "mkdir -p \"$mssql/Binn\"\n"
    "echo engine > \"$mssql/Binn/sqlservr.exe\"\n"
    "echo tool > \"$mssql/Binn/sqlmaint.exe\"\n"
    "case \"$*\" in *UPGRADE=1*) echo sp4 > \"$mssql/ReadmeSql2k32desksp4.htm\";; esac\n"
    "exit 0\n";

}  // namespace zel::test

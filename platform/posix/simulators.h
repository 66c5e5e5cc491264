// The Windows commands the installation starts (regsvr32, regedit, net, sc,
// cmd /c subst) have no Linux program. Started from a world, each runs as a
// real child process (forked, not executed) that performs the command on
// the world and ends with the command's exit code, so starting, polling and
// ending it work as for any program. The start returns once the command's
// work is done, so a command started without waiting has taken effect when
// the next step runs, and none changes the world after its starter is gone:
//   regsvr32 [/s] [/u] file     records file in state.ini [ComRegistrations]
//   regedit [/s] file.reg       imports the file into the world's registry
//   net start|stop name         state.ini [Services] name=running|stopped
//   sc config name start= type  state.ini [ServiceStart] name=type
//   <image> /regserver          a component server (a file that begins
//                               with "MZ") registering itself: its path in
//                               state.ini [ComRegistrations] (/unregserver
//                               takes it out)
//   cmd /c subst [x: path|x: /d] world.ini [Subst] x:=path and the drive
//                               x mapped onto that folder in [Drives];
//                               plain "subst" lists them ("X:\: => path"),
//                               into a file with > or >>
// Each call is recorded in log/commands.log with its exit code. The child
// names itself "zelsim:<command>" so the process list shows the Windows
// program (c:\winnt\system32\regsvr32.exe, ...).
#pragma once
#include <string>
#include <vector>

namespace zel::posix {

// Splits the arguments of a command line as the C runtime of Windows does.
std::vector<std::string> SplitArguments(const std::string& line);

struct Simulation {
  std::string command;            // lower case: regsvr32, regedit, net, sc, subst, regserver
  std::vector<std::string> args;  // ANSI, without the command itself
  std::string line;               // the command line as started
};

// True when program, as written on a command line, names a simulated
// command: a bare name (with or without ".exe") or a path into the Windows
// folder or its system32. command gets the lower-case name.
bool IsSimulatedProgram(const std::string& program, std::string& command);

// Performs the command in the calling process and returns its exit code.
int RunSimulation(const Simulation& s);

// Whether the command changes the world description, which the starting
// process then rereads when it sees the command's end.
bool ChangesWorld(const Simulation& s);

// The process name a simulation runs under, and the Windows path it shows.
extern const char kSimulationTag[];
std::string SimulatedProgramPath(const std::string& command);

}  // namespace zel::posix

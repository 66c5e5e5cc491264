// The Linux build's stand-in for a Windows machine: a "world" folder.
//
// <world>/world.ini describes the machine:
//   [Machine]     ComputerName, PlatformId, Major, Minor, Build, ProgramDir,
//                 CurrentDirectory, ScreenWidth, ScreenHeight
//   [Drives]      c=drives/c           (host folders, relative to the world)
//   [Shares]      \\PANEL1\d$=../panel1/drives/d
//   [Environment] TMP=c:\temp ...
//   [Registry]    File=registry.reg   (REGEDIT4 text)
// What the machine records lives next to it: state.ini (restart counters,
// the pending computer name) and log/*.log (restarts, commands, dialogs).
// The world is found through the environment variable ZELNAME_WORLD.
#pragma once
#include <string>

namespace zel::world {

// (Re)reads the world description from folder, or from ZELNAME_WORLD when
// folder is empty (a given folder is also put into ZELNAME_WORLD, so
// started commands share the world). Resets the state of the process in
// the world: current directory and variables set with SetEnv. False when
// the folder has no readable world.ini (the world is then empty).
bool Load(const std::string& folder = "");

// Host folder of the current world; "" without one.
std::string Folder();

// What takes effect when the machine starts: the computer name set with
// SetComputerName becomes the machine's name, and the boot is counted.
bool Boot();

// Imports a registry file ("REGEDIT4" or "Windows Registry Editor Version
// 5.00", ANSI or UTF-16) into the world's registry as regedit /s does,
// including [-KEY] and "name"=- deletions. A path beginning with "/" is a
// host path, anything else a Windows path of the world.
bool ImportRegFile(const std::string& hostOrWindowsPath);

// Host path of a Windows path (its existing names matched without case);
// the file need not exist.
bool ToHostPath(const std::string& windowsPath, std::string& hostPath);
// Windows path of a host path inside a drive folder of the world.
bool ToWindowsPath(const std::string& hostPath, std::string& windowsPath);

// Changes one value of world.ini and rereads the description, keeping the
// process state (tests switch the Windows version this way).
bool SetWorldValue(const std::string& section, const std::string& key, const std::string& value);

// A value of [State] in state.ini; "" when missing.
std::string StateValue(const std::string& key);

}  // namespace zel::world

namespace zel::sys::posix {

// A restart of Windows normally ends the program; tests turn that off and
// only look at what was recorded.
void SetRestartEndsProgram(bool ends);
bool RestartEndsProgram();

// The command line as main() received it: the arguments after the program
// name, UTF-8, joined with blanks. Stored in the ANSI code page.
void SetCommandLine(const std::string& utf8Arguments);

}  // namespace zel::sys::posix

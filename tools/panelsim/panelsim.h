// The panel simulator. A world (see platform/posix/world.h) stands in for
// an operator panel; the simulator boots it and runs ZelName as the panel's
// boot sequence does: at every boot the world's running programs end,
// world::Boot() applies what takes effect at a start, the panel application
// PANMAIN.exe is started from f:\oem\panmain.exe, and ZelName runs from
// c:\RunOEM\Seq without arguments. When the run ends in a recorded restart
// of Windows (or is killed, as by a power cut) the panel boots again, up to
// a bound. The result says what happened: the boots, the restarts, the new
// lines of the log and the job file's fate.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace zel::panelsim {

struct Options {
  std::string world;    // host folder of the world
  std::string program;  // the zelname host binary; with wine, zelname.exe
  // Host folder copied to d:\VELMORA before the first boot, as a transfer
  // stages a job there; "" stages nothing.
  std::string stage;
  bool stale = false;   // the staged job file is two days old
  int maxBoots = 5;
  // Scripted answers for message boxes and dialogs (ZELNAME_ANSWERS: a
  // host file or the lines themselves, separated by "|").
  std::string answers;
  // Runs the program's clock this many times faster (ZELNAME_CLOCK_SPEED).
  int clockSpeed = 1;
  // Host file that gets the output of every run; "" passes it through.
  std::string output;
  // The program a set-up runs to restart Windows ("<tool> restart"); ""
  // is this program.
  std::string restartTool;

  // Test hooks: the run of boot killBoot is killed right after its
  // killAfter-th change of a file or the registry; with opsLog every run
  // lists its changes in <world>/log/ops-boot<n>.log.
  int killBoot = 0;
  unsigned long killAfter = 0;
  bool opsLog = false;
  // The run of boot failBoot fails one platform call on demand (fail is
  // ZELNAME_FAIL's "<kind>:<n>[:<error>]"); with callsLog every run lists
  // the calls it counted in <world>/log/calls-boot<n>.log. Either gives
  // each run a trace in <world>/log/trace-boot<n>.log.
  int failBoot = 0;
  std::string fail;
  bool callsLog = false;

  // Resuming a world copied at the start of a boot: the boots count from
  // firstBoot, nothing is staged (the copy holds the staging folder).
  int firstBoot = 1;
  // Called at the start of each boot, when the last session has ended and
  // before the boot takes effect: the moment to copy the world (firstBoot).
  std::function<void(int boot)> beforeBoot;

  // The Windows build under Wine, in a prefix made from the world by
  // scripts/world-to-prefix.sh.
  bool wine = false;
  std::string prefix;      // host folder of the Wine prefix
  std::string scripts;     // folder of world-to-prefix.sh and wine-run.sh
  std::string panmainExe;  // a Windows program that stays running when given seconds
};

struct BootRecord {
  int number = 0;
  bool panmainStarted = false;
  bool panmainEnded = false;  // ended while ZelName ran
  int exitCode = -1;          // -1 when ended by a signal
  int signal = 0;
  bool restarted = false;     // a restart of Windows was recorded
  std::vector<std::string> restartLines;
  unsigned long changes = 0;  // with opsLog: the run's changes
};

struct Result {
  bool ok = false;
  std::string error;
  std::vector<BootRecord> boots;
  int restarts = 0;
  bool boundReached = false;
  // The job file d:\VELMORA\hmi_inst.ini after the last run.
  bool jobFilePresent = false;
  std::string typ, onlyAddOnJobs;
  bool stagingPresent = false;
  // What the runs wrote: the log's new part, started commands, message boxes.
  std::string log;
  std::string commands;
  std::string dialogs;
};

Result Run(const Options& options);
// The report the program prints.
std::string Report(const Result& result);

// What a set-up does when it restarts Windows in a world: records a forced
// restart and ends ZelName; the simulator's next boot ends the rest of the
// session (the "restart" command).
int RestartMachine();

// Ends every process that runs in the world at worldFolder, but this one
// and the process except; the number ended.
int EndWorldProcesses(const std::string& worldFolder, int except = 0);

}  // namespace zel::panelsim

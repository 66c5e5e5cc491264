// panelsim: boots a world as an operator panel and runs ZelName at every
// boot, as the panel's boot sequence does. See panelsim.h.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/panelsim/panelsim.h"

namespace {

// Usage prints this to stderr for any bad argument, and main prints it to stdout for -h or --help;
// each option here fills one field of Options in main.
const char kUsage[] =
    "usage: panelsim [options] <world>\n"
    "       panelsim restart          (inside a world: restart Windows now, as a set-up does)\n"
    "\n"
    "Boots the world as a panel: ends what still runs, applies what takes effect\n"
    "at a start, starts PANMAIN.exe from f:\\oem\\panmain.exe and runs ZelName from\n"
    "c:\\RunOEM\\Seq without arguments; boots again after every recorded restart\n"
    "(or kill), then reports the boots, restarts, the job file and the log.\n"
    "\n"
    "  --stage <folder>     copy <folder> to d:\\VELMORA first (a staged job)\n"
    "  --stale              the staged job file is two days old\n"
    "  --answers <answers>  scripted answers: a file of lines <text>=<button>, or\n"
    "                       the lines joined with '|' (e.g. 'restart the comuter=Yes')\n"
    "  --max-boots <n>      bound of boots (default 5)\n"
    "  --clock-speed <n>    the program's waits run n times faster\n"
    "  --zelname <binary>   the program (default: the zelname of this build)\n"
    "  --output <file>      append the runs' output to <file>\n"
    "  --kill-after <b>:<n> kill the run of boot b after its n-th change (crash tests)\n"
    "  --ops-log            list each run's changes in <world>/log/ops-boot<n>.log\n"
    "  --wine               run the Windows build under Wine (--zelname: zelname.exe)\n"
    "  --prefix <folder>    the Wine prefix made from the world (default <world>.prefix)\n"
    "  --panmain-exe <exe>  the Windows PANMAIN stand-in for --wine\n"
    "  --scripts <folder>   where world-to-prefix.sh and wine-run.sh are (default scripts)\n";

// Every argument error ends with status 2, apart from the 1 main returns when Run fails and the 0
// of a successful run or of help.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zel::panelsim;
  // Only the exact two-argument form restarts; with more arguments "restart" is taken as the world
  // folder.
  if (argc == 2 && std::strcmp(argv[1], "restart") == 0) return RestartMachine();

  Options o;
#ifdef ZEL_DEFAULT_ZELNAME
  o.program = ZEL_DEFAULT_ZELNAME;
#endif
  // ZELNAME_BIN overrides the built-in default, and a --zelname option overrides both, since the
  // options are parsed after it.
  if (const char* bin = std::getenv("ZELNAME_BIN")) o.program = bin;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the option's value and advances i, so the loop skips it; false
    // when the option comes last, which the callers turn into Usage.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--stage") {
      if (!value(o.stage)) return Usage();
    } else if (a == "--stale") {
      o.stale = true;
    } else if (a == "--answers") {
      if (!value(o.answers)) return Usage();
    } else if (a == "--max-boots") {
      // atoi gives 0 for text that is not a number, so both "abc" and "0" fail the check for at
      // least 1.
      if (!value(v) || std::atoi(v.c_str()) < 1) return Usage();
      o.maxBoots = std::atoi(v.c_str());
    } else if (a == "--clock-speed") {
      if (!value(v) || std::atoi(v.c_str()) < 1) return Usage();
      o.clockSpeed = std::atoi(v.c_str());
    } else if (a == "--zelname") {
      if (!value(o.program)) return Usage();
    } else if (a == "--output") {
      if (!value(o.output)) return Usage();
    } else if (a == "--kill-after") {
      if (!value(v)) return Usage();
      // "--kill-after 2:3" gives killBoot 2 and killAfter 3; a missing colon, or either part below
      // 1, including text that parses as 0, is rejected.
      size_t colon = v.find(':');
      if (colon == std::string::npos) return Usage();
      o.killBoot = std::atoi(v.substr(0, colon).c_str());
      o.killAfter = std::strtoul(v.substr(colon + 1).c_str(), nullptr, 10);
      if (o.killBoot < 1 || o.killAfter < 1) return Usage();
    } else if (a == "--ops-log") {
      o.opsLog = true;
    } else if (a == "--wine") {
      o.wine = true;
    } else if (a == "--prefix") {
      if (!value(o.prefix)) return Usage();
    } else if (a == "--panmain-exe") {
      if (!value(o.panmainExe)) return Usage();
    } else if (a == "--scripts") {
      if (!value(o.scripts)) return Usage();
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "panelsim: unknown option %s\n", a.c_str());
      return Usage();
    } else if (o.world.empty()) {
      o.world = a;
    } else {
      return Usage();
    }
  }
  if (o.world.empty()) return Usage();
  // Without --prefix the prefix sits beside the world: "worlds/a/" becomes "worlds/a.prefix", with
  // trailing slashes stripped but a lone "/" kept.
  if (o.wine && o.prefix.empty()) {
    std::string w = o.world;
    while (w.size() > 1 && w.back() == '/') w.pop_back();
    o.prefix = w + ".prefix";
  }
  Result r = Run(o);
  // The report goes to stdout on success and, holding only the error line, to stderr on failure.
  std::fputs(Report(r).c_str(), r.ok ? stdout : stderr);
  return r.ok ? 0 : 1;
}

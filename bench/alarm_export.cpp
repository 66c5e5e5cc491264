// Runs the alarm history export once against a database server, for
// scripts/bench-export.sh: a fresh world with an old runtime's computer
// name PANEL1, the connection string given, the file left in the world.
// Prints the rows written, the seconds taken and the peak memory. Linux
// build only.
//
//   alarm_export <world folder> <odbc connection string>
#include <sys/resource.h>

#include <filesystem>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "database/db_access.h"
#include "panel/ermzeldir.h"
#include "platform/files.h"
#include "platform/posix/world.h"
#include "platform/system.h"
#include "startup/globals.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: alarm_export <world folder> <odbc connection string>\n");
    return 2;
  }
  const std::string world = argv[1];
  std::ofstream(world + "/world.ini")
      << "[Machine]\nComputerName=PANEL1\nPlatformId=2\nMajor=5\nMinor=1\nBuild=2600\n"
         "ProgramDir=c:\\RunOEM\\Seq\nCurrentDirectory=c:\\\n[Drives]\nc=drives/c\nf=drives/f\n"
         "[Environment]\nTMP=c:\\temp\n[Registry]\nFile=registry.reg\n";
  for (const char* d : {"/drives", "/drives/c", "/drives/c/temp", "/drives/f", "/drives/f/oem",
                        "/drives/f/oem/hmi"})
    std::filesystem::create_directories(world + d);
  if (!zel::world::Load(world)) {
    std::fprintf(stderr, "cannot load the world %s\n", world.c_str());
    return 1;
  }
  zel::State().LogFile = "c:\\temp\\zelname.log";
  zel::db::SetTestConnection(argv[2]);
  zel::ErmZelDir window;
  zel::State().ProgressForm = &window;
  auto start = std::chrono::steady_clock::now();
  window.ExportAlarmDataFromDB();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  uint64_t size = 0;
  zel::files::GetSize("f:\\oem\\hmi\\PANEL1.adb", size);
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("export: %.3f s, file %llu bytes, peak memory %ld KiB, errors: %s\n", seconds,
              static_cast<unsigned long long>(size), usage.ru_maxrss,
              window.GetBool("lblError", "Visible") ? window.Get("lblError", "Text").c_str()
                                                     : "none");
  return 0;
}

// Prints what a program sees of the machine it runs on, one "name=value"
// line each, for the world-to-prefix test. With "setname <name>" it sets
// the computer name, with "restart" it restarts Windows, with "write" it
// writes c:\RunOEM\Seq\written.txt.
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace {

void Print(const char* name, const std::string& value) {
  std::printf("%s=%s\n", name, value.c_str());
}

std::string FirstLine(const std::string& path) {
  std::string data;
  if (!zel::files::ReadAll(path, data)) return "<missing>";
  return data.substr(0, data.find_first_of("\r\n"));
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "setname" && argc > 2) return zel::sys::SetComputerName(argv[2]) ? 0 : 1;
  if (command == "restart") {
    zel::sys::EnableShutdownPrivilege();
    zel::sys::ExitWindows(6, 0xFFFFFFFFu);
    Print("after", "restart");  // not reached: a restart ends the program
    return 1;
  }
  if (command == "write")
    return zel::files::WriteAll("c:\\RunOEM\\Seq\\written.txt", "written") ? 0 : 1;

  std::string value;
  Print("computer", zel::sys::GetComputerName(value) ? value : "<error>");
  zel::sys::OsVersion v;
  zel::sys::GetOsVersion(v);
  Print("version", std::to_string(v.platformId) + "." + std::to_string(v.major) + "." +
                       std::to_string(v.minor) + "." + std::to_string(v.build));
  for (const char* name : {"TMP", "SystemRoot", "ZELNAME_NO_RESTART"})
    Print(name, zel::sys::GetEnv(name, value) ? value : "<unset>");
  Print("cwd", zel::files::CurrentDirectory());
  Print("registry", zel::registry::ReadString(zel::registry::Hive::LocalMachine,
                                              "SOFTWARE\\Tervane\\MALDERO\\Brevant", "AppPath",
                                              value)
                        ? value
                        : "<missing>");
  Print("d", FirstLine("d:\\VELMORA\\hmi_inst.ini"));
  Print("share", FirstLine("\\\\PANEL1\\d$\\VELMORA\\remote.txt"));
  Print("c", FirstLine("c:\\RunOEM\\Seq\\seq.txt"));
  Print("systemini", FirstLine("c:\\windows\\system.ini"));
  Print("e", FirstLine("e:\\winnt\\system.ini"));
  Print("x", zel::files::FolderExists("x:\\") ? "present" : "absent");
  return 0;
}

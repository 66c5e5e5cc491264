// The runtime system installation end to end: the real zelname boots in the
// example panel (Windows XP, or the same panel with Windows NT 4.0) with the
// sample runtime staged as a transfer of each install type stages it. One
// scenario per type and Windows, with what depends on the type code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "tests/panelsim/panel_world.h"

namespace zel::test {
namespace {

using Strings = std::vector<std::string>;

struct Scenario {
  const char* typ;    // as staged
  const char* shown;  // the type in the log texts
  int code;
  bool nt4;
  bool qz;
};

std::string Name(const Scenario& s) {
  std::string n = s.typ;
  n.erase(std::remove(n.begin(), n.end(), '_'), n.end());
  return n + (s.nt4 ? "OnNt4" : "OnXp");
}

// Test names and failure reports show the scenario by its name.
void PrintTo(const Scenario& s, std::ostream* os) { *os << Name(s); }

std::vector<Scenario> Scenarios() {
  const Scenario types[] = {
      {"SYSTEM_Q6", "Q6", 0, false, false},     {"SYSTEM_NC", "NC", 1, false, false},
      {"UPDATE", "UPDATE", 2, false, false},    {"SYSTEM_VX", "VX", 3, false, false},
      {"SYSTEM_SLOT", "SLOT", 4, false, false}, {"SYSTEM_Q6_QZ", "Q6", 0, false, true},
      {"SYSTEM_NC_QZ", "NC", 1, false, true},
  };
  std::vector<Scenario> all;
  for (bool nt4 : {false, true})
    for (Scenario s : types) {
      s.nt4 = nt4;
      all.push_back(s);
    }
  return all;
}

// Values of the world's registry: "<key>|<name>" (key in lower case) to data.
std::map<std::string, std::string> RegistryValues(const std::string& text) {
  std::map<std::string, std::string> values;
  std::string key;
  for (const std::string& line : Lines(text)) {
    if (!line.empty() && line[0] == '[') {
      key = line.substr(1, line.size() - 2);
      std::transform(key.begin(), key.end(), key.begin(), ::tolower);
      continue;
    }
    size_t eq = line.find("\"=\"");
    if (line.empty() || line[0] != '"' || eq == std::string::npos) continue;
    values[key + "|" + line.substr(1, eq - 1)] = line.substr(eq + 3, line.size() - eq - 4);
  }
  return values;
}

const char kVelmora[] = "hkey_local_machine\\software\\tervane\\maldero\\velmora";
const char kKavro[] = "hkey_local_machine\\software\\tervane\\kavro\\velmora";
const char kBrixel[] = "hkey_local_machine\\software\\tervane\\shared tools\\brixel";

// Registrations of the clean panel (paths in lower case): every own
// component, and the Microsoft controls (the system folder has none).
Strings ExpectedRegistrations() {
  Strings r;
  for (const char* ocx : {"mscomct2", "mscomctl", "msflxgrd", "msscript", "mschrt20", "levelm"})
    r.push_back(std::string("c:\\windows\\system32\\") + ocx + ".ocx");
  for (const char* own :
       {"alarmlistserver.exe", "alarmsrv.exe", "faultex.exe", "headhmi.exe", "hmifaultexserver.exe",
        "scriptobjekt.ocx", "hmi\\vantrixhwwidget.dll", "hmigrid.ocx", "hmiobj.ocx", "p7tncsvx.exe",
        "shutdown.exe", "sym_ausw.ocx", "zelctr32hmi.dll", "zelctrppghmi.dll"})
    r.push_back(std::string("f:\\oem\\") + own);
  for (const char* base : {"listboxmod.dll", "softkeysnew.dll", "dctl.ocx"})
    r.push_back(std::string("f:\\zel2\\") + base);
  std::sort(r.begin(), r.end());
  return r;
}

// What the machine recorded besides the panel's drives: its registry and
// component registrations, and where the Microsoft libraries went.
struct MachineRecord {
  std::map<std::string, std::string> registry;
  Strings registrations;  // lower case, sorted
  // The system folder's files that the delivery may replace, by name.
  std::map<std::string, std::string> system32;
  bool wine = false;
};

// What the panel holds after a scenario, checked against the rows of what
// depends on the type code. Shared by the native and the Wine run.
void ExpectInstalledRuntime(PanelWorld& panel, const Scenario& s, const MachineRecord& m) {
  const std::map<std::string, std::string>& reg = m.registry;
  const bool update = s.code == 2, nc = s.code == 1 || s.code == 3, q6 = s.code == 0 || s.code == 4;
  auto f = panel.Tree("f");
  auto ini = [&](const std::string& file, const std::string& section, const std::string& key) {
    std::string host = (panel.Drive("f") / file).string();
    if (!fs::exists(host)) return std::string("<no file>");
    std::string value = "<none>", current;
    for (const std::string& line : Lines(f[file])) {
      std::string t = TrimWhite(line);
      if (!t.empty() && t[0] == '[') current = t.substr(1, t.find(']') - 1);
      size_t eq = t.find('=');
      if (current == section && eq != std::string::npos && t.substr(0, eq) == key)
        return t.substr(eq + 1);
    }
    return value;
  };
  auto value = [&](const std::string& key, const std::string& name) {
    auto it = reg.find(key + "|" + name);
    return it == reg.end() ? std::string("<none>") : it->second;
  };

  // The runtime and its files are in place, for every type.
  EXPECT_FALSE(panel.Panmain().empty()) << "the runtime's panmain.exe is not installed";
  EXPECT_EQ(f["zel2/ListBoxMod.dll"].substr(0, 2), "MZ");
  EXPECT_EQ(f["oem/hmi/script_intern/runtime.js"], "// script of the runtime\r\n");
  EXPECT_EQ(ini("oem/taskdock.ini", "Vistrun", "nSleepTimeFL"), "150");
  EXPECT_EQ(ini("oem/taskdock.ini", "lumiqrun", "fKeepPlacement"), "1");
  EXPECT_EQ(ini("oem/hmi/version.ini", "Components", "Runtime"), "06.03.02.15");
  EXPECT_EQ(ini("user/zel.ini", "LANGUAGE", "LanguageFont2"), "Arial Greek");

  // Backups and deletions of the configuration files.
  for (const char* alt : {"oem/netnames.alt", "oem/zel.alt", "oem/melvox.alt", "oem/regie.alt"})
    EXPECT_EQ(f.count(alt), update ? 0u : 1u) << alt;
  EXPECT_EQ(f.count("oem/regie.oe2"), update ? 1u : 0u);
  if (!update) {
    EXPECT_EQ(f["oem/zel.alt"],
              ReadHost(fs::path(ZEL_SOURCE_DIR) / "examples/panel-xp/drives/f/oem/zel.ini"));
  }
  // The staged regie.q6 entries and keys.ini (NC, VX).
  EXPECT_EQ(ini("oem/regie.ini", "General", "Plc"), q6 ? "Q6" : "<none>");
  EXPECT_EQ(f.count("oem/keys.ini"), nc ? 0u : 1u);

  // Task and start-up configuration.
  const bool xpNsk = !s.nt4 && q6;
  EXPECT_EQ(ini("oem/regie_xp.q6", "TaskConfiguration", "Task3"), xpNsk ? "<empty>" : "<none>");
  EXPECT_EQ(ini("oem/regie_xp.q6", "StartupConfiguration", "Startup3"),
            xpNsk ? "<empty>" : "<none>");
  // regie.plc: the Q6 delivery's, the panel's own kept by an update, or
  // none (NC, VX).
  const char* startup11 = s.nt4 && q6 ? "<empty>" : q6 || update ? "<none>" : "<no file>";
  EXPECT_EQ(ini("oem/regie.plc", "StartupConfiguration", "Startup11"), startup11);
  if (xpNsk) {
    EXPECT_EQ(ini("oem/keys.ini", "Keyconfiguration", "KEy2.0"), "xp");
  }
  EXPECT_EQ(f.count("oem/keys_xp.ini"), 0u);
  EXPECT_EQ(value(kBrixel, "Line"), s.nt4 || update ? "<none>" : s.qz ? "QZ" : "FV");

  // NC data server keys, assembly, baudrate.reg, HSK6; the panmain entry.
  EXPECT_EQ(ini("oem/language/re_gr.ini", "HSoftkeyTexts", "HSK6"), update ? "<none>" : "HMI");
  EXPECT_EQ(ini("user/zel.ini", "GLOBAL", "NclinkMachineNames"), update ? "user" : "<none>");
  EXPECT_EQ(value("hkey_local_machine\\software\\tervane\\mpi", "Interface"), update ? "<none>"
                                                                              : nc   ? "NC"
                                                                                     : "Q6");
  EXPECT_EQ(
      ini("oem/regie.ini", "TaskConfiguration", "Task6").find("Prio :=5") != std::string::npos,
      true);

  // Softkey texts.
  for (const char* language : {"oem/language/re_gr.ini", "oem/language/re_uk.ini"}) {
    SCOPED_TRACE(language);
    EXPECT_EQ(ini(language, "HSoftkeyTexts", "HSK0"), update ? "Auto" : nc ? "<none>" : "");
    EXPECT_EQ(ini(language, "VSoftkeyTexts", "VSK4"), update
                                                          ? (language[16] == 'g' ? "Ende" : "End")
                                                      : nc ? "<none>"
                                                           : "");
    bool highEmptied = q6 && !s.nt4;
    std::string hsk3 = ini(language, "HSoftkeyTexts", "HSK3");
    EXPECT_EQ(hsk3 == "", highEmptied);
    EXPECT_EQ(hsk3 == "<none>", nc);
  }

  // Microsoft libraries on panels other than Windows XP, where the system
  // folder has none or an older one (Wine's gdiplus.dll is newer; Wine
  // reads the version of any file named msvcr71.dll or msvcp71.dll from its
  // own library, which has none, so those are left out there).
  const std::string delivered = ReadHost(fs::path(ZEL_SAMPLE_RUNTIME) / "msvcr71.dll");
  for (const char* lib : {"msvcr71.dll", "msvcp71.dll"}) {
    if (m.wine) break;
    auto it = m.system32.find(lib);
    EXPECT_EQ(it != m.system32.end() && it->second == delivered, s.nt4) << lib;
  }
  auto gdiplus = m.system32.find("gdiplus.dll");
  EXPECT_EQ(gdiplus != m.system32.end() && gdiplus->second == delivered, s.nt4 && !m.wine)
      << "gdiplus.dll";

  // The registry records.
  EXPECT_EQ(value(kVelmora, "AppPath"), "F:\\\\OEM");
  EXPECT_EQ(value(kVelmora, "Version"), "06.03.02.15");
  EXPECT_EQ(value(std::string(kVelmora) + "\\6.3.2.15", "Version"), "6.3.2.15");
  EXPECT_EQ(value(std::string(kVelmora) + "\\6.3.2.15\\languages\\fi", "Version"), "6.3.2.15");
  EXPECT_NE(value(std::string(kVelmora) + "\\6.3.2.15\\setup", "LastInstallTime"), "<none>");
  EXPECT_EQ(value(kKavro, "Release"), "06.03.02.15");
  EXPECT_EQ(value(kKavro, "VersionString"), "V06.03.02.15");
  EXPECT_EQ(value(kKavro, "ProdName"), "ARDENTA VELMORA RT ");
  EXPECT_EQ(value(kKavro, "Path"), "f:\\\\oem");
  EXPECT_EQ(value(kKavro, "Corr"), "");

  EXPECT_EQ(m.registrations, ExpectedRegistrations());
}

std::string SetUpRuns(const std::string& typ) {
  std::string t = typ == "SYSTEM_Q6_QZ" ? "SYSTEM_Q6" : typ == "SYSTEM_NC_QZ" ? "SYSTEM_NC" : typ;
  return "Driver set up for " + t + "\r\nDriver set up for " + t + "\r\nViewer set up for " + t +
         "\r\n";
}

class SystemInstallation : public ::testing::TestWithParam<Scenario> {};

TEST_P(SystemInstallation, InstallsTheRuntimeAsTheTypeCodeAsks) {
  const Scenario& s = GetParam();
  PanelWorld panel(Name(s));
  if (s.nt4) panel.MakeNt4();
  panel.StageRuntime(s.typ);
  panelsim::Result r = panel.Boot();

  // Boot 1 installs and add-on Driver restarts; boot 2 finishes it and
  // cleans up (the runtime's job asks for no restart).
  ASSERT_EQ(r.boots.size(), 2u);
  EXPECT_EQ(r.restarts, 1);
  for (const panelsim::BootRecord& b : r.boots) EXPECT_TRUE(b.panmainEnded) << b.number;
  EXPECT_FALSE(r.jobFilePresent);
  EXPECT_FALSE(r.stagingPresent);
  EXPECT_EQ(Count(r.log, std::string("QZ_INSTALLATION=") + (s.qz ? "True" : "False")), 2);
  EXPECT_EQ(Count(r.log, std::string("Start installation of VELMORA RT ") + s.shown +
                             " (OnlyAddOnJobs=0)"),
            1);
  EXPECT_EQ(Count(r.log, std::string("End of VELMORA RT ") + s.shown + " installation"), 2);
  EXPECT_EQ(Count(r.log, "Errors occured"), 0) << r.log;
  EXPECT_EQ(ReadHost(panel.Drive("d") / "addon-setups.log"), SetUpRuns(s.typ));
  EXPECT_EQ(ReadHost(panel.Drive("d") / "runtime-setups.log"),
            "tolvrato zel102\r\nmdebde update d:\\VELMORA\\mdebde\\\r\n");
  EXPECT_EQ(Count(r.commands, "sc config Browser start= auto -> pid"), 1);

  MachineRecord m;
  m.registry = RegistryValues(panel.Registry());
  for (std::string r : panel.Registrations()) {
    std::transform(r.begin(), r.end(), r.begin(), ::tolower);
    m.registrations.push_back(r.substr(0, r.rfind('=')));
  }
  std::sort(m.registrations.begin(), m.registrations.end());
  for (const auto& [path, content] : panel.Tree("c"))
    if (path.rfind("windows/system32/", 0) == 0) m.system32[path.substr(17)] = content;
  ExpectInstalledRuntime(panel, s, m);
}

// A delivery with the database set-up, on a panel without the database
// engine and with an old runtime: the set-up runs and Windows restarts, the
// next boot exports the old runtime's alarm history and installs.
TEST(SystemInstallationWithDatabase, SetsUpTheEngineAndRescuesTheAlarms) {
  PanelWorld panel("database");
  panel.StageRuntime("SYSTEM_Q6");
  panel.StageDatabaseSetUp();
  panel.OldRuntimeWithAlarms(20);
  panelsim::Result r = panel.Boot();
  ASSERT_EQ(r.boots.size(), 3u) << r.log;  // the set-up's restart, the add-on's
  EXPECT_FALSE(r.stagingPresent);
  EXPECT_EQ(ReadHost(panel.Drive("d") / "msde-setups.log"),
            "SECURITYMODE=SQL SAPWD=k7mu3rwe /qn\r\n");
  EXPECT_TRUE(fs::exists(panel.Drive("c") /
                         "Program Files/Microsoft SQL Server/MSSQL/Binn/sqlservr.exe"));
  EXPECT_EQ(Count(r.log, "InstallSystem(): restart after the database set-up"), 1);
  EXPECT_EQ(Count(r.log, "ExportAlarmDataFromDB(): 18 alarms exported to f:\\oem\\hmi\\PANEL1.adb"),
            1)
      << r.log;
  EXPECT_EQ(Count(r.log, "Errors occured"), 0) << r.log;
  EXPECT_EQ(Count(r.commands, "net start MSSQLSERVER -> pid"), 1);
  EXPECT_EQ(Count(r.commands, "k7mu3rwe"), 0);
  EXPECT_EQ(Count(r.log, "k7mu3rwe"), 0);
  const std::string adb = ReadHost(panel.Drive("f") / "oem/hmi/PANEL1.adb");
  EXPECT_EQ(Count(adb, "\r\n"), 18);
  EXPECT_EQ(adb.substr(0, adb.find("\r\n") + 2),
            "\x01" "701|01083827469|00000000000|00000000000|00000000000|Alarm 1 of the old "
            "runtime, text long enough|p1||||1|PLC|HMI|NEW |0\r\n");
  EXPECT_EQ(Lines(panel.Database()).size(), 1u);  // the header only
}

// The Windows build under Wine, through the same simulator with the same
// worlds (runs when the runner names a Windows build, as the project's
// test under Wine). The registry and the registrations are read back from
// the Wine prefix: the component images record their registration there.
class WindowsBuildUnderWine : public ::testing::TestWithParam<Scenario> {};

// Runs a Windows program of the prefix (scripts/wine.sh); its exit code.
int InPrefix(const std::string& prefix, const std::string& args) {
  std::string command = "WINEPREFIX='" + prefix + "' WINEDEBUG=-all bash '" + ZEL_SOURCE_DIR +
                        "/scripts/wine.sh' " + args + " >/dev/null 2>&1";
  return std::system(command.c_str());
}

// The prefix's registry below HKLM\Software (system.reg, which the session's
// end has saved), with keys named as in a REGEDIT4 file.
std::map<std::string, std::string> PrefixRegistry(const std::string& prefix) {
  std::string text;
  for (const std::string& line : Lines(ReadHost(fs::path(prefix) / "system.reg"))) {
    if (!line.empty() && line[0] == '[') {
      std::string key = line.substr(1, line.find(']') - 1);
      std::string plain;
      for (size_t i = 0; i < key.size(); ++i) {
        plain += key[i];
        if (key[i] == '\\' && i + 1 < key.size() && key[i + 1] == '\\') ++i;
      }
      text += "[HKEY_LOCAL_MACHINE\\" + plain + "]\n";
    } else {
      text += line + "\n";
    }
  }
  return RegistryValues(text);
}

TEST_P(WindowsBuildUnderWine, InstallsTheRuntime) {
  const char* exe = std::getenv("ZEL_WINDOWS_ZELNAME");
  const char* sleeper = std::getenv("ZEL_WINDOWS_SLEEPER");
  if (!exe || !sleeper) GTEST_SKIP() << "no Windows build named (ZEL_WINDOWS_ZELNAME)";
  const Scenario& s = GetParam();
  PanelWorld panel("wine-" + Name(s));
  if (s.nt4) panel.MakeNt4();
  panel.StageRuntime(s.typ);
  panelsim::Options o = panel.Options();
  o.wine = true;
  o.program = exe;
  o.panmainExe = sleeper;
  // One prefix per Windows: a delivered library stays in its system folder.
  o.prefix = std::string(ZEL_TEST_WORLD_ROOT) + "/panelsim-wine-runtime-" + (s.nt4 ? "nt4" : "xp") +
             ".prefix";
  o.scripts = std::string(ZEL_SOURCE_DIR) + "/scripts";
  o.clockSpeed = 20;  // the Windows build's waits, sped up as natively
  // What an earlier scenario left in the prefix: registry records,
  // registrations, the Microsoft controls.
  const fs::path system32 = fs::path(o.prefix) / "drive_c/windows/system32";
  if (fs::exists(o.prefix)) {
    InPrefix(o.prefix, "reg delete 'HKLM\\Software\\Tervane' /f");
    InPrefix(o.prefix, "reg delete 'HKLM\\Software\\ZelFixture' /f");
    // Names on disk keep the case of the file that was there first (Wine
    // has an msscript.ocx of its own, which the first run replaced).
    const std::set<std::string> controls = {"mscomct2.ocx", "msscript.ocx", "mscomctl.ocx",
                                            "msflxgrd.ocx", "mschrt20.ocx", "levelm.ocx"};
    for (const auto& entry : fs::directory_iterator(system32)) {
      std::string name = entry.path().filename().string();
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      if (controls.count(name)) fs::remove(entry.path());
    }
  }
  panelsim::Result r = panel.Boot(o);

  ASSERT_EQ(r.boots.size(), 2u);
  EXPECT_TRUE(r.boots[0].restarted);
  for (const panelsim::BootRecord& b : r.boots) EXPECT_TRUE(b.panmainEnded) << b.number;
  EXPECT_FALSE(r.jobFilePresent);
  EXPECT_FALSE(r.stagingPresent);
  EXPECT_EQ(Count(r.log, std::string("Start installation of VELMORA RT ") + s.shown +
                             " (OnlyAddOnJobs=0)"),
            1);
  EXPECT_EQ(Count(r.log, "Errors occured"), 0) << r.log;
  EXPECT_EQ(ReadHost(panel.Drive("d") / "addon-setups.log"), SetUpRuns(s.typ));
  EXPECT_EQ(ReadHost(panel.Drive("d") / "runtime-setups.log"),
            "tolvrato zel102\r\nmdebde update d:\\VELMORA\\mdebde\\\r\n");

  MachineRecord m;
  m.wine = true;
  m.registry = PrefixRegistry(o.prefix);
  const std::string registered = "hkey_local_machine\\software\\zelfixture\\registrations|";
  for (const auto& [key, value] : m.registry) {
    if (key.rfind(registered, 0) != 0) continue;
    std::string path;
    for (size_t i = registered.size(); i < key.size(); ++i) {
      path += static_cast<char>(::tolower(key[i]));
      if (key[i] == '\\' && i + 1 < key.size() && key[i + 1] == '\\') ++i;
    }
    m.registrations.push_back(path);
  }
  std::sort(m.registrations.begin(), m.registrations.end());
  for (const char* lib : {"gdiplus.dll", "msvcr71.dll", "msvcp71.dll"})
    m.system32[lib] = ReadHost(system32 / lib);
  ExpectInstalledRuntime(panel, s, m);
}

INSTANTIATE_TEST_SUITE_P(TypeCodes, WindowsBuildUnderWine, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return Name(info.param);
                         });

INSTANTIATE_TEST_SUITE_P(TypeCodes, SystemInstallation, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return Name(info.param);
                         });

}  // namespace
}  // namespace zel::test

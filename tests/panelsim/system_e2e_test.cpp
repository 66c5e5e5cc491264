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
  const char* typ;     // as staged
  const char* shown;   // the type in the log texts
  int code;
  bool nt4;
  bool qz;
};

std::string Name(const Scenario& s) {
  std::string n = s.typ;
  n.erase(std::remove(n.begin(), n.end(), '_'), n.end());
  return n + (s.nt4 ? "OnNt4" : "OnXp");
}

std::vector<Scenario> Scenarios() {
  const Scenario types[] = {
      {"SYSTEM_Q6", "Q6", 0, false, false},    {"SYSTEM_NC", "NC", 1, false, false},
      {"UPDATE", "UPDATE", 2, false, false},   {"SYSTEM_VX", "VX", 3, false, false},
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

// Registrations of the clean panel: every own component, and the Microsoft
// controls (the system folder has none of them).
Strings ExpectedRegistrations() {
  Strings r = {"c:\\windows\\system32\\MSCOMCT2.ocx=1", "c:\\windows\\system32\\MSCOMCTL.ocx=1",
               "c:\\windows\\system32\\MSFLXGRD.ocx=1", "c:\\windows\\system32\\MSscript.ocx=1",
               "c:\\windows\\system32\\Mschrt20.ocx=1", "c:\\windows\\system32\\levelm.ocx=1",
               "f:\\oem\\AlarmListServer.exe=1",        "f:\\oem\\AlarmSrv.exe=1",
               "f:\\oem\\Faultex.exe=1",                "f:\\oem\\HeadHMI.exe=1",
               "f:\\oem\\HmiFaultexServer.exe=1",       "f:\\oem\\ScriptObjekt.ocx=1",
               "f:\\oem\\hmi\\vantrixhwwidget.dll=1",   "f:\\oem\\hmigrid.ocx=1",
               "f:\\oem\\hmiobj.ocx=1",                 "f:\\oem\\p7tncsvx.exe=1",
               "f:\\oem\\shutdown.exe=1",               "f:\\oem\\sym_ausw.ocx=1",
               "f:\\oem\\zelctr32hmi.dll=1",            "f:\\oem\\zelctrppghmi.dll=1",
               "f:\\zel2\\ListBoxMod.dll=1",            "f:\\zel2\\SoftkeysNew.dll=1",
               "f:\\zel2\\dctl.ocx=1"};
  std::sort(r.begin(), r.end());
  return r;
}

// What the panel holds after a scenario, checked against the rows of what
// depends on the type code. Shared by the native and the Wine run.
void ExpectInstalledRuntime(PanelWorld& panel, const Scenario& s,
                            const std::map<std::string, std::string>& reg) {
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
  EXPECT_EQ(f["oem/panmain.exe"].substr(0, 2), "MZ");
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
  if (!update) EXPECT_EQ(f["oem/zel.alt"], ReadHost(fs::path(ZEL_SOURCE_DIR) /
                                                    "examples/panel-xp/drives/f/oem/zel.ini"));
  // The staged regie.q6 entries and keys.ini (NC, VX).
  EXPECT_EQ(ini("oem/regie.ini", "General", "Plc"), q6 ? "Q6" : "<none>");
  EXPECT_EQ(f.count("oem/keys.ini"), nc ? 0u : 1u);

  // Task and start-up configuration.
  const bool xpNsk = !s.nt4 && q6;
  EXPECT_EQ(ini("oem/regie_xp.q6", "TaskConfiguration", "Task3"), xpNsk ? "<empty>" : "<none>");
  EXPECT_EQ(ini("oem/regie_xp.q6", "StartupConfiguration", "Startup3"),
            xpNsk ? "<empty>" : "<none>");
  EXPECT_EQ(ini("oem/regie.plc", "StartupConfiguration", "Startup11"),
            s.nt4 && q6 ? "<empty>" : q6 ? "<none>" : "<no file>");
  if (xpNsk) EXPECT_EQ(ini("oem/keys.ini", "Keyconfiguration", "KEy2.0"), "xp");
  EXPECT_EQ(f.count("oem/keys_xp.ini"), 0u);
  EXPECT_EQ(value(kBrixel, "Line"), s.nt4 || update ? "<none>" : s.qz ? "QZ" : "FV");

  // NC data server keys, assembly, baudrate.reg, HSK6; the panmain entry.
  EXPECT_EQ(ini("oem/language/re_gr.ini", "HSoftkeyTexts", "HSK6"), update ? "<none>" : "HMI");
  EXPECT_EQ(ini("user/zel.ini", "GLOBAL", "NclinkMachineNames"), update ? "user" : "<none>");
  EXPECT_EQ(value("hkey_local_machine\\software\\tervane\\mpi", "Interface"),
            update ? "<none>" : nc ? "NC" : "Q6");
  EXPECT_EQ(ini("oem/regie.ini", "TaskConfiguration", "Task6").find("Prio :=5") !=
                std::string::npos,
            true);

  // Softkey texts.
  for (const char* language : {"oem/language/re_gr.ini", "oem/language/re_uk.ini"}) {
    SCOPED_TRACE(language);
    EXPECT_EQ(ini(language, "HSoftkeyTexts", "HSK0"), update ? "Auto" : nc ? "<none>" : "");
    EXPECT_EQ(ini(language, "VSoftkeyTexts", "VSK4"), update ? (language[16] == 'g' ? "Ende" : "End")
                                                      : nc  ? "<none>"
                                                            : "");
    bool highEmptied = q6 && !s.nt4;
    std::string hsk3 = ini(language, "HSoftkeyTexts", "HSK3");
    EXPECT_EQ(hsk3 == "", highEmptied);
    EXPECT_EQ(hsk3 == "<none>", nc);
  }

  // Microsoft libraries on panels other than Windows XP.
  auto c = panel.Tree("c");
  for (const char* lib : {"windows/system32/gdiplus.dll", "windows/system32/msvcr71.dll"})
    EXPECT_EQ(c.count(lib), s.nt4 ? 1u : 0u) << lib;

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

  ExpectInstalledRuntime(panel, s, RegistryValues(panel.Registry()));
  EXPECT_EQ(panel.Registrations(), ExpectedRegistrations());
}

INSTANTIATE_TEST_SUITE_P(TypeCodes, SystemInstallation, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return Name(info.param);
                         });

}  // namespace
}  // namespace zel::test

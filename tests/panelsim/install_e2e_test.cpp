// The project installation end to end: the real zelname boots in the example
// panel with the sample project staged, through the panel simulator, and the
// panel ends as the installation prescribes, file by file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "tests/panelsim/panel_world.h"

namespace zel::test {
namespace {

using Strings = std::vector<std::string>;

// Reads one file of the example panel's drives from the source tree. `rel` begins with the drive's
// folder, as in "f/oem/zel.hmi". The result is the expected content of files that the installation
// must leave as the example ships them.
std::string Example(const std::string& rel) {
  return ReadHost(fs::path(ZEL_SOURCE_DIR) / "examples" / "panel-xp" / "drives" / rel);
}

// The adjusted task entries (runtime Vistrel 5.0: keys high disabled, the
// display task runs the runtime).
const char kTaskdock[] =
    "Task3=Name :=taskdock, DisableKeysHigh :=2147483648, "
    "CmdLine :=\"C:\\\\Programme\\\\Vistrel\\\\Vistrun.EXE f:\\\\oem\\\\hmi\\\\pro.FWX\", "
    "ClassName :=\"Vistrun\", Prio :=3";
// Written in the same form as kTaskdock. Each "\\\\" in the literal becomes two backslashes in the
// file, so the entries expect escaped path separators.
const char kPanmain[] =
    "Task6=Name :=panmain, DisableKeysHigh :=2147483648, CmdLine :=\"f:\\\\oem\\\\panmain.exe\", "
    "ClassName :=\"PanMain\", Prio :=4";
// Unlike the taskdock and panmain entries, brevant's entry has no DisableKeysHigh key.
const char kBrevant[] =
    "Task1=Name :=brevant, CmdLine :=\"f:\\\\brevant\\\\brevant.exe\", ClassName :=\"Brevant\", "
    "Prio :=2";

// The files of f:\ and e:\ after the installation of the sample project,
// one by one.
void ExpectInstalledProject(PanelWorld& panel) {
  // `Tree` gives a map from relative path to content. Iterating it yields the paths in byte order,
  // so uppercase sorts first: "oem/hmi/NSBMP/logo.bmp" comes before "oem/hmi/hmi.ver".
  std::map<std::string, std::string> f = panel.Tree("f");
  Strings paths;
  for (const auto& entry : f) paths.push_back(entry.first);
  EXPECT_EQ(paths, (Strings{
      "brevant/PHeader.INI",
      "oem/conn_1/hmi/conn.ini", "oem/conn_1/hmi/script/loader.js",
      "oem/conn_1/hmi/usermask/loader.ocx", "oem/conn_1/language/re_gr.ini",
      "oem/conn_1/netnames.ini",
      "oem/conn_3/hlp/washer.txt", "oem/conn_3/hmi/conn.ini", "oem/conn_3/netnames.ini",
      "oem/hlp/help_gr.txt",
      "oem/hmi/NSBMP/logo.bmp", "oem/hmi/hmi.ver", "oem/hmi/hmi.zus",
      "oem/hmi/ico/alarms/bell.ico", "oem/hmi/ico/start.ico", "oem/hmi/mdebdeax.ini",
      "oem/hmi/ordix_tools.dat", "oem/hmi/pro.fwx", "oem/hmi/script/keep.vbs",
      "oem/hmi/script/main.js", "oem/hmi/script/util.js", "oem/hmi/summe.reg",
      "oem/hmi/tolvra.xml", "oem/hmi/tolvra/data/ordix_old.dat",
      "oem/hmi/tolvra/data/ordix_tools.dat", "oem/hmi/tolvra/tolvra.xml",
      "oem/hmi/transfer.ini", "oem/hmi/usermask/calc.dll", "oem/hmi/usermask/gauge.ocx",
      "oem/hmi/usermask/mask1.q6m", "oem/hmi/usermask/mask1.tq6m", "oem/hmi/version.hmi",
      "oem/hmi/version.ini", "oem/hmi/version.oem", "oem/hmi/version.prj",
      "oem/keys.ini",
      "oem/language/faultex_gr.txt", "oem/language/re_gr.ini", "oem/language/re_gr.oe1",
      "oem/language/re_gr.oem", "oem/language/re_uk.ini", "oem/language/re_uk.oe1",
      "oem/language/sk_gr.hmi", "oem/language/sk_gr.tmp", "oem/language/sk_gr.txt",
      "oem/language/sk_uk.hmi", "oem/language/sk_uk.txt",
      "oem/melvox.hmi", "oem/melvox.ini", "oem/melvox.oe1", "oem/melvox.oem", "oem/melvox.plc",
      "oem/netnames.ini", "oem/netnames.org",
      "oem/regie.as", "oem/regie.hmi", "oem/regie.ini", "oem/regie.oe1", "oem/regie.oe3",
      "oem/regie.oem", "oem/regie.pfd", "oem/regie.plc", "oem/regie.tl", "oem/regie_xp.q6",
      "oem/zel.hmi", "oem/zel.ini", "oem/zel.mn", "oem/zel.oe2", "oem/zel.oem", "oem/zel.pfd",
      "oem/zel.plc", "oem/zeltoplc.nsk",
      "user/zel.ini", "zel2/regie.ini"}));

  // Copies of the staged project, some under another name or folder.
  const std::pair<const char*, const char*> copies[] = {
      {"brevant/PHeader.INI", "oem/hmi/PHeader.INI"},
      {"oem/conn_1/hmi/conn.ini", "oem/conn_1/hmi/conn.ini"},
      {"oem/conn_1/hmi/script/loader.js", "oem/conn_1/hmi/script/loader.js"},
      {"oem/conn_1/hmi/usermask/loader.ocx", "oem/conn_1/hmi/usermask/loader.ocx"},
      {"oem/conn_1/language/re_gr.ini", "oem/conn_1/language/re_gr.ini"},
      {"oem/conn_1/netnames.ini", "oem/conn_1/netnames.ini"},
      {"oem/conn_3/hlp/washer.txt", "oem/conn_3/hlp/washer.txt"},
      {"oem/conn_3/hmi/conn.ini", "oem/conn_3/hmi/conn.ini"},
      {"oem/conn_3/netnames.ini", "oem/conn_3/netnames.ini"},
      {"oem/hlp/help_gr.txt", "oem/hlp/help_gr.txt"},
      {"oem/hmi/NSBMP/logo.bmp", "oem/hmi/NSBMP/logo.bmp"},
      {"oem/hmi/hmi.ver", "oem/hmi/hmi.ver"},
      {"oem/hmi/ico/alarms/bell.ico", "oem/hmi/ico/alarms/bell.ico"},
      {"oem/hmi/ico/start.ico", "oem/hmi/ico/start.ico"},
      {"oem/hmi/ordix_tools.dat", "oem/hmi/ordix_tools.dat"},
      {"oem/hmi/tolvra/data/ordix_tools.dat", "oem/hmi/ordix_tools.dat"},
      {"oem/hmi/tolvra/tolvra.xml", "oem/hmi/tolvra.xml"},
      {"oem/hmi/script/main.js", "oem/hmi/script/main.js"},
      {"oem/hmi/summe.reg", "oem/hmi/summe.reg"},
      {"oem/hmi/usermask/mask1.q6m", "oem/hmi/usermask/mask1.tq6m"},
      {"oem/hmi/usermask/gauge.ocx", "oem/hmi/usermask/gauge.ocx"},
      {"oem/hmi/version.prj", "oem/hmi/version.prj"},
      {"oem/language/faultex_gr.txt", "oem/language/faultex_gr.txt"},
      {"oem/language/re_gr.oe1", "oem/language/re_gr.oe1"},
      {"oem/melvox.oe1", "oem/melvox.oe1"},
      {"oem/netnames.ini", "oem/netnames.ini"},
      {"oem/regie.tl", "oem/regie.tl"},
      {"oem/zel.mn", "oem/zel.mn"},
  };
  // Each pair is target, then staged source. For example, f:\brevant\PHeader.INI must equal the
  // staged oem/hmi/PHeader.INI, and mask1.q6m must equal the staged mask1.tq6m. A missing target
  // reads as "" through `operator[]` and fails the comparison.
  for (const auto& [target, source] : copies) EXPECT_EQ(f[target], panel.Staged(source)) << target;
  EXPECT_EQ(ReadHost(panel.Drive("e") / "mdebde/mdebdeax.ini"),
            panel.Staged("oem/hmi/mdebdeax.ini"));

  // The panel's own files that the installation leaves alone.
  for (const char* kept : {"oem/hmi/pro.fwx", "oem/hmi/script/keep.vbs",
                           "oem/hmi/tolvra/data/ordix_old.dat", "oem/hmi/version.hmi",
                           "oem/language/re_uk.oe1", "oem/language/sk_gr.hmi",
                           "oem/language/sk_uk.txt", "oem/melvox.hmi", "oem/netnames.org",
                           "oem/regie.as", "oem/regie.plc", "oem/zel.hmi", "oem/zel.pfd",
                           "oem/zel.plc", "oem/zeltoplc.nsk", "zel2/regie.ini"})
    EXPECT_EQ(f[kept], Example(std::string("f/") + kept)) << kept;

  // The assembled configuration files.
  EXPECT_EQ(IniLines(f["oem/regie.ini"]),
            (Strings{"[StartupConfiguration]", "Startup3=<empty>",
                     "Startup1=f:\\\\brevant\\\\brevant.exe", "[TaskConfiguration]", kBrevant,
                     kPanmain, kTaskdock, "[General]", "Language=gr", "Screen=1280x1024",
                     "Plc=Q6", "Os=XP", "OemName=Velmora Demo", "[Alarm]", "Beep=3",
                     "Color=green"}));
  // regie.hmi keeps only the brevant and panmain tasks and the brevant startup. The taskdock entry
  // goes to regie.pfd alone.
  EXPECT_EQ(IniLines(f["oem/regie.hmi"]),
            (Strings{"[TaskConfiguration]", kBrevant, kPanmain, "[StartupConfiguration]",
                     "Startup1=f:\\\\brevant\\\\brevant.exe"}));
  EXPECT_EQ(IniLines(f["oem/regie.pfd"]), (Strings{"[TaskConfiguration]", kTaskdock}));
  EXPECT_EQ(IniLines(f["oem/regie_xp.q6"]),
            (Strings{"[General]", "Screen=800x600", "Os=XP", "[StartupConfiguration]",
                     "Startup3=<empty>"}));
  EXPECT_EQ(IniLines(f["oem/keys.ini"]),
            (Strings{"[Keyconfiguration]", "KEy1.0=help", "KEy8.0=<empty>"}));
  EXPECT_EQ(IniLines(f["oem/melvox.ini"]),
            (Strings{"[Server]", "Port=5000", "Buffer=200", "Log=plc"}));
  EXPECT_EQ(IniLines(f["oem/zel.ini"]),
            (Strings{"[GLOBAL]", "Cycle=50", "Mode=plc", "Panel=KRT7", "Line=4",
                     "NclinkDefaultMachineName=LATHE4", "NclinkMachineName=MachineSwitch",
                     "NclinkMachineNames=net,TORVEX"}));
  EXPECT_EQ(IniLines(f["user/zel.ini"]), (Strings{"[GLOBAL]", "UserKey=keep"}));
  // Compared as raw text rather than by lines, so the CRLFs and the blank line before each section
  // count. The two [Components] sections stay separate and are not merged.
  EXPECT_EQ(f["oem/hmi/version.ini"],
            "\r\n[Project]\r\nName=Demo line 4\r\nVersion=2.4.1\r\n"
            "\r\n[Components]\r\nOemScreens=1.3\r\n"
            "\r\n[Components]\r\nBrevant=06.02.15.00\r\n");
  // Also raw: the project's [SK] section comes first, then the standard one with its two keys.
  EXPECT_EQ(f["oem/language/sk_gr.txt"],
            "\r\n[SK]\r\nSK1=Projekt 1\r\n\r\n[SK]\r\nSK1=Standard 1\r\nSK2=Standard 2\r\n");
  // The project's HSK6 and T2 texts join the German file; the English file below gets neither.
  EXPECT_EQ(IniLines(f["oem/language/re_gr.ini"]),
            (Strings{"[HSoftkeyTexts]", "HSK1=Start", "HSK2=Stopp", "HSK6=Werkzeug", "[Texts]",
                     "T1=Projekt", "T2=Linie 4a"}));
  EXPECT_EQ(IniLines(f["oem/language/re_uk.ini"]),
            (Strings{"[HSoftkeyTexts]", "HSK1=Start", "[Texts]", "T1=Hello"}));
}

// A runs once; B asks for a restart and finishes in the run after it.
const char kSetUpRuns[] =
    "A set up for PROJECT\r\nB set up for PROJECT\r\nB set up for PROJECT\r\n";

// Boots with the world's default options, so the staged sample project and the scripted "Yes" to
// the restart question apply.
TEST(ProjectInstallation, InstallsTheStagedProjectAcrossItsRestarts) {
  PanelWorld panel("install");
  panelsim::Result r = panel.Boot();

  // Boot 1 installs and add-on B restarts; boot 2 finishes B, cleans up and
  // restarts as the job asks (answered Yes); boot 3 finds no job.
  ASSERT_EQ(r.boots.size(), 3u);
  // Two restarts: add-on B's in boot 1 and the job's own in boot 2.
  EXPECT_EQ(r.restarts, 2);
  EXPECT_TRUE(r.boots[0].restarted && r.boots[1].restarted);
  EXPECT_FALSE(r.boots[2].restarted);
  EXPECT_EQ(r.boots[2].exitCode, 0);
  // Every boot, the last one included, must see the panel application end.
  for (const panelsim::BootRecord& b : r.boots) EXPECT_TRUE(b.panmainEnded) << b.number;
  EXPECT_FALSE(r.jobFilePresent);
  EXPECT_FALSE(r.stagingPresent);
  // The staging folder lives at d:\VELMORA; it must be gone from the host drive as well, not
  // merely absent from the result.
  EXPECT_FALSE(fs::exists(panel.Drive("d") / "VELMORA"));
  // The set-ups note each of their runs on d:\.
  EXPECT_EQ(ReadHost(panel.Drive("d") / "addon-setups.log"), kSetUpRuns);
  // Exactly once: only boot 2 asks this question.
  EXPECT_EQ(Count(r.dialogs, "Do you want to restart the comuter now? -> Yes (scripted)"), 1);
  // Boot 1 runs the full installation with OnlyAddOnJobs=0; boot 2 resumes with OnlyAddOnJobs=1 to
  // finish the add-ons.
  EXPECT_EQ(Count(r.log, "Start installation of VELMORA projekt (OnlyAddOnJobs=0)"), 1);
  EXPECT_EQ(Count(r.log, "Start installation of VELMORA projekt (OnlyAddOnJobs=1)"), 1);
  // Only boot 3 finds no job, so this line appears once.
  EXPECT_EQ(Count(r.log, "Init() <<<<< (no install job found)"), 1);
  EXPECT_EQ(Count(r.log, "Errors occured"), 0);

  // The same file-by-file check that the Wine test reuses.
  ExpectInstalledProject(panel);

  // The registry: the project's entries imported, the autostart of the
  // panel application removed, its other autostart entries kept.
  Strings reg = Lines(panel.Registry());
  // Matches whole lines only; a registry line that differs in quoting or spacing does not count.
  auto has = [&](const std::string& line) {
    return std::find(reg.begin(), reg.end(), line) != reg.end();
  };
  EXPECT_TRUE(has("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tervane\\VELMORA\\Project]"));
  EXPECT_TRUE(has("\"Name\"=\"Demo line 4\""));
  EXPECT_TRUE(has("\"Version\"=\"2.4.1\""));
  EXPECT_TRUE(has("\"TouchKeys\"=\"c:\\\\touch\\\\touchkeys.exe\""));
  // The PANMAIN autostart is removed, while TouchKeys, another autostart, stays.
  EXPECT_FALSE(has("\"PANMAIN\"=\"f:\\\\oem\\\\panmain.exe\""));
  // Exact and ordered: all three components, each with "=1".
  EXPECT_EQ(panel.Registrations(),
            (Strings{"f:\\oem\\conn_1\\hmi\\usermask\\loader.ocx=1",
                     "f:\\oem\\hmi\\usermask\\calc.dll=1", "f:\\oem\\hmi\\usermask\\gauge.ocx=1"}));
}

// The Windows build under Wine, through the same simulator with the same
// world, installs the same files. Runs when the runner names a Windows build
// (ZEL_WINDOWS_ZELNAME and ZEL_WINDOWS_SLEEPER, host paths; scripts/test.sh
// does so after the Windows build).
TEST(WindowsBuildUnderWine, InstallsTheSameFiles) {
  // Both variables are required; if either is unset, the test is skipped.
  const char* exe = std::getenv("ZEL_WINDOWS_ZELNAME");
  const char* sleeper = std::getenv("ZEL_WINDOWS_SLEEPER");
  if (!exe || !sleeper) GTEST_SKIP() << "no Windows build named (ZEL_WINDOWS_ZELNAME)";
  PanelWorld panel("wine");
  panelsim::Options o = panel.Options();
  o.wine = true;
  o.program = exe;
  o.panmainExe = sleeper;
  // The Wine prefix is kept under ZEL_TEST_WORLD_ROOT, outside the world folder of this panel.
  o.prefix = std::string(ZEL_TEST_WORLD_ROOT) + "/panelsim-wine.prefix";
  o.scripts = std::string(ZEL_SOURCE_DIR) + "/scripts";
  o.clockSpeed = 20;  // the Windows build's waits, sped up as natively
  panelsim::Result r = panel.Boot(o);

  // Add-on B's restart goes through the simulator; the job's own restart
  // question is a real message box under Wine, which nobody answers without
  // a display: that restart may be missing.
  ASSERT_GE(r.boots.size(), 2u);
  // Only the first restart is checked, since the job's own restart may not happen without a
  // display.
  EXPECT_TRUE(r.boots[0].restarted);
  for (const panelsim::BootRecord& b : r.boots) EXPECT_TRUE(b.panmainEnded) << b.number;
  EXPECT_FALSE(r.jobFilePresent);
  EXPECT_FALSE(r.stagingPresent);
  // The add-on runs must be exactly those of the native run: A once, B twice.
  EXPECT_EQ(ReadHost(panel.Drive("d") / "addon-setups.log"), kSetUpRuns);
  EXPECT_EQ(Count(r.log, "Start installation of VELMORA projekt (OnlyAddOnJobs=0)"), 1);
  ExpectInstalledProject(panel);
}

// Variants of the panel, the job and the answers, with what tells them apart.
struct Variant {
  // Each variant gets its own world named after it, and it also names the generated test.
  const char* name;
  // Runs before the boot and may edit the staged job or the boot options.
  std::function<void(PanelWorld&, panelsim::Options&)> prepare;
  // Runs after the boot, with the world as the boot left it.
  std::function<void(PanelWorld&, const panelsim::Result&)> check;
};

void SetKeepOemFiles(PanelWorld& panel, panelsim::Options& o) {
  panel.EditStage([](const fs::path& stage) {
    std::string job = ReadHost(stage / "hmi_inst.ini");
    // 14 is the length of "KeepOEMFiles=0". If the staged job lacks that text, `find` returns npos
    // and `replace` throws std::out_of_range.
    job.replace(job.find("KeepOEMFiles=0"), 14, "KeepOEMFiles=1");
    WriteHost(stage / "hmi_inst.ini", job);
  });
  // Points the boot at "<world folder>-stage". The network variant, which also edits the stage,
  // sets the same path.
  o.stage = (panel.Folder().string() + "-stage");
}

const Variant kVariants[] = {
    {"KeepOemFilesKeepsThePanelsOwnFiles", SetKeepOemFiles,
     [](PanelWorld& panel, const panelsim::Result& r) {
       // A copy of the tree; `operator[]` on a missing path yields "".
       auto f = panel.Tree("f");
       // Nothing was deleted: the old slot stays and is merged, keys that no
       // fragment names stay; the task entries are rebuilt all the same.
       EXPECT_EQ(f["oem/regie.oe2"], Example("f/oem/regie.oe2"));
       // Compared with the default installation, [TaskConfiguration] comes first and [Alarm] keeps
       // Old=1 from the panel's file.
       EXPECT_EQ(IniLines(f["oem/regie.ini"]),
                 (Strings{"[TaskConfiguration]", kBrevant, kPanmain, kTaskdock,
                          "[StartupConfiguration]", "Startup3=<empty>",
                          "Startup1=f:\\\\brevant\\\\brevant.exe", "[General]", "Language=gr",
                          "Screen=1280x1024", "Plc=Q6", "Os=XP", "OemName=Velmora Demo",
                          "[Alarm]", "Beep=3", "Old=1", "Color=green"}));
       EXPECT_EQ(IniLines(f["oem/melvox.ini"]),
                 (Strings{"[Server]", "Port=5000", "Buffer=200", "OldKey=1", "Log=plc"}));
       EXPECT_EQ(IniLines(f["oem/zel.ini"]),
                 (Strings{"[GLOBAL]", "Cycle=50", "Mode=plc", "Panel=KRT7", "OldKey=1", "Line=4",
                          "NclinkDefaultMachineName=LATHE4", "NclinkMachineName=MachineSwitch",
                          "NclinkMachineNames=net,TORVEX"}));
       // Keeping the panel's files does not keep the staging folder.
       EXPECT_FALSE(r.stagingPresent);
     }},
    {"ToolDataSetUpOfThePanelIsLeftAlone",
     [](PanelWorld& panel, panelsim::Options&) {
       // The panel's own tool-data file; the check expects it untouched and the tool data of the
       // project not installed.
       WriteHost(panel.Drive("f") / "oem/hmi/tolvra/data/ORDIX_NET.TXT", "own tool data\r\n");
     },
     [](PanelWorld& panel, const panelsim::Result&) {
       auto f = panel.Tree("f");
       EXPECT_EQ(f["oem/hmi/tolvra/states/tool1.st"], Example("f/oem/hmi/tolvra/states/tool1.st"));
       EXPECT_EQ(f["oem/hmi/tolvra/states/tool2.st"], Example("f/oem/hmi/tolvra/states/tool2.st"));
       // The default installation puts ordix_tools.dat and tolvra.xml into tolvra; here neither
       // appears.
       EXPECT_EQ(f.count("oem/hmi/tolvra/data/ordix_tools.dat"), 0u);
       EXPECT_EQ(f.count("oem/hmi/tolvra/tolvra.xml"), 0u);
       EXPECT_EQ(f["oem/hmi/tolvra/data/ORDIX_NET.TXT"], "own tool data\r\n");
     }},
    {"RestartDeclinedEndsAfterTheCleanUp",
     [](PanelWorld&, panelsim::Options& o) { o.answers = "restart the comuter=No"; },
     [](PanelWorld&, const panelsim::Result& r) {
       // Boot 1 ends with add-on B's restart; boot 2 cleans up and, answered No, boots no further.
       ASSERT_EQ(r.boots.size(), 2u);
       EXPECT_EQ(r.restarts, 1);  // only add-on B's
       EXPECT_FALSE(r.stagingPresent);
       EXPECT_EQ(Count(r.dialogs, "-> No (scripted)"), 1);
     }},
    {"StaleJobStartedByTheOperatorInstalls",
     [](PanelWorld&, panelsim::Options& o) {
       // Answers are "question text=answer" pairs, separated by '|'.
       o.stale = true;
       o.answers = "restart the comuter=Yes|Start VELMORA Installation?=Start installation";
     },
     [](PanelWorld& panel, const panelsim::Result& r) {
       // The dialog record puts "]" after the question text, before the arrow.
       EXPECT_EQ(Count(r.dialogs, "Start VELMORA Installation?] -> Start installation"), 1);
       // Once started by the operator, the stale job runs the same three boots as the fresh one.
       ASSERT_EQ(r.boots.size(), 3u);
       EXPECT_FALSE(r.stagingPresent);
       // The installed zel.mn proves that the project was actually installed, not only that the
       // dialog was answered.
       EXPECT_EQ(panel.Tree("f")["oem/zel.mn"], panel.Staged("oem/zel.mn"));
     }},
    {"TheProjectsNetworkAndNameTakeEffectAfterTheirRestart",
     [](PanelWorld& panel, panelsim::Options& o) {
       panel.EditStage([](const fs::path& stage) {
         // A [NETWORK] section with AKTIV=1 and a static address, plus a new name, staged as the
         // project's prefs.ini.
         WriteHost(stage / "oem/hmi/prefs.ini",
                   "[NETWORK]\r\nAKTIV=1\r\nEnableDHCP=0\r\nIPAddress=10.4.0.21\r\n"
                   "SubnetMask=255.255.0.0\r\nDefaultGateway=10.4.0.1\r\n"
                   "ComuterName=LINE4-OP1\r\n");
       });
       o.stage = (panel.Folder().string() + "-stage");
     },
     [](PanelWorld& panel, const panelsim::Result& r) {
       // Boot 1 installs and restarts for the new name; boot 2 runs the
       // add-ons (B restarts); boot 3 finishes; boot 4 finds no job.
       ASSERT_EQ(r.boots.size(), 4u);
       // The name change ends boot 1 through ExitWindowsEx, which adds a fourth boot to the usual
       // three.
       EXPECT_EQ(Count(r.log, "PruefenSetzenRechnerName() <<<<< (BootMode=1 -> ExitWindowsEx)"), 1);
       EXPECT_EQ(Count(r.log, "SetNetConfigXP() .EnableStatic(10.4.0.21, 255.255.0.0) returned: 0"),
                 1);
       EXPECT_EQ(Count(r.log, "Errors occured"), 0);
       EXPECT_FALSE(r.stagingPresent);
       // The simulator's adapter file uses "\n" line ends, so each search includes one to match
       // the whole value.
       std::string adapters = ReadHost(panel.Folder() / "adapters.ini");
       EXPECT_NE(adapters.find("IPAddress=10.4.0.21\n"), std::string::npos) << adapters;
       EXPECT_NE(adapters.find("DefaultIPGateway=10.4.0.1\n"), std::string::npos) << adapters;
       EXPECT_NE(ReadHost(panel.Folder() / "world.ini").find("ComputerName=LINE4-OP1"),
                 std::string::npos);
       // Exactly one static set-up, on the adapter with Index=1.
       EXPECT_EQ(Count(r.commands, "wmi Win32_NetworkAdapterConfiguration.Index=1 EnableStatic"), 1);
     }},
    {"StaleJobWithoutAnswerIsDropped",
     [](PanelWorld&, panelsim::Options& o) { o.stale = true; },
     [](PanelWorld& panel, const panelsim::Result& r) {
       // The countdown runs out: the staging folder goes, nothing is installed.
       ASSERT_EQ(r.boots.size(), 1u);
       // A single boot: the job is dropped before any restart.
       EXPECT_FALSE(r.stagingPresent);
       EXPECT_EQ(Count(r.log, "Init() <<<<< (no install job found)"), 1);
       // The log tells what was dropped.
       EXPECT_EQ(Count(r.log, "CheckStaleSetup(): the install job (Typ=PROJECT, 48 hours old) was "
                              "not started; it is dropped with the staging folder"),
                 1);
       // The panel keeps the example's files, and project files such as conn_1/netnames.ini never
       // appear.
       auto f = panel.Tree("f");
       EXPECT_EQ(f["oem/zel.mn"], Example("f/oem/zel.mn"));
       EXPECT_EQ(f.count("oem/conn_1/netnames.ini"), 0u);
       // No add-on set-up ran, so their log was never created.
       EXPECT_FALSE(fs::exists(panel.Drive("d") / "addon-setups.log"));
     }},
};

class ProjectInstallationVariant : public ::testing::TestWithParam<Variant> {};

// Each parameter boots a fresh world: prepare edits the world and the options, Boot runs to the
// end, then check judges the result.
TEST_P(ProjectInstallationVariant, EndsAsPrescribed) {
  PanelWorld panel(GetParam().name);
  panelsim::Options o = panel.Options();
  GetParam().prepare(panel, o);
  panelsim::Result r = panel.Boot(o);
  GetParam().check(panel, r);
}

INSTANTIATE_TEST_SUITE_P(Panel, ProjectInstallationVariant, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                           // Test names come from Variant::name, so the names must be unique and
                           // made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zel::test

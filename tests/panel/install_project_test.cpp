/*
 * Tests the panel window's InstallProject step against a simulated machine. Each test stages a
 * project below d:\VELMORA\oem (kS) and panel files below f:\oem (kT), calls InstallProject, and
 * then checks several results: the resulting tree, ini values, the job file's keys, the shown
 * errors and, off Windows, the commands the world's command runner recorded. InstallProjectTest
 * builds on PanelTest and hands it its RecordingView, so control refreshes are captured during the
 * run. SetUp stages a project job and the panel's folders. Table-driven tests call NextCase
 * between cases to clear both oem trees, so one case's leftovers do not reach the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "panel/ermzeldir.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "tests/support/panel_fixture.h"

#ifndef _WIN32
#include <fstream>

#include "platform/posix/world.h"
#endif

namespace zel {
namespace {

// Staging root; the helpers append relative paths directly, so those paths must not start with a
// backslash.
const char kS[] = "d:\\VELMORA\\oem\\";
// Panel root; Read, Has and Ini resolve their relative paths against it.
const char kT[] = "f:\\oem\\";

// Records what the refreshed controls showed.
class RecordingView : public ui::View {
 public:
  // One entry per Refresh call, in call order, as "control=caption" taken at that moment, so
  // captions that a later step overwrites can still be checked.
  std::vector<std::string> refreshed;
  // Reads the caption through the form at refresh time rather than keeping a reference, so each
  // entry freezes the value shown then.
  void Refresh(ui::Form& form, const std::string& control) override {
    refreshed.push_back(control + "=" + form.Get(control, "Caption"));
  }
};

class InstallProjectTest : public test::PanelTest {
 protected:
  // Only the address of view is passed here; the base keeps it for its refresh calls during the
  // tests.
  InstallProjectTest() : PanelTest(&view) {}
  void SetUp() override {
    PanelTest::SetUp();
    // The job starts with OnlyAddOnJobs=0, so tests can see the installation switch it to 1, or
    // leave it at 0 when the job file cannot be written.
    machine.WriteFile(kJobFile, "[GLOBAL]\r\nTyp=PROJECT\r\nKeepOEMFiles=0\r\nOnlyAddOnJobs=0\r\n");
    // f:\brevant must exist, because MainConnectionOnly expects PHeader.INI to be copied there.
    files::CreateFolder("f:\\brevant");
    MakePanelFolders();
  }
  // The panel application's folders as every panel has them.
  void MakePanelFolders() {
    for (const char* folder : {"f:\\oem", "f:\\oem\\hmi", "f:\\oem\\language"})
      files::CreateFolder(folder);
  }
  // Back to a panel and a staging folder without project (table cases).
  void NextCase() {
    // NextCase deletes the panel tree and the staging tree in full, so a case cannot see files
    // that an earlier case installed or staged.
    ForceDeleteFolder("f:\\oem");
    ForceDeleteFolder("d:\\VELMORA\\oem");
    // This job has no KeepOEMFiles or OnlyAddOnJobs keys, so later cases run with whatever
    // defaults the procedure reads for them.
    machine.WriteFile(kJobFile, "[GLOBAL]\r\nTyp=PROJECT\r\n");
    MakePanelFolders();
  }

  void Stage(const std::string& relative, const std::string& data) {
    machine.WriteFile(kS + relative, data);
  }
  void Panel(const std::string& relative, const std::string& data) {
    machine.WriteFile(kT + relative, data);
  }
  std::string Read(const std::string& relative) { return machine.ReadFile(kT + relative); }
  bool Has(const std::string& relative) { return machine.Exists(kT + relative); }
  std::string Ini(const std::string& relative, const std::string& section, const std::string& key,
                  const std::string& def = "<none>") {
    return ReadIni(section, key, def, kT + relative);
  }
  // Without trailing backslashes: the procedure adds them.
  void Install() { window->InstallProject("f:", "d:\\VELMORA"); }

  // Files below a folder, as relative paths in lower case.
  std::set<std::string> Tree(const std::string& folder) {
    // Example: f:\oem\hmi\NSBMP\pic.bmp becomes "hmi\nsbmp\pic.bmp"; folders themselves never
    // appear, only the files in them.
    std::set<std::string> out;
    Walk(folder, "", out);
    return out;
  }
  void Walk(const std::string& folder, const std::string& prefix, std::set<std::string>& out) {
    std::vector<files::Entry> entries;
    // A folder that cannot be listed, such as a missing one, adds nothing, so a missing tree and
    // an empty one both compare equal to an empty set.
    if (!files::ListFolder(folder, entries)) return;
    for (const files::Entry& e : entries) {
      std::string name = e.name;
      // Only the recorded name is lower-cased; recursion keeps e.name, so the real path is still
      // used for listing.
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      if (e.attributes & files::kDirectory)
        Walk(folder + "\\" + e.name, prefix + name + "\\", out);
      else
        out.insert(prefix + name);
    }
  }

  // A small project for the main connection, and a panel with what the
  // installation clears.
  void StageProject() {
    // The project's own regie.oem; the test later expects a regie.ini with its Task9 entry next to
    // it.
    Stage("regie.oem", "[TaskConfiguration]\r\nTask9=project\r\n");
    Stage("hmi\\hmi.ver", "[GLOBAL]\r\nVersion=1.0\r\n");
    Stage("hmi\\PHeader.INI", "staged header");
    Stage("hmi\\summe.reg", "REGEDIT4\r\n\r\n");
    Stage("hmi\\script\\new.js", "new");
    Stage("hmi\\usermask\\mask.tq6m", "mask");
    Stage("hmi\\usermask\\form.txt", "form");
    Stage("hmi\\ico\\a.ico", "a");
    Stage("hmi\\ico\\big\\b.ico", "b");
    Stage("hlp\\help.txt", "help");
    Stage("hmi\\NSBMP\\pic.bmp", "pic");
    // Two fragments of the same language; the test expects re_gr.ini to hold T0 from the ini and
    // T1 from the oem fragment.
    Stage("language\\re_gr.ini", "[Texts]\r\nT0=base\r\n");
    Stage("language\\re_gr.oem", "[Texts]\r\nT1=Hallo\r\n");

    // Panel files the installation clears: hmi.oem, fremdexe.ini, ownhelp.ini, bf_config.ini,
    // version.oe1 and script\old.js are absent from the expected tree, while script\keep.txt
    // survives.
    Panel("hmi.oem", "old");
    Panel("fremdexe.ini", "old");
    Panel("hmi\\ownhelp.ini", "old");
    Panel("hmi\\bf_config.ini", "old");
    Panel("hmi\\version.oe1", "old");
    // The panel's old header in oem\hmi; the expected tree holds no PHeader.INI at all, so the
    // staged one is not left there either.
    Panel("hmi\\PHeader.INI", "old header");
    Panel("hmi\\script\\old.js", "old");
    Panel("hmi\\script\\keep.txt", "keep");
    // Task50 here is expected to be gone after the install while Task1 remains.
    Panel("regie.hmi", "[TaskConfiguration]\r\nTask1=panmain\r\nTask50=extra\r\n");
    // No netnames.ini is staged, so the expected netnames.ini is a copy of this file.
    Panel("netnames.org", "[NET]\r\nname=panel\r\n");
  }

  RecordingView view;
};

TEST_F(InstallProjectTest, MainConnectionOnly) {
  StageProject();
  Install();

  // Besides the copies, the tree gains mask.q6m next to mask.tq6m, plus regie.ini, netnames.ini
  // and the built re_gr.ini.
  EXPECT_EQ(Tree("f:\\oem"), (std::set<std::string>{
                                 "hlp\\help.txt",
                                 "hmi\\hmi.ver",
                                 "hmi\\ico\\a.ico",
                                 "hmi\\ico\\big\\b.ico",
                                 "hmi\\nsbmp\\pic.bmp",
                                 "hmi\\script\\keep.txt",
                                 "hmi\\script\\new.js",
                                 "hmi\\summe.reg",
                                 "hmi\\usermask\\form.txt",
                                 "hmi\\usermask\\mask.q6m",
                                 "hmi\\usermask\\mask.tq6m",
                                 "language\\re_gr.ini",
                                 "language\\re_gr.oem",
                                 "netnames.ini",
                                 "netnames.org",
                                 "regie.hmi",
                                 "regie.ini",
                                 "regie.oem",
                             }));
  // PHeader.INI ends up only in the panel application's own folder.
  EXPECT_EQ(machine.ReadFile("f:\\brevant\\PHeader.INI"), "staged header");
  // The q6m file carries the same content as the staged tq6m.
  EXPECT_EQ(Read("hmi\\usermask\\mask.q6m"), "mask");
  // The panel's own network names, as the project brings none.
  EXPECT_EQ(Read("netnames.ini"), "[NET]\r\nname=panel\r\n");
  EXPECT_EQ(Ini("regie.hmi", "TaskConfiguration", "Task50"), "<none>");
  EXPECT_EQ(Ini("regie.hmi", "TaskConfiguration", "Task1"), "panmain");
  EXPECT_EQ(Ini("regie.ini", "TaskConfiguration", "Task9"), "project");
  // The language file the project brings is built from its fragments.
  EXPECT_EQ(Ini("language\\re_gr.ini", "Texts", "T0"), "base");
  EXPECT_EQ(Ini("language\\re_gr.ini", "Texts", "T1"), "Hallo");
  // The install marks the job as having only add-on work left; its type stays PROJECT.
  EXPECT_EQ(ReadIni("GLOBAL", "OnlyAddOnJobs", "", kJobFile), "1");
  EXPECT_EQ(ReadIni("GLOBAL", "Typ", "", kJobFile), "PROJECT");

  EXPECT_FALSE(ErrorShown()) << Errors();
  // The window shows where the run is.
  EXPECT_EQ(window->Get("Frame1", "Caption"), "Projekt Installation....");
  EXPECT_EQ(window->Get("lblInfo1", "Caption"), "Initializing system");
  EXPECT_EQ(window->Get("lblInfo2", "Caption"), "Registration.....");
  EXPECT_TRUE(window->GetBool("lblInfo1", "Visible"));
  EXPECT_FALSE(window->GetBool("Label4", "Visible"));
  EXPECT_FALSE(window->GetBool("lblProgress", "Visible"));
  EXPECT_EQ(window->Get("Label3", "Caption"), "");
  // "re_xx.ini....." appears only in the recorded refreshes, because lblInfo2 later shows
  // "Registration.....".
  EXPECT_NE(std::find(view.refreshed.begin(), view.refreshed.end(), "lblInfo2=re_xx.ini....."),
            view.refreshed.end());
}

TEST_F(InstallProjectTest, ConnectionsWithAGapInstallOnlyThoseStaged) {
  // Only conn_1 and conn_3 are staged, so conn_2 and conn_4 must not be created.
  Stage("zel.oem", "[GLOBAL]\r\nmain=1\r\n");
  for (const char* conn : {"conn_1\\", "conn_3\\"}) {
    Stage(std::string(conn) + "netnames.ini", std::string("[NET]\r\nname=") + conn + "\r\n");
    Stage(std::string(conn) + "hmi\\screen.hmi", conn);
    Stage(std::string(conn) + "hmi\\usermask\\m.tq6m", conn);
    Stage(std::string(conn) + "hmi\\ico\\sub\\x.ico", conn);
    Stage(std::string(conn) + "language\\re_gr.oem", "[X]\r\nk=1\r\n");
  }
  // An old file of an already installed connection, expected to be cleared.
  Panel("conn_3\\hmi\\script\\old.js", "old");
  Install();

  for (const char* conn : {"conn_1\\", "conn_3\\"}) {
    SCOPED_TRACE(conn);
    std::string c = conn;
    EXPECT_EQ(Read(c + "netnames.ini"), "[NET]\r\nname=" + c + "\r\n");
    EXPECT_EQ(Read(c + "hmi\\screen.hmi"), c);
    EXPECT_EQ(Read(c + "hmi\\usermask\\m.q6m"), c);
    EXPECT_EQ(Read(c + "hmi\\ico\\sub\\x.ico"), c);
    EXPECT_EQ(Read(c + "language\\re_gr.oem"), "[X]\r\nk=1\r\n");
    // These folders are expected even though nothing is staged for them.
    for (const char* folder : {"hmi\\script", "hlp", "hmi\\NSBMP"})
      EXPECT_TRUE(files::FolderExists(kT + c + folder)) << folder;
  }
  EXPECT_FALSE(Has("conn_3\\hmi\\script\\old.js"));
  EXPECT_FALSE(Has("conn_2"));
  EXPECT_FALSE(Has("conn_4"));
  // Only the main connection's language files are built.
  EXPECT_FALSE(Has("conn_1\\language\\re_gr.ini"));
  // The staged zel.oem becomes the main zel.ini.
  EXPECT_EQ(Ini("zel.ini", "GLOBAL", "main"), "1");
  EXPECT_FALSE(ErrorShown()) << Errors();
}

TEST_F(InstallProjectTest, NoStagedProjectCopiesNothing) {
  // The staging root holds only the job-like hmi_inst.ini and no oem folder.
  machine.WriteFile("d:\\VELMORA\\hmi_inst.ini", "[GLOBAL]\r\nTyp=PROJECT\r\n");
  // The panel's own zel.ini is gone afterwards, since the tree must be empty, yet the job is still
  // switched to add-on work.
  Panel("zel.ini", "[GLOBAL]\r\nown=1\r\n");
  Install();
  EXPECT_EQ(Tree("f:\\oem"), (std::set<std::string>{}));
  EXPECT_EQ(ReadIni("GLOBAL", "OnlyAddOnJobs", "", kJobFile), "1");
  EXPECT_FALSE(ErrorShown()) << Errors();
}

TEST_F(InstallProjectTest, KeepOemFilesKeepsThePanelsConfiguration) {
  struct Case {
    bool keep;
    bool ownFilesKept;
  } cases[] = {{false, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep ? "KeepOEMFiles" : "replace");
    Panel("regie.ini",
          "[TaskConfiguration]\r\nTask2=panmain\r\nTask7=taskdock\r\n[Own]\r\nmine=1\r\n");
    Panel("regie.pfd", "[TaskStart]\r\nTask7=taskdock.exe\r\n");
    Panel("zel.ini", "[GLOBAL]\r\nmine=1\r\n");
    Panel("melvox.ini", "[GLOBAL]\r\nmine=1\r\n");
    Panel("regie.oe3", "[Own]\r\nfragment=1\r\n");
    Panel("zel.oe2", "[Own]\r\nfragment=1\r\n");
    Panel("melvox.oe5", "[Own]\r\nfragment=1\r\n");
    // The second case runs on what the first left behind; the Panel calls above rewrite the files
    // it checks.
    window->KeepOemFiles = c.keep;
    Install();

    // With KeepOEMFiles the panel's own regie.ini section, zel.ini, melvox.ini and the .oe
    // fragments stay; without it they go.
    EXPECT_EQ(Ini("regie.ini", "Own", "mine") == "1", c.ownFilesKept);
    EXPECT_EQ(Has("zel.ini"), c.ownFilesKept);
    EXPECT_EQ(Has("melvox.ini"), c.ownFilesKept);
    for (const char* fragment : {"regie.oe3", "zel.oe2", "melvox.oe5"})
      EXPECT_EQ(Has(fragment), c.ownFilesKept) << fragment;
    // The taskdock entry goes in either way: the file is rebuilt from the
    // fragments, or the entry is taken out of the kept file.
    EXPECT_EQ(Ini("regie.ini", "TaskConfiguration", "Task7"), "<none>");
    // Task2 survives only in the kept file; the rebuilt regie.ini does not have it.
    EXPECT_EQ(Ini("regie.ini", "TaskConfiguration", "Task2"), c.keep ? "panmain" : "<none>");
    // The TaskStart entry from regie.pfd shows up in regie.ini in both cases.
    EXPECT_EQ(Ini("regie.ini", "TaskStart", "Task7"), "taskdock.exe");
    EXPECT_FALSE(ErrorShown()) << Errors();
  }
}

TEST_F(InstallProjectTest, KeepOemFilesWithoutATaskdockEntryLeavesRegieIni) {
  Panel("regie.ini", "[TaskConfiguration]\r\nTask2=panmain\r\nTask7=taskdock\r\n");
  // regie.pfd starts no Task7 here, so the kept regie.ini keeps its taskdock entry untouched.
  Panel("regie.pfd", "[TaskStart]\r\nTask3=other.exe\r\n");
  window->KeepOemFiles = true;
  Install();
  EXPECT_EQ(Ini("regie.ini", "TaskConfiguration", "Task7"), "taskdock");
  EXPECT_FALSE(ErrorShown()) << Errors();
}

TEST_F(InstallProjectTest, OrdixNetMarksThePanelsOwnToolDataSetUp) {
  for (bool ordixNet : {false, true}) {
    SCOPED_TRACE(ordixNet ? "with ORDIX_NET.TXT" : "without ORDIX_NET.TXT");
    Stage("hmi\\ordix_tools.txt", "tools");
    Stage("hmi\\tolvra.xml", "<tolvra/>");
    Panel("hmi\\tolvra\\states\\s1.dat", "state");
    // ORDIX_NET.TXT in tolvra\data decides whether the tool data under hmi\tolvra is left alone or
    // set up from the project.
    if (ordixNet)
      Panel("hmi\\tolvra\\data\\ORDIX_NET.TXT", "net");
    else
      files::CreateFolder("f:\\oem\\hmi\\tolvra\\data");
    Install();

    // With ORDIX_NET.TXT the states file stays and nothing is copied into tolvra; without it the
    // states go and the tool files are copied in.
    EXPECT_EQ(Has("hmi\\tolvra\\states\\s1.dat"), ordixNet);
    EXPECT_EQ(Has("hmi\\tolvra\\data\\ordix_tools.txt"), !ordixNet);
    EXPECT_EQ(Has("hmi\\tolvra\\tolvra.xml"), !ordixNet);
    // oem\hmi gets them either way.
    EXPECT_TRUE(Has("hmi\\ordix_tools.txt"));
    EXPECT_FALSE(ErrorShown()) << Errors();
    // NextCase clears the panel, so the second pass does not see the first pass's tolvra tree.
    NextCase();
  }
}

TEST_F(InstallProjectTest, AStatesFileMakesWayForTheFolder) {
  // A file named states where a folder belongs is removed without an error being reported.
  Panel("hmi\\tolvra\\states", "a file");
  Install();
  EXPECT_FALSE(Has("hmi\\tolvra\\states"));
  EXPECT_FALSE(ErrorShown()) << Errors();
}

TEST_F(InstallProjectTest, NetworkNamesOfThePanelComeBackBeforeTheProjects) {
  for (bool staged : {false, true}) {
    SCOPED_TRACE(staged ? "project brings netnames.ini" : "project without netnames.ini");
    Panel("netnames.org", "org");
    Panel("netnames.ini", "changed");
    if (staged) Stage("netnames.ini", "project");
    Install();
    // The project's netnames.ini wins when staged; otherwise the panel's netnames.org is copied
    // over the changed netnames.ini.
    EXPECT_EQ(Read("netnames.ini"), staged ? "project" : "org");
    EXPECT_EQ(Read("netnames.org"), "org");
  }
}

// The control address that the system transfer patched into the panel's
// files survives a project's own netnames.ini.
TEST_F(InstallProjectTest, ThePanelKeepsItsControlAddress) {
  const std::string org =
      "[own]\r\nowner=OP1\r\n[conn OP1]\r\nconn_1=NCU1\r\n[param NCU1]\r\n"
      "nck_address=5,LINE=1\r\nplc_address=5,LINE=2\r\n";
  Panel("netnames.org", org);
  Panel("netnames.ini", org);
  // The project's file carries other addresses (3 and 2) and an extra LINE section.
  Stage("netnames.ini",
        "[own]\r\nowner=OP1\r\n[conn OP1]\r\nconn_1=NCU1\r\n[param NCU1]\r\n"
        "nck_address=3,LINE=1\r\nplc_address=2,LINE=2\r\n[LINE]\r\nname=project\r\n");
  Install();
  // The panel's addresses (5) win over the project's, while the project's new LINE section is
  // kept.
  EXPECT_EQ(ReadIni("param NCU1", "nck_address", "", "f:\\oem\\netnames.ini"), "5,LINE=1");
  EXPECT_EQ(ReadIni("param NCU1", "plc_address", "", "f:\\oem\\netnames.ini"), "5,LINE=2");
  EXPECT_EQ(ReadIni("LINE", "name", "", "f:\\oem\\netnames.ini"), "project");
  EXPECT_EQ(Read("netnames.org"), org);
  EXPECT_FALSE(ErrorShown()) << Errors();
}

TEST_F(InstallProjectTest, SoftkeyTextOfAnInoFileCarriesOverIntoTheIni) {
  // Only HSK6 is expected to carry over; HSK7 from the same section is not.
  Stage("language\\re_gr.ino", "[HSoftkeyTexts]\r\nHSK6=ABC\r\nHSK7=not carried\r\n");
  Stage("language\\re_gr.oem", "[Texts]\r\nT1=Hallo\r\n");
  // A panel ino without the section still yields a re_en.ini with an empty HSK6, and the ino
  // itself is deleted.
  Panel("language\\re_en.ino", "[Other]\r\nx=1\r\n");
  Install();

  EXPECT_FALSE(Has("language\\re_gr.ino"));
  EXPECT_FALSE(Has("language\\re_en.ino"));
  EXPECT_EQ(Ini("language\\re_gr.ini", "HSoftkeyTexts", "HSK6"), "ABC");
  EXPECT_EQ(Ini("language\\re_gr.ini", "HSoftkeyTexts", "HSK7"), "<none>");
  // The language file is then built for "gr" as well.
  EXPECT_EQ(Ini("language\\re_gr.ini", "Texts", "T1"), "Hallo");
  // An ino without the text gives an empty one.
  EXPECT_EQ(Ini("language\\re_en.ini", "HSoftkeyTexts", "HSK6"), "");
  EXPECT_FALSE(ErrorShown()) << Errors();
}

TEST_F(InstallProjectTest, MachineNamesComeFromZelMn) {
  struct Case {
    const char* name;
    bool staged;    // the project brings zel.mn
    bool oldPanel;  // the panel has a zel.mn of an earlier project
    bool written;
  } cases[] = {
      {"staged", true, false, true},
      {"none", false, false, false},
      {"only an old one on the panel", false, true, false},
  };
  const std::string userIni =
      "[GLOBAL]\r\nNclinkDefaultMachineName=U\r\nNclinkMachineName=U\r\nNclinkMachineNames=U\r\n"
      "Other=keep\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine.WriteFile("f:\\user\\zel.ini", userIni);
    // The staged zel.mn is what triggers writing the machine names.
    if (c.staged) Stage("zel.mn", "[GLOBAL]\r\nNclinkDefaultMachineName=M1\r\n");
    // An old zel.mn left on the panel does not trigger the writing and is removed.
    if (c.oldPanel) Panel("zel.mn", "[GLOBAL]\r\nNclinkDefaultMachineName=OLD\r\n");
    Install();

    if (c.written) {
      EXPECT_EQ(Ini("zel.ini", "GLOBAL", "NclinkDefaultMachineName"), "M1");
      EXPECT_EQ(Ini("zel.ini", "GLOBAL", "NclinkMachineName"), "MachineSwitch");
      EXPECT_EQ(Ini("zel.ini", "GLOBAL", "NclinkMachineNames"), "net,TORVEX");
      // When names are written, the three Nclink keys are taken out of the user zel.ini and Other
      // stays.
      EXPECT_EQ(machine.ReadFile("f:\\user\\zel.ini"), "[GLOBAL]\r\nOther=keep\r\n");
    } else {
      EXPECT_FALSE(Has("zel.mn"));
      EXPECT_EQ(Ini("zel.ini", "GLOBAL", "NclinkMachineName"), "<none>");
      EXPECT_EQ(machine.ReadFile("f:\\user\\zel.ini"), userIni);
    }
    EXPECT_FALSE(ErrorShown()) << Errors();
    NextCase();
  }
}

TEST_F(InstallProjectTest, CompiledDiagnosticsTextsGoWhenTheirTextChanges) {
  // t2 lies 36,000,000,000 units after t1; only the fact that the two times differ matters.
  const files::FileTime t1 = 132000000000000000ULL, t2 = t1 + 3600ULL * 10000000ULL;
  auto file = [&](const std::string& path, files::FileTime time) {
    machine.WriteFile(path, "x");
    files::SetModifiedTime(path, time);
  };
  // Installed: gr and en texts with their compiled forms, in oem and conn_1.
  const std::string installed[] = {std::string(kT) + "language\\",
                                   std::string(kT) + "conn_1\\language\\"};
  for (const std::string& folder : installed) {
    file(folder + "faultex_gr.txt", t1);
    file(folder + "faultex_en.txt", t1);
    file(folder + "faultex_gr.bin", t1);
    file(folder + "faultex_en.bin", t1);
  }
  // conn_1's installed en text differs, but the comparison is with the
  // main connection's.
  files::SetModifiedTime(std::string(kT) + "conn_1\\language\\faultex_en.txt", t2);
  // Staged: gr changed, en the same; the same below conn_1.
  const std::string staged[] = {std::string(kS) + "language\\",
                                std::string(kS) + "conn_1\\language\\"};
  // Staged gr text is newer than the installed one, en has the same time, in both oem and conn_1.
  for (const std::string& folder : staged) {
    file(folder + "faultex_gr.txt", t2);
    file(folder + "faultex_en.txt", t1);
  }
  Install();

  // A .bin goes when its text's time changed: gr goes, en stays.
  EXPECT_FALSE(Has("language\\faultex_gr.bin"));
  EXPECT_TRUE(Has("language\\faultex_en.bin"));
  EXPECT_FALSE(Has("conn_1\\language\\faultex_gr.bin"));
  // conn_1's en.bin stays although conn_1's installed en text has t2, because the main
  // connection's text is what is compared.
  EXPECT_TRUE(Has("conn_1\\language\\faultex_en.bin"));
  files::FileTime t = 0;
  EXPECT_TRUE(files::GetModifiedTime(std::string(kT) + "language\\faultex_gr.txt", t));
  // The staged text's modified time is carried over to the installed copy.
  EXPECT_EQ(t, t2);
  EXPECT_FALSE(ErrorShown()) << Errors();
}

TEST_F(InstallProjectTest, FailedStepsAreReportedAndTheRunGoesOn) {
  // The old language file cannot be deleted, and the project's own
  // components folder is in the way of a file.
  Panel("language\\re_gr.ino", "[HSoftkeyTexts]\r\nHSK6=ABC\r\n");
  // Read-only, so deleting the old ino fails; the file is still there afterwards.
  files::SetAttributes(std::string(kT) + "language\\re_gr.ino", files::kReadOnly);
  Stage("conn_2\\x.ini", "x");
  // A file occupies the place of conn_2's folder, so copying conn_2 fails.
  Panel("conn_2", "a file where the connection's folder belongs");
  Install();

  EXPECT_TRUE(ErrorShown());
  std::string errors = Errors();
  // Each failure adds a line starting with the procedure's name, and a Line= marker per failed
  // step; the values are matched as given.
  EXPECT_NE(errors.find("\r\nInstallProject: "), std::string::npos) << errors;
  EXPECT_NE(errors.find(" Line=180"), std::string::npos) << errors;
  EXPECT_NE(errors.find(" Line=1201"), std::string::npos) << errors;
  EXPECT_TRUE(Has("language\\re_gr.ino"));
  // The steps after the failures ran.
  EXPECT_EQ(ReadIni("GLOBAL", "OnlyAddOnJobs", "", kJobFile), "1");
  std::string log = machine.ReadFile("e:\\temp\\zelname.log");
  EXPECT_NE(log.find("InstallProject "), std::string::npos);
}

TEST_F(InstallProjectTest, AReadOnlyJobFileIsReported) {
  files::SetAttributes(kJobFile, files::kReadOnly);
  Install();
  EXPECT_TRUE(ErrorShown());
  EXPECT_NE(Errors().find("InstallProject: "), std::string::npos);
  EXPECT_NE(Errors().find(" Line=230"), std::string::npos) << Errors();
  // The job file cannot be written, so OnlyAddOnJobs stays at 0.
  EXPECT_EQ(ReadIni("GLOBAL", "OnlyAddOnJobs", "", kJobFile), "0");
  // Restores the attribute so the job file can be handled after the test.
  files::SetAttributes(kJobFile, files::kNormal);
}

#ifndef _WIN32
// What the world's command runner recorded: "style=<n> <command line>".
std::vector<std::string> StartedCommands() {
  std::ifstream in(world::Folder() + "/log/commands.log");
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    // Keeps the text from "style=" up to the last " -> ": for "x style=0 cmd -> r" the entry is
    // "style=0 cmd".
    size_t from = line.find("style=");
    size_t to = line.rfind(" -> ");
    // Lines lacking either marker, or with the arrow before "style=", are skipped.
    if (from != std::string::npos && to != std::string::npos && to > from)
      out.push_back(line.substr(from, to - from));
  }
  return out;
}

TEST_F(InstallProjectTest, StartsTheRegistryImportAndTheRegistrations) {
  Stage("hmi\\summe.reg", "REGEDIT4\r\n\r\n");
  Stage("hmi\\usermask\\b.dll", "dll");
  Stage("hmi\\usermask\\a.ocx", "ocx");
  Stage("hmi\\usermask\\c.txt", "not a component");
  Stage("conn_2\\hmi\\usermask\\z.dll", "dll");
  Stage("conn_4\\hmi\\usermask\\only.txt", "nothing to register");
  Install();

  // The registry import runs first; components are registered in name order (a.ocx before b.dll
  // although b was staged first), c.txt and conn_4 register nothing, and conn_2's dll is included.
  EXPECT_EQ(StartedCommands(), (std::vector<std::string>{
                                   "style=0 regedit /s f:\\oem\\hmi\\summe.reg",
                                   "style=0 regsvr32 /s f:\\oem\\hmi\\usermask\\a.ocx",
                                   "style=0 regsvr32 /s f:\\oem\\hmi\\usermask\\b.dll",
                                   "style=0 regsvr32 /s f:\\oem\\conn_2\\hmi\\usermask\\z.dll",
                               }));
  EXPECT_FALSE(ErrorShown()) << Errors();
}
#endif

}  // namespace
}  // namespace zel

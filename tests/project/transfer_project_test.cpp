// TransferProject on one machine: the "panel" is drive e:, whose folders
// c$, d$ and e$ stand for its shares (the destination e:\d$ makes e: the
// panel's computer root).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "copyjobs/copy_jobs.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/scripthost.h"
#include "platform/text.h"
#include "project/copy_dlg.h"
#include "startup/globals.h"
#include "tests/project/project_fixture.h"
#include "tests/support/listing_counter.h"

namespace zel {
namespace {

const char kProject[] = "d:\\Projects\\Sample\\";
const char kShare[] = "e:\\d$";
const char kStaging[] = "e:\\d$\\VELMORA\\";
const char kOem[] = "e:\\d$\\VELMORA\\oem\\";
const char kJob[] = "e:\\d$\\VELMORA\\hmi_inst.ini";

enum class Layout { Nt4, DocumentsOnE, DocumentsOnC };

class TransferProjectTest : public test::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    State().KeepOemFilesValue = "1";
    machine.WriteFile("e:\\d$\\.keep", "");
  }
  // The Windows folders of a panel of the given layout.
  void Panel(Layout layout) {
    Folder("e:\\c$");
    switch (layout) {
      case Layout::Nt4:
        Folder("e:\\e$\\winnt.40\\profiles\\All Users\\Desktop");
        Folder("e:\\e$\\winnt.40\\profiles\\All Users\\start menu\\programs\\startup");
        break;
      case Layout::DocumentsOnE:
        Folder("e:\\e$\\Documents and Settings\\All Users\\Desktop");
        machine.WriteFile(
            "e:\\e$\\Documents and Settings\\All Users\\start menu\\programs\\startup\\zelname.exe",
            "old");
        machine.WriteFile(
            "e:\\e$\\Documents and Settings\\Administrator\\start menu\\programs\\startup\\"
            "zelname.exe",
            "old");
        break;
      case Layout::DocumentsOnC:
        Folder("e:\\c$\\Documents and Settings\\All Users\\Desktop");
        Folder("e:\\c$\\Documents and Settings\\All Users\\start menu\\programs\\startup");
        machine.WriteFile(
            "e:\\c$\\Documents and Settings\\Administrator\\start menu\\programs\\startup\\"
            "zelname.exe",
            "old");
        break;
    }
  }
  void Folder(const std::string& path) { machine.WriteFile(path + "\\.keep", ""); }

  // Shows the dialog as the program does, then transfers.
  int32_t Transfer(const std::string& share = kShare, const std::string& project = kProject) {
    CopyDlg& dialog = ProgressDialog();
    dialog.Show();
    return dialog.TransferProject(project, share);
  }
  // Every file of the project folder with its content.
  std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const std::string& f : test::Tree(folder))
      if (f.back() != '\\') out[f] = machine.ReadFile(folder + f);
    return out;
  }
  void ForceDelete(const std::string& path) {
    if (files::FolderExists(path)) script::DeleteFolderForce(path);
    else if (files::FileExists(path)) files::DeleteFile(path);
  }
  bool Staged(const std::string& relative) { return machine.Exists(kStaging + relative); }
  std::string Read(const std::string& relative) { return machine.ReadFile(kStaging + relative); }
};

TEST_F(TransferProjectTest, StagesTheProjectWithItsJobAndBootEntries) {
  WriteProject(kProject);
  // Copies of the panel's own files in the project stay behind.
  for (const char* own : {"netnames.org", "zel.plc", "regie.plc", "zeltoplc.nsk", "keys.ini",
                          "conn_2\\netnames.org", "conn_2\\zel.plc"})
    machine.WriteFile(kProject + std::string(own), "[NET]\r\nPLC=generic\r\n");
  Panel(Layout::Nt4);
  machine.WriteFile("e:\\c$\\RunOEM\\SeqOnce\\zelname.exe", "once");
  clock::SetVirtualFileTime(clock::NowFileTime());
  std::string when = TransferTimeText(clock::NowFileTime());
  std::map<std::string, std::string> before = Snapshot(kProject);

  EXPECT_EQ(Transfer(), kJobOk);
  EXPECT_TRUE(view.boxes.empty()) << view.boxes.front();

  // The job file: the project's own values without the panel's run keys,
  // then the four of the transfer.
  EXPECT_EQ(machine.ReadFile(kJob),
            "[GLOBAL]\r\nReboot=0\r\nProjectKey=kept\r\nTyp=PROJECT\r\nKeepOEMFiles=1\r\n"
            "OnlyAddOnJobs=0\r\nManifestWritten=1\r\n");

  // The project folder is only read, but for the transfer time.
  std::map<std::string, std::string> after = Snapshot(kProject);
  EXPECT_EQ(after.erase("transfer.ver"), 1u);
  EXPECT_EQ(after, before);
  EXPECT_EQ(machine.ReadFile(std::string(kProject) + "transfer.ver"),
            "[GLOBAL]\r\nProject=" + when + "\r\n");
  EXPECT_EQ(Read("oem\\hmi\\transfer.ver"), machine.ReadFile(std::string(kProject) + "transfer.ver"));

  std::set<std::string> tree = test::Tree(kStaging);
  for (const char* f :
       {"oem\\", "oem\\hmi\\", "oem\\hmi\\usermask\\", "oem\\hmi\\nsbmp\\", "oem\\hlp\\",
        "oem\\hmi\\script\\", "oem\\language\\", "hmi_inst.ini", "oem\\language\\re_gr.ino",
        "oem\\language\\re_gr.oem", "oem\\language\\sk_gr.tmp", "oem\\language\\nv_gr.txt",
        "oem\\hmi\\hmi.zus", "oem\\hmi\\hmi.mdi", "oem\\hmi\\hmi.ver", "oem\\hmi\\transfer.ini",
        "oem\\hmi\\prefs.ini", "oem\\hmi\\list.ini", "oem\\hmi\\logo.bmp", "oem\\hmi\\tolvra.xml",
        "oem\\hmi\\station.xml", "oem\\regie.oem", "oem\\zel.oem", "oem\\melvox.oem",
        "oem\\netnames.ini", "oem\\fremdexe.ini", "oem\\hmi\\script\\start.js",
        "oem\\hmi\\usermask\\mask.tq6m", "oem\\hmi\\usermask\\panelyyy.ini",
        "oem\\hmi\\ico\\ico640\\tool.ico", "oem\\hlp\\mask.htm", "oem\\hmi\\nsbmp\\pic.bmp",
        "install\\addon1\\addon1.bat", "install\\addon1\\data\\a.dat", "oem\\conn_2\\",
        "oem\\conn_2\\hmi\\script\\", "oem\\conn_2\\hmi\\usermask\\", "oem\\conn_2\\language\\",
        "oem\\conn_2\\netnames.ini", "oem\\conn_2\\hmi\\logo2.bmp",
        "oem\\conn_2\\language\\conn.txt", "oem\\conn_5\\hmi\\nsbmp\\c5.bmp",
        "oem\\conn_5\\hlp\\c5.htm"})
    EXPECT_EQ(tree.count(f), 1u) << f;
  // Main-project files stay out of the connections; the gaps stay gaps; the
  // panel's own files are not sent.
  for (const char* f :
       {"oem\\conn_2\\language\\re_gr.ino", "oem\\conn_2\\hmi\\hmi.ver", "oem\\conn_1\\",
        "oem\\conn_3\\", "oem\\hmi_inst.ini", "oem\\zelname.exe", "oem\\hmi\\list.tmp",
        "oem\\netnames.org", "oem\\zel.plc", "oem\\regie.plc", "oem\\zeltoplc.nsk", "oem\\keys.ini",
        "oem\\conn_2\\netnames.org", "oem\\conn_2\\zel.plc"})
    EXPECT_EQ(tree.count(f), 0u) << f;
  // A working copy overrides the .ini of the same name.
  EXPECT_EQ(Read("oem\\hmi\\list.ini"), "[LIST]\r\nFrom=tmp\r\n");

  // Boot sequence, desktop link and start-up folder of an NT 4.0 panel.
  EXPECT_EQ(machine.ReadFile("e:\\c$\\RunOEM\\Seq\\zelname.exe"), "MZ zelname of the project");
  EXPECT_FALSE(machine.Exists("e:\\c$\\RunOEM\\SeqOnce\\zelname.exe"));
  EXPECT_EQ(machine.ReadFile("e:\\e$\\winnt.40\\profiles\\All Users\\Desktop\\VELMORA Setup.lnk"),
            "link");
  EXPECT_TRUE(machine.Exists(
      "e:\\e$\\winnt.40\\profiles\\All Users\\start menu\\programs\\startup\\zelname.exe"));

  // The dialog as the transfer left it.
  CopyDlg& dialog = ProgressDialog();
  EXPECT_EQ(dialog.Get("", "Caption"), "Project transfer");
  EXPECT_EQ(dialog.Get("lblFrom", "Caption"), "Project path:");
  EXPECT_EQ(dialog.Get("lblTo", "Caption"), "Target hardware:");
  EXPECT_EQ(dialog.Get("txtLabel12", "Text"), kProject);
  EXPECT_EQ(dialog.Get("lblVersion", "Caption"), "Project version: 2.1.0");
  EXPECT_TRUE(dialog.GetBool("PicProject", "Visible"));
  EXPECT_FALSE(dialog.GetBool("PicRT", "Visible"));
  EXPECT_EQ(State().CurrentStagingFolder, kStaging);

  // The screen "Palette" has a softkey section; "Werkzeug" has none.
  EXPECT_EQ(dialog.ListItems(),
            std::vector<std::string>{"Softkey12 \"Palette\" is not supported in Ferrovan"});
  EXPECT_TRUE(dialog.GetBool("List1", "Visible"));
  EXPECT_TRUE(dialog.GetBool("CmdEnd", "Visible"));
  EXPECT_EQ(dialog.Get("", "ActiveControl"), "CmdEnd");
  EXPECT_EQ(Read("oem\\hmi\\hmi.zus"),
            "[011] \"Start\" 1\r\nText=Start\r\n[013] \"Info\"\r\n\r\n\r\n");
  EXPECT_EQ(Ini(std::string(kOem) + "language\\sk_gr.txt", "GLOBAL", "SK_H12"), "");
  EXPECT_EQ(Ini(std::string(kOem) + "language\\Sk_uk.txt", "Global", "SK_H12"), "");
}

// The work of a transfer, not its time: each folder of the project is read
// once, however many patterns and jobs use it.
TEST_F(TransferProjectTest, EachProjectFolderIsListedAtMostOnce) {
  std::map<std::string, int>& listed = test::CountListings();
  WriteProject(kProject);
  Panel(Layout::Nt4);
  EXPECT_EQ(Transfer(), kJobOk);
  files::SetListingHook(nullptr);
  const std::string project = Upper("d:\\Projects\\Sample");
  int folders = 0;
  for (const auto& f : listed) {
    if (f.first.compare(0, project.size(), project) != 0) continue;
    ++folders;
    EXPECT_LE(f.second, 1) << f.first;
  }
  EXPECT_EQ(listed[project], 1);
  EXPECT_GE(folders, 8);
}

TEST_F(TransferProjectTest, DestinationWithOrWithoutBackslashAndWhatWasThereBefore) {
  WriteProject(kProject);
  Panel(Layout::Nt4);
  struct Case {
    const char* share;
    bool oldFolder;  // a staging folder of an earlier transfer, with a read-only file
    bool oldFile;    // a file named VELMORA in its place
  };
  const Case cases[] = {{"e:\\d$", true, false}, {"e:\\d$\\", false, true}, {"e:\\d$\\", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.share);
    if (c.oldFolder) {
      machine.WriteFile(std::string(kOem) + "hmi\\stale.ini", "old");
      machine.WriteFile(std::string(kStaging) + "Install\\gone\\gone.bat", "old");
      files::SetAttributes(std::string(kOem) + "hmi\\stale.ini", files::kReadOnly);
    }
    if (c.oldFile) {
      ForceDelete(kStaging);
      machine.WriteFile("e:\\d$\\VELMORA", "a file");
    }
    EXPECT_EQ(Transfer(c.share), kJobOk);
    EXPECT_TRUE(files::FolderExists("e:\\d$\\VELMORA"));
    EXPECT_EQ(State().CurrentStagingFolder, kStaging);
    EXPECT_FALSE(Staged("oem\\hmi\\stale.ini"));
    EXPECT_FALSE(Staged("Install\\gone"));
    EXPECT_EQ(Ini(kJob, "GLOBAL", "Typ"), "PROJECT");
    EXPECT_TRUE(Staged("oem\\hmi\\hmi.ver"));
    EXPECT_TRUE(view.boxes.empty()) << ::testing::PrintToString(view.boxes);
    ResetProgressDialog();
  }
}

TEST_F(TransferProjectTest, BootEntriesFollowThePanelsWindowsLayout) {
  machine.WriteFile(std::string(kProject) + "zelname.exe", "new");
  machine.WriteFile(std::string(kProject) + "SetupVelmora.lnk", "link");
  const std::string eAll = "e:\\e$\\Documents and Settings\\All Users\\";
  const std::string eAdmin = "e:\\e$\\Documents and Settings\\Administrator\\";
  const std::string cAll = "e:\\c$\\Documents and Settings\\All Users\\";
  const std::string cAdmin = "e:\\c$\\Documents and Settings\\Administrator\\";

  // Windows on E: under Documents and Settings: ZelName leaves the start-up folders.
  Panel(Layout::DocumentsOnE);
  Folder("e:\\c$\\Documents and Settings");  // the E: test comes first
  EXPECT_EQ(Transfer(), kJobOk);
  EXPECT_EQ(machine.ReadFile(eAll + "Desktop\\VELMORA Setup.lnk"), "link");
  EXPECT_FALSE(machine.Exists(eAll + "start menu\\programs\\startup\\zelname.exe"));
  EXPECT_FALSE(machine.Exists(eAdmin + "start menu\\programs\\startup\\zelname.exe"));
  EXPECT_FALSE(machine.Exists(cAll + "Desktop"));
  EXPECT_EQ(machine.ReadFile("e:\\c$\\RunOEM\\Seq\\zelname.exe"), "new");
  EXPECT_TRUE(view.boxes.empty()) << ::testing::PrintToString(view.boxes);
  ResetProgressDialog();

  // Windows on C:: the English and the German All Users start-up folders.
  ForceDelete("e:\\e$");
  ForceDelete("e:\\c$");
  Panel(Layout::DocumentsOnC);
  // The German folder is missing: that copy fails without a question.
  EXPECT_EQ(Transfer(), kJobFailed);
  EXPECT_TRUE(view.boxes.empty()) << ::testing::PrintToString(view.boxes);
  EXPECT_NE(machine.ReadFile("e:\\temp\\zelname.log")
                .find("Could not copy d:\\Projects\\Sample\\zelname.exe to " + cAll +
                      "Startmen\xFC\\Programme\\autostart\\"),
            std::string::npos);
  EXPECT_EQ(machine.ReadFile(cAll + "Desktop\\VELMORA Setup.lnk"), "link");
  EXPECT_EQ(machine.ReadFile(cAll + "start menu\\programs\\startup\\zelname.exe"), "new");
  EXPECT_FALSE(machine.Exists(cAdmin + "start menu\\programs\\startup\\zelname.exe"));
  EXPECT_EQ(Ini(kJob, "GLOBAL", "Typ"), "PROJECT");  // a failed file still leaves the job
  ResetProgressDialog();

  Folder(cAll + "Startmen\xFC\\Programme\\autostart");
  machine.WriteFile(cAdmin + "Startmen\xFC\\Programme\\autostart\\zelname.exe", "old");
  EXPECT_EQ(Transfer(), kJobOk);
  EXPECT_EQ(machine.ReadFile(cAll + "Startmen\xFC\\Programme\\autostart\\zelname.exe"), "new");
  EXPECT_FALSE(machine.Exists(cAdmin + "Startmen\xFC\\Programme\\autostart\\zelname.exe"));
}

TEST_F(TransferProjectTest, ProjectWithoutOptionalPartsStagesTheMainSetOnly) {
  // Only the executable: no hmi.ver, hmi.mdi, Install or connection folders.
  machine.WriteFile(std::string(kProject) + "zelname.exe", "exe");
  Panel(Layout::Nt4);
  EXPECT_EQ(Transfer(), kJobOk);
  EXPECT_TRUE(view.boxes.empty()) << ::testing::PrintToString(view.boxes);
  CopyDlg& dialog = ProgressDialog();
  EXPECT_EQ(dialog.Get("lblVersion", "Caption"), "Project version: - -");
  EXPECT_FALSE(dialog.GetBool("List1", "Visible"));
  EXPECT_FALSE(dialog.GetBool("CmdEnd", "Visible"));
  EXPECT_TRUE(dialog.ListItems().empty());
  std::set<std::string> tree = test::Tree(kStaging);
  EXPECT_EQ(tree, (std::set<std::string>{"hmi_inst.ini", "delivery.sha256", "oem\\", "oem\\hlp\\", "oem\\hmi\\",
                                         "oem\\hmi\\nsbmp\\", "oem\\hmi\\script\\",
                                         "oem\\hmi\\usermask\\", "oem\\language\\",
                                         "oem\\hmi\\transfer.ver"}));
  EXPECT_EQ(machine.ReadFile("e:\\c$\\RunOEM\\Seq\\zelname.exe"), "exe");
  // The queue: the main set less its six folder jobs (no such folders), the
  // executable for the boot sequence, the link and the start-up entry; the
  // panel has no SeqOnce folder to clear.
  size_t deletes = 0;
  for (size_t i = 1; i < Jobs().JobList.size(); ++i) deletes += Jobs().JobList[i].IsDelete;
  EXPECT_EQ(deletes, 0u);
  EXPECT_EQ(Jobs().JobList.size() - 1, 136u - 6 + 3);
}

TEST_F(TransferProjectTest, HostWindowTakesTheCaption) {
  machine.WriteFile(std::string(kProject) + "zelname.exe", "exe");
  Panel(Layout::Nt4);
  Transfer();
  EXPECT_FALSE(view.Saw("caption 0 Project transfer"));
  ResetProgressDialog();
  State().ParentWindow = 4242;
  machine.WriteFile("e:\\lang.txt", "[GLOBAL]\r\nText987=Projekt \xFC" "bertragen\r\n");
  State().LanguageFile = "e:\\lang.txt";
  Transfer();
  EXPECT_TRUE(view.Saw("caption 4242 Projekt \xFC" "bertragen"));
}

struct StopCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> clicks;
  int boxAnswer;
  int32_t result;
  bool jobValues;
};

// Cancel and quit leave no job file: the project's own one stays under its
// staging name.
TEST_F(TransferProjectTest, CancelAndQuitLeaveNoJob) {
  const StopCase cases[] = {
      {"cancel, yes", {{"CopyDlg", "cmdCancel"}, {"QuestionDlgSmall", "Yes"}}, ui::kIdNo,
       kJobCancelled, false},
      {"cancel, no", {{"CopyDlg", "cmdCancel"}, {"QuestionDlgSmall", "No"}}, ui::kIdNo, kJobOk,
       true},
      {"copy error, quit", {}, ui::kIdYes, kJobQuit, false},
      {"copy error, go on", {}, ui::kIdNo, kJobFailed, true},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    ForceDelete("d:\\Projects");
    ForceDelete("e:\\e$");
    WriteProject(kProject);
    // The copy errors: a panel without its desktop folder.
    Panel(Layout::Nt4);
    bool copyError = c.clicks.empty();
    if (copyError) ForceDelete("e:\\e$\\winnt.40\\profiles\\All Users\\Desktop");
    ResetProgressDialog();
    Jobs() = CopyJobState();
    view.boxes.clear();
    view.captions.clear();
    view.boxAnswer = c.boxAnswer;
    for (const auto& click : c.clicks) view.ClickWhenShown(click.first, click.second);

    EXPECT_EQ(Transfer(), c.result);
    EXPECT_TRUE(view.AllClicked());
    EXPECT_EQ(Ini(kJob, "GLOBAL", "Typ"), c.jobValues ? "PROJECT" : "<none>");
    EXPECT_EQ(Ini(kJob, "GLOBAL", "OnlyAddOnJobs"), c.jobValues ? "0" : "<none>");
    if (!copyError) {
      // The question names the operation; the cancel came after the first file.
      EXPECT_EQ(view.captions.back(),
                "QuestionDlgSmall|Project transfer|Do you really want to quit?");
    } else {
      ASSERT_EQ(view.boxes.size(), 1u);
      EXPECT_NE(view.boxes[0].find("Line=60|Could not copy \r\nd:\\Projects\\Sample\\SetupVelmora."
                                   "lnk\r\nto\r\ne:\\e$\\winnt.40\\profiles\\All Users\\Desktop\\"
                                   "VELMORA Setup.lnk\r\n\r\n\r\nDo you want to quit?"),
                std::string::npos)
          << view.boxes[0];
    }
    if (c.jobValues) {
      EXPECT_EQ(Ini(kJob, "GLOBAL", "ProjectKey"), "kept");
      EXPECT_FALSE(Staged("hmi_inst.prj"));
    } else {
      EXPECT_FALSE(machine.Exists(kJob));
      if (copyError) {
        EXPECT_EQ(Ini(std::string(kStaging) + "hmi_inst.prj", "GLOBAL", "ProjectKey"), "kept");
      }
    }
    // The softkey check runs on whatever was staged.
    EXPECT_FALSE(ProgressDialog().ListItems().empty());
  }
}

// The user confirms a cancel right after a failed copy of the last job that
// has files: the run's result stays 1, and still no job may be written.
test::ScriptedView* g_cancelView = nullptr;
int CancelAfterTheBox(const std::string& prompt, int style, const std::string& title) {
  int answer = g_cancelView->MessageBox(prompt, style, title);
  g_cancelView->ClickWhenShown("CopyDlg", "cmdCancel");
  g_cancelView->ClickWhenShown("QuestionDlgSmall", "Yes");
  return answer;
}

TEST_F(TransferProjectTest, ConfirmedCancelAfterAFailedCopyLeavesNoJob) {
  machine.WriteFile(std::string(kProject) + "zelname.exe", "exe");
  machine.WriteFile(std::string(kProject) + "SetupVelmora.lnk", "link");
  // Windows on E:, without the desktop folder: the link is the last file.
  Folder("e:\\c$");
  Folder("e:\\e$\\Documents and Settings");
  view.boxAnswer = ui::kIdNo;
  g_cancelView = &view;
  ui::SetMessageBoxHook(CancelAfterTheBox);
  EXPECT_EQ(Transfer(), kJobFailed);
  ui::SetMessageBoxHook(nullptr);
  EXPECT_TRUE(view.AllClicked());
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_NE(view.boxes[0].find("SetupVelmora.lnk"), std::string::npos);
  EXPECT_TRUE(Jobs().CancelRequested);
  EXPECT_FALSE(machine.Exists(kJob));
  EXPECT_TRUE(Staged("oem\\hmi\\transfer.ver"));  // what was staged stays
}

// A job file goes to the panel only when its boot sequence holds a
// zelname.exe and every value can be written.
TEST_F(TransferProjectTest, NoJobWithoutBootEntryOrWithAValueThatCannotBeWritten) {
  struct Case {
    const char* name;
    std::function<void(test::TestMachine&)> prepare;
    std::string keepOem;
    bool job;
    const char* report;  // part of the reported error, "" for none
  } cases[] = {
      {"boot sequence cannot be made",
       [](test::TestMachine& m) { m.WriteFile("e:\\c$\\RunOEM\\Seq", "a file"); }, "1", false,
       "zelname.exe is not in the boot sequence e:\\c$\\RunOEM\\Seq; no install job"},
      {"an older zelname.exe stays in use",
       [](test::TestMachine& m) {
         m.WriteFile("e:\\c$\\RunOEM\\Seq\\zelname.exe", "older");
         files::DeleteFile(std::string(kProject) + "zelname.exe");
       },
       "1", true, ""},
      {"a line end in KeepOEMFiles", [](test::TestMachine&) {}, "0\r\nReboot=1", false,
       "Line=140"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForceDelete("d:\\Projects");
    ForceDelete("e:\\c$");
    ForceDelete("e:\\e$");
    ForceDelete("e:\\d$\\VELMORA");
    WriteProject(kProject);
    Panel(Layout::Nt4);
    c.prepare(machine);
    State().KeepOemFilesValue = c.keepOem;
    ResetProgressDialog();
    Jobs() = CopyJobState();
    view.boxes.clear();
    view.boxAnswer = ui::kIdNo;
    Transfer();
    EXPECT_EQ(machine.Exists(kJob), c.job);
    bool reported = false;
    for (const std::string& b : view.boxes) reported |= b.find(c.report) != std::string::npos;
    if (*c.report) {
      EXPECT_TRUE(reported) << (view.boxes.empty() ? "" : view.boxes.back());
    }
    if (c.job) {
      EXPECT_EQ(Ini(kJob, "GLOBAL", "Typ"), "PROJECT");
    }
  }
}

// A drive that is not there stands for a panel whose shares do not resolve.
TEST_F(TransferProjectTest, UnreachablePanelIsReportedAndLeavesNoJob) {
  WriteProject(kProject);
  std::map<std::string, std::string> before = Snapshot(kProject);
  view.boxAnswer = ui::kIdNo;  // go on after each failed copy
  EXPECT_EQ(Transfer("q:\\d$"), kJobFailed);
  EXPECT_FALSE(files::PathExists("q:\\d$\\VELMORA\\hmi_inst.ini"));

  auto reported = [&](const std::string& label, int line) {
    std::string end = "Line=" + std::to_string(line);
    for (const std::string& b : view.boxes)
      if (b.compare(0, label.size() + 1, label + "|") == 0 && b.size() >= end.size() &&
          b.compare(b.size() - end.size(), end.size(), end) == 0)
        return true;
    return false;
  };
  const char* label = "CopyDlg.TransferProjectEx";
  // The staging folder and its folders, Install, both connections, the boot
  // folders and the boot entry that is missing afterwards.
  for (int line : {72, 80, 81, 82, 83, 84, 85, 86, 100, 110, 111, 112, 113, 114, 121, 122, 135})
    EXPECT_TRUE(reported(label, line)) << line;
  size_t questions = 0;
  for (const std::string& b : view.boxes)
    questions += b.find("Do you want to quit?") != std::string::npos;
  EXPECT_GE(questions, 10u);
  // zelname.exe fails without a question.
  for (const std::string& b : view.boxes) EXPECT_EQ(b.find("zelname.exe\r\nto"), std::string::npos);

  // Nothing lost on the engineering PC.
  std::map<std::string, std::string> after = Snapshot(kProject);
  after.erase("transfer.ver");
  EXPECT_EQ(after, before);
  EXPECT_FALSE(ProgressDialog().GetBool("List1", "Visible"));
}

}  // namespace
}  // namespace zel

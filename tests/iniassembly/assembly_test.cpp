#include "iniassembly/assembly.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

// Base folder for every routine call and for Write/Read, which append their relative path to it,
// so the trailing backslash is needed.
const char kF[] = "f:\\oem\\";

// Records what lblInfo2 showed whenever it was refreshed.
class RefreshRecorder : public ui::View {
 public:
  // Appends "control=caption" in call order, so a test can compare the whole sequence; a
  // one-element vector means exactly one refresh happened.
  void Refresh(ui::Form& form, const std::string& control) override {
    shown.push_back(control + "=" + form.Get(control, "Caption"));
  }
  std::vector<std::string> shown;
};

class AssemblyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    form.Add("lblInfo2", "Label", {{"Caption", ""}});
    form.Add("lblError", "TextBox", {{"Visible", "False"}, {"Text", ""}});
    form.Add("File1", "FileListBox", {{"Hidden", "False"}});
    // Routines write captions and error reports into this form;
    // CaptionsGoOnlyToAFormThatHasTheLine swaps it for a bare form or null.
    State().ProgressForm = &form;
    ui::SetView(&view);
  }
  void TearDown() override {
    // Unhooks the recorder before the fixture's members, view among them, are destroyed.
    ui::SetView(nullptr);
    ResetState();
  }
  void Write(const std::string& relative, const std::string& data) {
    machine.WriteFile(kF + relative, data);
  }
  std::string Read(const std::string& relative) { return machine.ReadFile(kF + relative); }
  std::string Errors() { return form.Get("lblError", "Text"); }

  test::TestMachine machine;
  ui::Form form{"ErmZelDir"};
  RefreshRecorder view;
};

// One routine under test: the caption it must show once, the call that runs it, its target file
// relative to kF, and its fragments in the order the routine must apply them, so each later one
// overrides the earlier ones.
struct Family {
  const char* caption;
  std::function<void()> build;
  const char* target;
  std::vector<const char*> fragments;  // weakest first
};

// Each fragment i sets the keys k<i> .. k<n-1>: key k<j> is then written by
// the fragments 0..j, and only the right merge order leaves fragment j's value
// in every k<j>.
TEST_F(AssemblyTest, MergedFamiliesApplyTheirFragmentsInOrder) {
  Family families[] = {
      {"REGIE.INI.....",
       [] { Regie_Bearbeitung(kF); },
       "regie.ini",
       {"regie.hmi", "regie.as", "regie.pfd", "regie.plc", "regie_xp.q6", "regie.oem", "regie.oe1",
        "regie.oe2", "regie.oe3", "regie.oe4", "regie.oe5", "regie.tl"}},
      {"MELVOX.INI.....",
       [] { MELVOX_Bearbeitung(kF); },
       "melvox.ini",
       {"melvox.hmi", "melvox.as", "melvox.pfd", "melvox.oem", "melvox.plc", "melvox.oe1",
        "melvox.oe2", "melvox.oe3", "melvox.oe4", "melvox.oe5"}},
      {"ZEL.INI.....",
       [] { ZEL_Bearbeitung(kF); },
       "zel.ini",
       {"zel.hmi", "zel.as", "zel.pfd", "zel.oem", "zel.plc", "zel.oe1", "zel.oe2", "zel.oe3",
        "zel.oe4", "zel.oe5"}},
      {"RE_gr.INI.....",
       [] { BuildLanguageIni(kF, "gr"); },
       "language\\re_gr.ini",
       {"language\\re_gr.oem", "language\\re_gr.oe1", "language\\re_gr.oe2", "language\\re_gr.oe3",
        "language\\re_gr.oe4", "language\\re_gr.oe5"}},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.target);
    size_t n = f.fragments.size();
    // Example with three fragments: fragment 0 writes k0, k1 and k2, fragment 1 writes k1 and k2,
    // and fragment 2 writes only k2. Applied in the order 0, 1, 2, this leaves k0, k1 and k2
    // holding fragments 0, 1 and 2; any other order leaves some key holding another fragment's
    // value.
    for (size_t i = 0; i < n; ++i) {
      std::string text = "[A]\r\n";
      for (size_t j = i; j < n; ++j)
        text += "k" + std::to_string(j) + "=" + f.fragments[i] + "\r\n";
      Write(f.fragments[i], text);
    }
    // Keys no fragment names keep their value; the target is not rebuilt.
    Write(f.target, "[A]\r\nk0=target\r\nown=1\r\n[Z]\r\nz=2\r\n");
    view.shown.clear();
    f.build();
    for (size_t j = 0; j < n; ++j)
      EXPECT_EQ(ReadIni("A", "k" + std::to_string(j), "", kF + std::string(f.target)),
                f.fragments[j]);
    EXPECT_EQ(ReadIni("A", "own", "", kF + std::string(f.target)), "1");
    EXPECT_EQ(ReadIni("Z", "z", "", kF + std::string(f.target)), "2");
    // Exactly one refresh of lblInfo2, showing this family's caption.
    EXPECT_EQ(view.shown, (std::vector<std::string>{std::string("lblInfo2=") + f.caption}));
  }
  EXPECT_EQ(Errors(), "");
}

// Only zel.plc and zel.oe3 exist; their keys land in one GLOBAL section in fragment order, in a
// zel.ini that did not exist before.
TEST_F(AssemblyTest, MissingFragmentsAreSkippedAndANewTargetIsCreated) {
  Write("zel.plc", "[GLOBAL]\r\nk=plc\r\n");
  Write("zel.oe3", "[GLOBAL]\r\nx=3\r\n");
  ZEL_Bearbeitung(kF);
  EXPECT_EQ(Read("zel.ini"), "[GLOBAL]\r\nk=plc\r\nx=3\r\n");
  // No fragment at all: nothing is created.
  MELVOX_Bearbeitung(kF);
  EXPECT_FALSE(machine.Exists("f:\\oem\\melvox.ini"));
  // A missing fragment is not an error: lblError stays hidden.
  EXPECT_EQ(form.Get("lblError", "Visible"), "False");
}

// The expected text is the fragments appended in the listed order, each one preceded by a line
// end, which is the layout AppendFileToOrgFile gives when it starts from a missing file.
TEST_F(AssemblyTest, VersionIniIsRebuiltFromItsFragmentsInOrder) {
  const char* order[] = {"prj", "oem", "hmi", "tl", "oe1", "oe2", "oe3", "oe4", "oe5"};
  std::string expected;
  for (const char* ext : order) {
    Write(std::string("hmi\\version.") + ext, std::string("[V]\r\nfrom=") + ext + "\r\n");
    expected += std::string("\r\n[V]\r\nfrom=") + ext + "\r\n";
  }
  // The old file is written with a different name case; the expected result has no "from=old", so
  // the old version.ini is found without regard to case and deleted before the appending starts.
  Write("hmi\\Version.ini", "[V]\r\nfrom=old\r\n");
  AufbauVersionIni(kF);
  EXPECT_EQ(Read("hmi\\version.ini"), expected);
  // The first occurrence is the earliest fragment.
  EXPECT_EQ(ReadIni("V", "from", "", "f:\\oem\\hmi\\version.ini"), "prj");
  EXPECT_EQ(view.shown, (std::vector<std::string>{"lblInfo2=VERSION.INI....."}));

  // With no fragments left, the rebuild deletes the old file and creates nothing.
  for (const char* ext : order) files::DeleteFile(std::string(kF) + "hmi\\version." + ext);
  AufbauVersionIni(kF);
  EXPECT_FALSE(machine.Exists("f:\\oem\\hmi\\version.ini"));
  EXPECT_EQ(Errors(), "");
}

// A rebuilt file that cannot be deleted is reported once and kept as it is;
// appending to it would put the old entries first.
TEST_F(AssemblyTest, RebuiltFilesThatCannotBeDeletedAreKept) {
  Write("hmi\\version.ini", "[V]\r\nfrom=old\r\n");
  Write("hmi\\version.oem", "[V]\r\nfrom=oem\r\n");
  // A read-only version.ini cannot be deleted, so the routine must leave it unchanged instead of
  // appending to it.
  ASSERT_TRUE(files::SetAttributes("f:\\oem\\hmi\\version.ini", files::kReadOnly));
  AufbauVersionIni(kF);
  EXPECT_EQ(Read("hmi\\version.ini"), "[V]\r\nfrom=old\r\n");
  EXPECT_EQ(Errors().find("\r\nAufbauVersionIni: "), 0u);
  EXPECT_THAT(Errors(), ::testing::EndsWith(" Line=20"));
  // Searching from offset 2 skips the report's leading line end, so finding no further line end
  // proves there was only one report.
  EXPECT_EQ(Errors().find("\r\n", 2), std::string::npos);  // one report

  form.Set("lblError", "Text", "");
  // Two languages: gr's read-only txt must be kept, while uk's is rebuilt as its tmp followed by
  // its hmi, each appended after a line end.
  Write("language\\sk_gr.hmi", "H\r\n");
  Write("language\\sk_gr.tmp", "T\r\n");
  Write("language\\sk_gr.txt", "kept\r\n");
  Write("language\\sk_uk.hmi", "U\r\n");
  Write("language\\sk_uk.tmp", "UT\r\n");
  ASSERT_TRUE(files::SetAttributes("f:\\oem\\language\\sk_gr.txt", files::kReadOnly));
  BuildStandardScreens(kF);
  EXPECT_EQ(Read("language\\sk_gr.txt"), "kept\r\n");
  EXPECT_EQ(Read("language\\sk_uk.txt"), "\r\nUT\r\n\r\nU\r\n");
  EXPECT_EQ(Errors().find("\r\nStandard Bilder: "), 0u);
  EXPECT_THAT(Errors(), ::testing::EndsWith(" Line=30"));
  EXPECT_EQ(Errors().find("\r\n", 2), std::string::npos);
}

// Only a language that has a tmp file gets its txt rebuilt, as tmp then hmi. uk has no tmp, so its
// project sk_uk.txt stays as it is. SK_FR.HMI pairs with sk_fr.tmp even though the two names
// differ in case.
TEST_F(AssemblyTest, StandardScreensNeedTheProjectTexts) {
  Write("language\\sk_gr.hmi", "H1\r\nH2\r\n");
  Write("language\\sk_gr.tmp", "T1\r\n");
  Write("language\\sk_gr.txt", "stale\r\n");
  Write("language\\sk_uk.hmi", "U1\r\n");
  Write("language\\sk_uk.txt", "project uk\r\n");
  Write("language\\SK_FR.HMI", "F1\r\n");
  Write("language\\sk_fr.tmp", "FT\r\n");
  BuildStandardScreens(kF);
  EXPECT_EQ(Read("language\\sk_gr.txt"), "\r\nT1\r\n\r\nH1\r\nH2\r\n");
  EXPECT_EQ(Read("language\\sk_uk.txt"), "project uk\r\n");
  EXPECT_EQ(Read("language\\sk_FR.txt"), "\r\nFT\r\n\r\nF1\r\n");
  EXPECT_EQ(view.shown, (std::vector<std::string>{"lblInfo2=Standardbilder....."}));
  EXPECT_EQ(Errors(), "");
}

TEST_F(AssemblyTest, StandardScreensWithoutLanguageFolderAreReported) {
  machine.WriteFile("f:\\oem\\regie.ini", "");
  BuildStandardScreens(kF);
  EXPECT_EQ(Errors().find("\r\nStandard Bilder: "), 0u);
  EXPECT_THAT(Errors(), ::testing::EndsWith(" Line=20"));
}

// Neither a form without lblInfo2 nor a null ProgressForm stops the merge; only the caption is
// skipped.
TEST_F(AssemblyTest, CaptionsGoOnlyToAFormThatHasTheLine) {
  ui::Form bare{"Bare"};
  State().ProgressForm = &bare;
  Write("regie.oem", "[A]\r\nx=1\r\n");
  Regie_Bearbeitung(kF);
  EXPECT_EQ(ReadIni("A", "x", "", "f:\\oem\\regie.ini"), "1");
  State().ProgressForm = nullptr;
  Write("regie.oem", "[A]\r\nx=2\r\n");
  Regie_Bearbeitung(kF);
  EXPECT_EQ(ReadIni("A", "x", "", "f:\\oem\\regie.ini"), "2");
}

TEST_F(AssemblyTest, FindSectionNumbers) {
  Write("hmi\\hmi.zus",
        "[012] \"EXEForm\" a\r\n"
        "[3]=\"exeform\"\r\n"
        "no bracket \"EXEForm\"\r\n"
        "[013] \"Other\"\r\n"
        "[014] without a name\r\n"      // must not reuse the previous name
        "[015] \"EXEForm\r\n"           // one quote only
        "x[ \"EXEForm\" \"Other\"\r\n"  // "[" anywhere; number of "[ \"" is 0
        "[ 7x\"EXEFORM\"\r\n");
  // Results come in file order. The number is read from the digits after "[" past any blanks, and
  // it is "0" when no digit follows.
  EXPECT_EQ(FindSectionNumbers("EXEForm", "f:\\oem\\hmi\\hmi.zus"),
            (std::vector<std::string>{"12", "3", "0", "7"}));
  EXPECT_EQ(FindSectionNumbers("Other", "f:\\oem\\hmi\\hmi.zus"), (std::vector<std::string>{"13"}));
  EXPECT_TRUE(FindSectionNumbers("none", "f:\\oem\\hmi\\hmi.zus").empty());
  // A missing file throws instead of returning an empty list.
  EXPECT_THROW(FindSectionNumbers("EXEForm", "f:\\oem\\hmi\\missing.zus"), Failure);
}

// Every test here starts from one configuration. f:\zel2\regie.ini lists the startup programs,
// with REG_DSP.exe in slot 3. The OEM keys.ini holds KEy8.0 and KEy9.0, and regie_xp.q6 and
// regie.ini each set Startup3.
class AdjustKeyStartupTest : public AssemblyTest {
 protected:
  void SetUp() override {
    AssemblyTest::SetUp();
    WriteConfig();
  }
  void WriteConfig() {
    machine.WriteFile("f:\\zel2\\regie.ini",
                      "[StartupConfiguration]\r\nStartup0=\r\nStartup1=panmain.exe\r\n"
                      "Startup3=f:\\zel2\\REG_DSP.exe /x\r\nStartup4=reg_dsp\r\n");
    Write("keys.ini", "[Keyconfiguration]\r\nKEy8.0=f8\r\nKEy9.0=f9\r\n");
    Write("regie_xp.q6", "[StartupConfiguration]\r\nStartup3=x\r\n");
    Write("regie.ini", "[StartupConfiguration]\r\nStartup2=a\r\nStartup3=y\r\n");
  }
};

// hmi.zus gives EXEForm section 11, whose task type is lower case, so no task screen counts.
// KEy8.0 and Startup3 are then switched off by setting them to <empty>, and KEy9.0 and Startup2
// stay as they are.
TEST_F(AdjustKeyStartupTest, WithoutTaskScreenTheEntriesAreSwitchedOff) {
  Write("hmi\\hmi.zus", "[010] \"Other\"\r\n[011] \"EXEForm\"\r\n");
  // A task screen only counts with an upper-case task type.
  Write("hmi\\exe.ini", "[SK10]\r\nTask=OEMTASK a\r\n[SK11]\r\nTask=oemtask b\r\n");
  AdjustKeyStartup(kF);
  EXPECT_EQ(Read("keys.ini"), "[Keyconfiguration]\r\nKEy8.0=<empty>\r\nKEy9.0=f9\r\n");
  EXPECT_EQ(Read("regie_xp.q6"), "[StartupConfiguration]\r\nStartup3=<empty>\r\n");
  EXPECT_EQ(Read("regie.ini"), "[StartupConfiguration]\r\nStartup2=a\r\nStartup3=<empty>\r\n");
}

TEST_F(AdjustKeyStartupTest, WithTaskScreenTheEntriesGo) {
  // Each of these task strings counts as a task screen; one matching EXEForm section (SK12) is
  // enough even though SK11 does not count.
  const char* tasks[] = {"OEMTASK a.exe", "CHILDTASK b", "TASK c", "TASKBAR"};
  for (const char* task : tasks) {
    SCOPED_TRACE(task);
    // Restores the files, because the previous iteration deleted entries from them.
    WriteConfig();
    Write("hmi\\hmi.zus", "[011] \"EXEForm\"\r\n[012] \"EXEForm\"\r\n");
    Write("hmi\\exe.ini", std::string("[SK11]\r\nTask=other\r\n[SK12]\r\nTask=") + task + "\r\n");
    AdjustKeyStartup(kF);
    EXPECT_EQ(Read("keys.ini"), "[Keyconfiguration]\r\nKEy9.0=f9\r\n");
    EXPECT_EQ(Read("regie_xp.q6"), "[StartupConfiguration]\r\n");
    EXPECT_EQ(Read("regie.ini"), "[StartupConfiguration]\r\nStartup2=a\r\n");
  }
}

// Deleting needs no file: a missing keys.ini or regie_xp.q6 stays missing.
// Switching off writes the entries, into new files where needed.
TEST_F(AdjustKeyStartupTest, DeletesOnlyInFilesThatExist) {
  Write("hmi\\hmi.zus", "[012] \"EXEForm\"\r\n");
  Write("hmi\\exe.ini", "[SK12]\r\nTask=TASK c\r\n");
  ASSERT_TRUE(files::DeleteFile(std::string(kF) + "keys.ini"));
  ASSERT_TRUE(files::DeleteFile(std::string(kF) + "regie_xp.q6"));
  AdjustKeyStartup(kF);
  EXPECT_FALSE(machine.Exists(std::string(kF) + "keys.ini"));
  EXPECT_FALSE(machine.Exists(std::string(kF) + "regie_xp.q6"));
  EXPECT_EQ(Read("regie.ini"), "[StartupConfiguration]\r\nStartup2=a\r\n");

  // An empty exe.ini means no task screen, so the entries are switched off and keys.ini and
  // regie_xp.q6 are created to hold them.
  Write("hmi\\exe.ini", "");
  AdjustKeyStartup(kF);
  EXPECT_EQ(Read("keys.ini"), "[Keyconfiguration]\r\nKEy8.0=<empty>\r\n");
  EXPECT_EQ(Read("regie_xp.q6"), "[StartupConfiguration]\r\nStartup3=<empty>\r\n");
}

// When f:\zel2\regie.ini's only startup entry is Startup41, slot 41 is switched off and Startup3
// keeps its value "y".
TEST_F(AdjustKeyStartupTest, WithoutDisplayTaskTheSlotIs41) {
  machine.WriteFile("f:\\zel2\\regie.ini", "[StartupConfiguration]\r\nStartup41=reg_dsp\r\n");
  Write("hmi\\hmi.zus", "");
  AdjustKeyStartup(kF);
  EXPECT_EQ(ReadIni("StartupConfiguration", "Startup41", "", "f:\\oem\\regie.ini"), "<empty>");
  EXPECT_EQ(ReadIni("StartupConfiguration", "Startup3", "", "f:\\oem\\regie.ini"), "y");
}

TEST_F(AdjustKeyStartupTest, FailuresEndItForTheCaller) {
  // No hmi.zus: nothing is changed.
  EXPECT_THROW(AdjustKeyStartup(kF), Failure);
  EXPECT_EQ(Read("keys.ini"), "[Keyconfiguration]\r\nKEy8.0=f8\r\nKEy9.0=f9\r\n");
  EXPECT_EQ(Read("regie.ini"), "[StartupConfiguration]\r\nStartup2=a\r\nStartup3=y\r\n");

  // A file that cannot be written does not keep the others from being written.
  Write("hmi\\hmi.zus", "");
  // keys.ini is made read-only: the routine still throws, but regie_xp.q6 and regie.ini are
  // written first.
  ASSERT_TRUE(files::SetAttributes("f:\\oem\\keys.ini", files::kReadOnly));
  EXPECT_THROW(AdjustKeyStartup(kF), Failure);
  EXPECT_EQ(Read("regie_xp.q6"), "[StartupConfiguration]\r\nStartup3=<empty>\r\n");
  EXPECT_EQ(ReadIni("StartupConfiguration", "Startup3", "", "f:\\oem\\regie.ini"), "<empty>");
  EXPECT_EQ(Errors(), "");  // the caller reports it
}

}  // namespace
}  // namespace zel

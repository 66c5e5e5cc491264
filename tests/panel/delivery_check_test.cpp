// The check of a staged job before the installation changes the panel: a
// hollow runtime delivery and files that differ from the delivery's
// manifest are refused, and the panel stays exactly as it was.
#include "panel/delivery_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "panel/ermzeldir.h"
#include "panel/protected_run.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "platform/scripthost.h"
#include "platform/text.h"
#include "startup/install_history.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/manifest.h"
#include "startup/settings.h"
#include "platform/profile.h"
#include "tests/support/panel_fixture.h"
#include "tests/support/tree_snapshot.h"

namespace zel {
namespace {

const char kS[] = "d:\\VELMORA\\";
const char kLog[] = "e:\\temp\\zelname.log";

class QuietView : public ui::View {};

// The listing of a staged folder runs out of memory.
bool g_outOfMemory = false;

class DeliveryCheckTest : public test::PanelTest {
 protected:
  DeliveryCheckTest() : PanelTest(&view) {}
  void SetUp() override {
    PanelTest::SetUp();
    // An installed panel with its boot entries, and a staged runtime job
    // with its manifest.
    for (const char* f : {"f:\\oem\\netnames.ini", "f:\\oem\\regie.plc", "f:\\oem\\zeltoplc.nsk",
                          "f:\\oem\\Ncloc202.plc", "f:\\oem\\regie_xp.q6", "f:\\brevant\\brevant.ini",
                          "c:\\RunOEM\\Seq\\zelname.exe", "c:\\RunOEM\\SeqOnce\\once.exe"})
      machine.WriteFile(f, std::string("installed ") + f);
    StageJob();
  }
  void StageJob() {
    machine.WriteFile(std::string(kS) + "hmi_inst.ini",
                      "[GLOBAL]\r\nTyp=SYSTEM_Q6\r\nKeepOEMFiles=0\r\nOnlyAddOnJobs=0\r\n");
    for (const char* f : {"oem\\panmain.exe", "oem\\hmi.ini", "oem\\a.dll", "oem\\b.dll", "oem\\c.dll",
                          "oem\\d.dll", "oem\\e.dll", "oem\\language\\hmi_gr.txt", "brevant\\help\\b.txt",
                          "brevant\\c.txt", "Install\\Viewer\\Viewer.bat", "MSCOMCTL.ocx"})
      Stage(f, std::string("staged ") + f);
    for (const char* f : kConnectionFiles) Stage(f, std::string("staged ") + f);
  }
  // The connection files of a Q6 delivery (its type's table).
  static constexpr const char* kConnectionFiles[] = {
      "oem\\zeltoplc.nsk", "oem\\keys.ini",     "oem\\regie.plc",   "oem\\zel.plc",
      "oem\\baudrate.reg", "oem\\netnames.ini", "oem\\netnames.org"};
  void Stage(const std::string& rel, const std::string& data) { machine.WriteFile(kS + rel, data); }
  std::map<std::string, std::string> Panel() {
    // The history records the refusal; its own test looks at it.
    return test::Snapshot({"c:\\RunOEM", "d:\\", "e:\\", "f:\\"}, {kLog, history::kHistoryFile});
  }
  // The installation run as a boot starts it.
  void Boot() {
    try {
      window->Load();
    } catch (const ProgramEnd&) {
    }
  }

  QuietView view;
};

// The table of refusals: whatever is wrong, the run stops before its first
// change, names the reason in the red box and the log, and leaves the job
// staged for the next boot.
TEST_F(DeliveryCheckTest, RefusalsLeaveThePanelAsItWas) {
  struct Case {
    const char* name;
    bool manifest;
    std::function<void()> edit;
    std::vector<std::string> reported;
  };
  auto remove = [](const std::string& rel) { files::DeleteFile(kS + rel); };
  const Case cases[] = {
      {"one byte changed", true, [&] { Stage("oem\\hmi.ini", "staged oem\\hmi.inX"); },
       {"differ from the manifest d:\\VELMORA\\delivery.sha256 in 1 file(s): oem\\hmi.ini (changed)"}},
      {"one file missing", true, [&] { remove("oem\\language\\hmi_gr.txt"); },
       {"in 1 file(s): oem\\language\\hmi_gr.txt (missing)"}},
      {"one file extra", true, [&] { Stage("oem\\extra.dll", "x"); },
       {"in 1 file(s): oem\\extra.dll (not in the manifest)"}},
      {"an add-on package changed", true, [&] { Stage("Install\\Viewer\\Viewer.bat", "echo other"); },
       {"Install\\Viewer\\Viewer.bat (changed)"}},
      {"seven differences: the first five and the count", true,
       [&] {
         for (const char* f : {"oem\\a.dll", "oem\\b.dll", "oem\\c.dll", "oem\\d.dll", "oem\\e.dll"}) remove(f);
         Stage("oem\\hmi.ini", "shorter");
         Stage("brevant\\new.txt", "new");
       },
       {"in 7 file(s): oem\\a.dll (missing), oem\\b.dll (missing), oem\\c.dll (missing), "
        "oem\\d.dll (missing), oem\\e.dll (missing), ...; nothing"}},
      {"damaged manifest", true,
       [&] { machine.WriteFile(std::string(kS) + kManifestFile, "; head\r\nnot a line\r\n"); },
       {"The manifest d:\\VELMORA\\delivery.sha256 is damaged (line 2)"}},
      {"hollow: empty oem tree", false,
       [&] {
         for (const char* f : {"oem\\panmain.exe", "oem\\hmi.ini", "oem\\a.dll", "oem\\b.dll", "oem\\c.dll",
                               "oem\\d.dll", "oem\\e.dll", "oem\\language\\hmi_gr.txt"})
           remove(f);
         for (const char* f : kConnectionFiles) remove(f);
       },
       {"The staged runtime system is incomplete: the folder d:\\VELMORA\\oem holds no file"}},
      {"hollow: no brevant tree", false, [&] { script::DeleteFolderForce(std::string(kS) + "brevant"); },
       {"incomplete: the folder d:\\VELMORA\\brevant is missing"}},
      {"hollow: empty brevant tree", false,
       [&] {
         remove("brevant\\help\\b.txt");
         remove("brevant\\c.txt");
       },
       {"incomplete: the folder d:\\VELMORA\\brevant holds no file"}},
      {"no panmain.exe, with a manifest", true, [&] { remove("oem\\panmain.exe"); },
       {"incomplete: d:\\VELMORA\\oem\\panmain.exe is missing"}},
      {"nearly hollow: panmain.exe only", false,
       [&] {
         for (const char* f : {"oem\\hmi.ini", "oem\\a.dll", "oem\\b.dll", "oem\\c.dll", "oem\\d.dll",
                               "oem\\e.dll", "oem\\language\\hmi_gr.txt"})
           remove(f);
         for (const char* f : kConnectionFiles) remove(f);
       },
       {"incomplete: d:\\VELMORA\\oem\\hmi.ini, d:\\VELMORA\\oem\\*.nsk, d:\\VELMORA\\oem\\keys.ini, "
        "d:\\VELMORA\\oem\\regie.plc, d:\\VELMORA\\oem\\zel.plc, ... are missing"}},
      {"one connection file of the type missing", true, [&] { remove("oem\\netnames.org"); },
       {"incomplete: d:\\VELMORA\\oem\\netnames.org is missing"}},
      {"a lost manifest that the transfer wrote", true,
       [&] {
         files::DeleteFile(std::string(kS) + kManifestFile);
         WriteIni("GLOBAL", kManifestWrittenKey, "1", std::string(kS) + "hmi_inst.ini");
       },
       {"The transfer wrote the manifest d:\\VELMORA\\delivery.sha256 (ManifestWritten=1), but it "
        "is missing"}},
      {"a passed check written by hand", true,
       [&] {
         WriteIni("GLOBAL", kDeliveryCheckedKey, "1", std::string(kS) + "hmi_inst.ini");
         Stage("oem\\hmi.ini", "staged oem\\hmi.inX");
       },
       {"in 1 file(s): oem\\hmi.ini (changed)"}},
      {"a passed check of another run", true,
       [&] {
         WriteIni("GLOBAL", kDeliveryCheckedKey, "0123-4", std::string(kS) + "hmi_inst.ini");
         machine.WriteFile(std::string("f:\\") + kCheckedRunFile, "[Run]\r\nJob=0123-5\r\n");
         Stage("oem\\hmi.ini", "staged oem\\hmi.inX");
       },
       {"in 1 file(s): oem\\hmi.ini (changed)"}},
      {"a check that cannot complete (out of memory while listing)", true, [&] { g_outOfMemory = true; },
       {"The staged job cannot be checked (Not enough"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The staged job as the transfer left it.
    script::DeleteFolderForce("d:\\VELMORA");
    files::DeleteFile(std::string("f:\\") + kCheckedRunFile);
    StageJob();
    if (c.manifest) {
      ASSERT_TRUE(WriteDeliveryManifest(kS));
    }
    c.edit();
    ResetState();
    State().LogFile = kLog;
    State().WindowsDir = "e:\\winnt";
    window = std::make_unique<ErmZelDir>();
    files::DeleteFile(kLog);
    files::DeleteFile(history::kHistoryFile);
    const auto before = Panel();

    if (g_outOfMemory)
      files::SetListingHook([](const std::string& folder) {
        if (EndsWithNoCase(folder, "VELMORA\\oem")) throw std::bad_alloc();
      });
    Boot();
    files::SetListingHook(nullptr);
    g_outOfMemory = false;
    EXPECT_EQ(Panel(), before);
    EXPECT_TRUE(window->GetBool("lblError", "Visible"));
    std::string log = machine.ReadFile(kLog);
    for (const std::string& text : c.reported) {
      EXPECT_NE(Errors().find(text), std::string::npos) << Errors();
      EXPECT_NE(log.find(text), std::string::npos) << log;
    }
    EXPECT_NE(Errors().find("nothing was installed, the job stays staged"), std::string::npos);
    EXPECT_NE(log.find("Init() <<<<< (installation job left staged, lblError.Visible=true)"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("InstallSystem"), std::string::npos) << log;
    // One record of the run: refused, the versions unchanged, the reason.
    std::vector<history::Record> records;
    std::string error;
    ASSERT_TRUE(history::Read(history::kHistoryFile, records, error)) << error;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].result, history::kRefused);
    EXPECT_EQ(records[0].runtimeBefore, records[0].runtimeAfter);
    EXPECT_FALSE(records[0].end.empty());
    EXPECT_NE(Errors().find(records[0].firstError), std::string::npos) << records[0].firstError;
  }
}

// A delivery that matches its manifest, or one without a manifest and
// without the transfer's mark (an older transfer, or staged by hand), may be
// installed; the passed check is noted for this run only, so that a
// repeated run of it does not look again.
TEST_F(DeliveryCheckTest, MatchingOrNoManifestPasses) {
  const std::string job = std::string(kS) + "hmi_inst.ini";
  ASSERT_TRUE(WriteDeliveryManifest(kS));
  EXPECT_TRUE(CheckStagedDelivery(*window, "d:\\VELMORA", 0));
  const std::string token = ReadIni("GLOBAL", kDeliveryCheckedKey, "", job);
  EXPECT_NE(token, "");
  EXPECT_NE(token, "1");
  EXPECT_EQ(CheckedRun("f:\\", job), token);
  EXPECT_EQ(RunJob(), token);
  EXPECT_NE(machine.ReadFile(kLog).find("the 19 staged files match the manifest (SHA-256 by " +
                                        hash::Sha256Source() + ")"),
            std::string::npos)
      << machine.ReadFile(kLog);
  // The set-ups of the first run may leave files in the staging folder.
  Stage("MSDE\\setup.log", "written by the set-up");
  EXPECT_TRUE(CheckStagedDelivery(*window, "d:\\VELMORA", 0));
  EXPECT_EQ(ReadIni("GLOBAL", kDeliveryCheckedKey, "", job), token);

  // Forgotten (a refusal, the end of the job): the next run looks again.
  ForgetCheckedRun("f:\\", job);
  EXPECT_EQ(ReadIni("GLOBAL", kDeliveryCheckedKey, "", job), "");
  EXPECT_FALSE(machine.Exists(std::string("f:\\") + kCheckedRunFile));
  EXPECT_FALSE(CheckStagedDelivery(*window, "d:\\VELMORA", 0));
  EXPECT_EQ(ReadIni("GLOBAL", kDeliveryCheckedKey, "", job), "");
  EXPECT_FALSE(machine.Exists(std::string("f:\\") + kCheckedRunFile));

  State().ProgressForm = nullptr;
  window = std::make_unique<ErmZelDir>();
  files::DeleteFile(std::string(kS) + kManifestFile);
  EXPECT_TRUE(CheckStagedDelivery(*window, "d:\\VELMORA", 0));
  EXPECT_NE(machine.ReadFile(kLog).find("no delivery.sha256 in the staging folder and no "
                                        "ManifestWritten in the job file"),
            std::string::npos);
  EXPECT_FALSE(window->GetBool("lblError", "Visible"));

  // A project has no runtime tree to look for; its files are compared.
  ForgetCheckedRun("f:\\", job);
  script::DeleteFolderForce("d:\\VELMORA\\brevant");
  ASSERT_TRUE(WriteDeliveryManifest(kS));
  EXPECT_TRUE(CheckStagedDelivery(*window, "d:\\VELMORA", -1));
  ForgetCheckedRun("f:\\", job);
  Stage("oem\\hmi.ini", "other");
  EXPECT_FALSE(CheckStagedDelivery(*window, "d:\\VELMORA", -1));
}

// What each runtime install type needs of the staged oem tree: the
// connection files of its table, besides panmain.exe and hmi.ini.
TEST_F(DeliveryCheckTest, CompletenessFollowsTheTypesTable) {
  struct Case {
    int type;
    const char* removed;
    const char* missing;  // "" when still complete
  };
  const Case cases[] = {
      {0, "oem\\zeltoplc.nsk", "d:\\VELMORA\\oem\\*.nsk is missing"},
      {4, "oem\\keys.ini", "d:\\VELMORA\\oem\\keys.ini is missing"},
      {1, "oem\\keys.ini", ""},
      {1, "oem\\zel.plc", "d:\\VELMORA\\oem\\zel.plc is missing"},
      {3, "oem\\baudrate.reg", "d:\\VELMORA\\oem\\baudrate.reg is missing"},
      {3, "oem\\regie.plc", ""},
      {2, "oem\\netnames.ini", ""},
      {2, "oem\\hmi.ini", "d:\\VELMORA\\oem\\hmi.ini is missing"},
  };
  for (const Case& c : cases) {
    script::DeleteFolderForce("d:\\VELMORA");
    StageJob();
    files::DeleteFile(kS + std::string(c.removed));
    EXPECT_EQ(MissingFromRuntime(kS, c.type), c.missing) << c.type << " " << c.removed;
  }
}

}  // namespace
}  // namespace zel

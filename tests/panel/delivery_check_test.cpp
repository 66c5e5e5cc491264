// The check of a staged job before the installation changes the panel: a
// hollow runtime delivery and files that differ from the delivery's
// manifest are refused, and the panel stays exactly as it was.
#include "panel/delivery_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "panel/ermzeldir.h"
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
#include "tests/support/panel_fixture.h"
#include "tests/support/tree_snapshot.h"

namespace zel {
namespace {

const char kS[] = "d:\\VELMORA\\";
const char kLog[] = "e:\\temp\\zelname.log";

class QuietView : public ui::View {};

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
  }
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The staged job as the transfer left it.
    script::DeleteFolderForce("d:\\VELMORA");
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

    Boot();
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

// A delivery that matches its manifest, or one without a manifest (an older
// transfer, or staged by hand), may be installed; the passed check is noted
// so that a repeated run does not look again.
TEST_F(DeliveryCheckTest, MatchingOrNoManifestPasses) {
  const std::string job = std::string(kS) + "hmi_inst.ini";
  ASSERT_TRUE(WriteDeliveryManifest(kS));
  EXPECT_TRUE(CheckStagedDelivery(*window, "d:\\VELMORA", 0));
  EXPECT_EQ(ReadIni("GLOBAL", kDeliveryCheckedKey, "", job), "1");
  EXPECT_NE(machine.ReadFile(kLog).find("the 12 staged files match the manifest (SHA-256 by " +
                                        hash::Sha256Source() + ")"),
            std::string::npos)
      << machine.ReadFile(kLog);
  // The set-ups of the first run may leave files in the staging folder.
  Stage("MSDE\\setup.log", "written by the set-up");
  EXPECT_TRUE(CheckStagedDelivery(*window, "d:\\VELMORA", 0));

  WriteIni("GLOBAL", kDeliveryCheckedKey, "0", job);
  files::DeleteFile(std::string(kS) + kManifestFile);
  EXPECT_TRUE(CheckStagedDelivery(*window, "d:\\VELMORA", 0));
  EXPECT_NE(machine.ReadFile(kLog).find("no delivery.sha256 in the staging folder"), std::string::npos);
  EXPECT_FALSE(window->GetBool("lblError", "Visible"));

  // A project has no runtime tree to look for; its files are compared.
  WriteIni("GLOBAL", kDeliveryCheckedKey, "0", job);
  script::DeleteFolderForce("d:\\VELMORA\\brevant");
  ASSERT_TRUE(WriteDeliveryManifest(kS));
  EXPECT_TRUE(CheckStagedDelivery(*window, "d:\\VELMORA", -1));
  WriteIni("GLOBAL", kDeliveryCheckedKey, "0", job);
  Stage("oem\\hmi.ini", "other");
  EXPECT_FALSE(CheckStagedDelivery(*window, "d:\\VELMORA", -1));
}

}  // namespace
}  // namespace zel

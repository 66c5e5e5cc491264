// The protections of an installation fail closed: where a file cannot be
// kept, a keep folder cannot be made or dropped, the staged delivery is
// nearly hollow or its check is written by hand, an add-on set-up cannot be
// started, or the power goes after the main installation of a failed run,
// the panel ends either as it was (the job refused and left staged) or as
// an honest failure: the error on the screen (the red box), in the log and
// in the job file, never a job done with a hidden failure. Each case runs on
// the example panel, which holds an installed runtime and project, with a
// job staged; its whole drives are compared before and after.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "tests/panelsim/panel_world.h"

namespace zel::test {
namespace {

// Files (with their contents, the panel application's own task lines left
// out) and folders ("<path>/") of a drive.
std::map<std::string, std::string> DriveState(const PanelWorld& panel, const std::string& drive) {
  std::map<std::string, std::string> out;
  for (const auto& [path, content] : panel.Tree(drive)) out[path] = WithoutOwnTasks(path, content);
  for (const std::string& folder : panel.Folders(drive)) out[folder + "/"] = "<folder>";
  if (drive == "c") out.erase("temp/zelname.log");
  return out;
}

struct Drives {
  std::map<std::string, std::string> f, e, c;
};
Drives StateOf(const PanelWorld& panel) {
  return {DriveState(panel, "f"), DriveState(panel, "e"), DriveState(panel, "c")};
}

// What differs from want; "" when nothing.
std::string Differences(const std::map<std::string, std::string>& got,
                        const std::map<std::string, std::string>& want) {
  std::string d;
  for (const auto& [path, content] : got) {
    auto it = want.find(path);
    if (it == want.end())
      d += "  new " + path + "\n";
    else if (it->second != content)
      d += "  changed " + path + "\n";
  }
  for (const auto& entry : want)
    if (!got.count(entry.first)) d += "  gone " + entry.first + "\n";
  return d;
}

// What of want is gone or changed in got: a put-back brings back every
// file the run replaced or deleted; new files of the failed run stay.
std::string Lost(const std::map<std::string, std::string>& got,
                 const std::map<std::string, std::string>& want) {
  std::string d;
  for (const auto& [path, content] : want) {
    auto it = got.find(path);
    if (it == got.end())
      d += "  gone " + path + "\n";
    else if (it->second != content)
      d += "  changed " + path + "\n";
  }
  return d;
}

std::string DrivesDiffer(const Drives& got, const Drives& want) {
  return Differences(got.f, want.f) + Differences(got.e, want.e) + Differences(got.c, want.c);
}

bool MarkReadOnly(const fs::path& p) {
  return ::setxattr(p.c_str(), "user.zelname.attrib", "1", 1, 0) == 0;
}

// The run was refused before its first change: the panel as it was, the
// job staged for the next boot, the reason on the screen and in the log.
void ExpectRefused(const panelsim::Result& r, const std::string& reason) {
  EXPECT_TRUE(r.jobFilePresent);
  EXPECT_NE(r.typ, "DONE");
  EXPECT_EQ(r.onlyAddOnJobs, "0");
  EXPECT_EQ(r.restarts, 0);
  EXPECT_NE(r.log.find(reason), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Init() <<<<< (installation job left staged, lblError.Visible=true)"),
            std::string::npos)
      << r.log;
}

// The run failed and said so: the red box stayed, the errors went into the
// job file's last write, and the job is not repeated.
void ExpectHonestFailure(const panelsim::Result& r, const std::string& reason) {
  EXPECT_NE(r.log.find(reason), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Init() <<<<< (lblError.Visible=true)"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Init() <<<<< (lblError.Visible=false)"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find(" noted in the job file"), std::string::npos) << r.log;
  EXPECT_FALSE(r.jobFilePresent && r.typ != "DONE");
}

// 1. A replaced file whose kept path passes the path limit (249 characters
// below f:\oem\hmi): it is not replaced, the run fails and puts back what
// it had replaced, and says why.
TEST(Protections, AFileThatCannotBeKeptStaysAndTheRunFails) {
  PanelWorld panel("keep-long");
  const std::string folder = std::string(120, 'f'), name = std::string(109, 'k') + ".ico";
  const std::string rel = "oem/hmi/ico/" + folder + "/" + name;  // f:\ + rel: 249 characters
  ASSERT_EQ(3 + rel.size(), 249u);
  WriteHost(panel.Drive("f") / rel, "the panel's icon");
  panel.EditStage([&](const fs::path& stage) { WriteHost(stage / rel, "the project's icon"); });
  const Drives before = StateOf(panel);
  panelsim::Options o = panel.Options();
  panelsim::Result r = panel.Boot(o);
  const Drives after = StateOf(panel);
  // (e:\mdebde\mdebdeax.ini lies outside the panel application's folder:
  // it is not kept, and not compared.)
  EXPECT_EQ(Lost(after.f, before.f) + Lost(after.c, before.c), "");
  EXPECT_EQ(ReadHost(panel.Drive("f") / rel), "the panel's icon");
  EXPECT_FALSE(fs::exists(panel.Drive("f") / "zelname.keep"));
  ExpectHonestFailure(r, "cannot be kept, so it is not replaced");
  EXPECT_NE(r.log.find("InstallProject: errors occured, the replaced files are put back"),
            std::string::npos);
  EXPECT_EQ(ReadHost(panel.Drive("d") / "addon-setups.log"), "");
}

// 1. A file where the keep folder belongs: nothing can be kept, so nothing
// is changed.
TEST(Protections, NoKeepFolderNoChange) {
  PanelWorld panel("keep-file");
  WriteHost(panel.Drive("f") / "zelname.keep", "a file in the keep folder's place");
  const Drives before = StateOf(panel);
  panelsim::Options o = panel.Options();
  o.maxBoots = 1;
  panelsim::Result r = panel.Boot(o);
  EXPECT_EQ(DrivesDiffer(StateOf(panel), before), "");
  ExpectRefused(r, "InstallProject Cannot make the keep folder f:\\zelname.keep\\");
}

// 2. A keep folder that cannot be dropped at the end of a good runtime run
// is reported and marked; the next job drops it first (and is refused while
// it cannot), and never puts the old runtime back.
TEST(Protections, AKeepFolderThatCannotBeDroppedNeverComesBack) {
  PanelWorld panel("keep-drop");
  panel.StageRuntime("SYSTEM_Q6");
  const fs::path blocker = panel.Drive("f") / "zelname.keep.old";
  WriteHost(blocker, "blocks the drop");
  ASSERT_TRUE(MarkReadOnly(blocker)) << std::strerror(errno);
  panelsim::Result r = panel.Boot();
  ExpectHonestFailure(r, "cannot be dropped");
  EXPECT_FALSE(panel.Panmain().empty()) << "the new runtime is installed";
  ASSERT_TRUE(fs::exists(panel.Drive("f") / "zelname.keep/zelname.job"));
  EXPECT_NE(ReadHost(panel.Drive("f") / "zelname.keep/zelname.job").find("Drop=1"),
            std::string::npos);

  // A project job while the folder still cannot go: refused, nothing changed.
  const std::string runtimePanmain = panel.Panmain();
  panelsim::Options o = panel.Options();
  o.stage = (fs::path(ZEL_SOURCE_DIR) / "examples" / "sample-project").string();
  o.maxBoots = 1;
  Drives before = StateOf(panel);
  r = panel.Boot(o);
  EXPECT_EQ(DrivesDiffer(StateOf(panel), before), "");
  ExpectRefused(r, "InstallProject The keep folder f:\\zelname.keep\\ of an earlier installation "
                   "cannot be removed");

  // Once it can: dropped, the project installed, the runtime stays.
  ::removexattr(blocker.c_str(), "user.zelname.attrib");
  fs::remove(blocker);
  o.stage.clear();  // the job is still staged
  o.maxBoots = 8;
  r = panel.Boot(o);
  EXPECT_NE(r.log.find("ended well and is dropped now"), std::string::npos) << r.log;
  EXPECT_FALSE(fs::exists(panel.Drive("f") / "zelname.keep"));
  EXPECT_EQ(panel.Panmain(), runtimePanmain);
  EXPECT_EQ(r.log.find("lblError.Visible=true"), std::string::npos) << r.log;
  EXPECT_FALSE(r.jobFilePresent);
}

// 4. Power cuts after the main installation of a failed run: wherever the
// run is killed from the write that ends the main installation on, the next
// boot shows the errors, the panel keeps its own files, and the job ends.
class PowerCutAfterAFailedRun : public ::testing::TestWithParam<const char*> {};

TEST_P(PowerCutAfterAFailedRun, NeverHidesTheErrors) {
  const std::string typ = GetParam();
  auto prepare = [&](PanelWorld& panel) {
    if (!typ.empty()) panel.StageRuntime(typ);
    // A file of the panel that refuses its replacement fails the run.
    ASSERT_TRUE(MarkReadOnly(panel.Drive("f") / "oem/regie.ini")) << std::strerror(errno);
  };
  PanelWorld clean("cut-clean");
  prepare(clean);
  const Drives before = StateOf(clean);
  panelsim::Options o = clean.Options();
  o.opsLog = true;
  panelsim::Result r = clean.Boot(o);
  ExpectHonestFailure(r, "errors occured, the replaced files are put back");
  EXPECT_EQ(Lost(StateOf(clean).f, before.f), "");
  const std::vector<std::string> ops = Lines(clean.WorldLog("ops-boot1.log"));
  // The job file's last three writes: the end of the main installation,
  // the check forgotten, DONE (with the errors).
  std::vector<size_t> jobWrites;
  for (size_t i = 0; i < ops.size(); ++i)
    if (ops[i].find(" write d:\\VELMORA\\hmi_inst.ini") != std::string::npos) jobWrites.push_back(i);
  ASSERT_GE(jobWrites.size(), 4u);
  const size_t from = jobWrites[jobWrites.size() - 3], done = jobWrites.back();
  int points = 0;
  for (size_t i = from; i < ops.size(); ++i) {
    const std::string where = "killed after change " + std::to_string(i + 1) + ": " + ops[i];
    PanelWorld panel("cut");
    prepare(panel);
    panelsim::Options k = panel.Options();
    k.killBoot = 1;
    k.killAfter = i + 1;
    panelsim::Result got = panel.Boot(k);
    ++points;
    EXPECT_EQ(Lost(StateOf(panel).f, before.f), "") << where;
    EXPECT_EQ(got.log.find("(lblError.Visible=false)"), std::string::npos) << where << "\n" << got.log;
    if (i < done) {
      // The next boot shows the errors the job file carries.
      EXPECT_NE(got.log.find("lblError.Visible=true"), std::string::npos) << where << "\n" << got.log;
      EXPECT_NE(got.log.find(" error(s) occured before the restart"), std::string::npos) << where;
    } else {
      // Cut in the clean-up: the job is done with its errors in its last
      // write (while the file is left) and in the log.
      EXPECT_NE(got.log.find("errors occured, the replaced files are put back"), std::string::npos)
          << where;
      const fs::path job = panel.Drive("d") / "VELMORA/hmi_inst.ini";
      if (fs::exists(job)) {
        EXPECT_NE(ReadHost(job).find("InstallErrors="), std::string::npos) << where;
      }
    }
    EXPECT_FALSE(got.jobFilePresent && got.typ != "DONE") << where;
    EXPECT_EQ(ReadHost(panel.Drive("d") / "addon-setups.log"), "") << where;
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("[ points   ] %s: %d power cuts after the main installation of a failed run\n",
              typ.empty() ? "PROJECT" : typ.c_str(), points);
}

INSTANTIATE_TEST_SUITE_P(Jobs, PowerCutAfterAFailedRun, ::testing::Values("", "SYSTEM_Q6"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = *info.param ? info.param : "PROJECT";
                           n.erase(std::remove(n.begin(), n.end(), '_'), n.end());
                           return n;
                         });

// 5 and 8. What the check refuses before the first change: a nearly hollow
// delivery (panmain.exe alone), and a change made after a check that a
// hand wrote into the job.
TEST(Protections, TheCheckRefusesAHollowDeliveryAndAHandWrittenPass) {
  struct Case {
    const char* name;
    void (*edit)(const fs::path& stage);
    const char* reason;
  };
  const Case cases[] = {
      {"panmain.exe alone",
       [](const fs::path& stage) {
         for (auto it = fs::directory_iterator(stage / "oem"); it != fs::directory_iterator(); ++it)
           if (it->path().filename() != "panmain.exe") fs::remove_all(it->path());
       },
       "The staged runtime system is incomplete: d:\\VELMORA\\oem\\hmi.ini, d:\\VELMORA\\oem\\*.nsk"},
      {"a pass written by hand",
       [](const fs::path& stage) {
         WriteHost(stage / "hmi_inst.ini",
                   ReadHost(stage / "hmi_inst.ini") + "DeliveryChecked=1\r\nManifestWritten=1\r\n");
       },
       "(ManifestWritten=1), but it is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelWorld panel("check");
    panel.StageRuntime("SYSTEM_Q6");
    c.edit(panel.Options().stage);
    const Drives before = StateOf(panel);
    panelsim::Options o = panel.Options();
    o.maxBoots = 1;
    panelsim::Result r = panel.Boot(o);
    EXPECT_EQ(DrivesDiffer(StateOf(panel), before), "");
    ExpectRefused(r, c.reason);
  }
}

// 7. An add-on package without its batch file: the set-up cannot be
// started, which the run reports; the project itself is installed as by a
// clean run.
TEST(Protections, AnAddOnThatCannotStartIsReported) {
  PanelWorld clean("addon-clean");
  clean.Boot();
  PanelWorld panel("addon-missing");
  panel.EditStage([](const fs::path& stage) {
    WriteHost(stage / "Install/Viewer/Viewer.ini", "[Result]\r\nSetupSucceeded=0\r\n");
  });
  panelsim::Result r = panel.Boot();
  ExpectHonestFailure(r, "AddOnInstallJobs Cannot start d:\\VELMORA\\Install\\Viewer\\Viewer.bat PROJECT");
  EXPECT_EQ(Differences(StateOf(panel).f, StateOf(clean).f), "");
  EXPECT_FALSE(r.jobFilePresent);
}

}  // namespace
}  // namespace zel::test

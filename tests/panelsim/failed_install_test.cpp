// A project installation that cannot be completed never leaves the panel
// worse off than before: a project that does not fit or a target that
// cannot be written deletes nothing and stays staged; a run that fails
// after it began puts back what it replaced, runs no add-on set-up, and
// ends with its errors shown, logged and noted in the job file before the
// restart the job asks for. Same panel as the kill-and-reboot test.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "tests/panelsim/own_file_system.h"
#include "tests/panelsim/panel_world.h"

namespace zel::test {
namespace {

// Files below f:\ as they were before the run, and what became of them.
std::string Changed(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
  std::string d;
  for (const auto& [path, content] : before) {
    auto it = after.find(path);
    if (it == after.end())
      d += "  gone " + path + "\n";
    else if (WithoutOwnTasks(path, it->second) != WithoutOwnTasks(path, content))
      d += "  changed " + path + ":\n" + it->second + "  instead of:\n" + content + "\n";
  }
  return d;
}

struct Case {
  const char* name;
  // Prepares the panel; returns "" or why the case cannot run here.
  std::string (*prepare)(PanelWorld&, std::unique_ptr<OwnFileSystem>&);
  const char* reason;  // in the log and the red box
};

std::string BigProject(PanelWorld& panel, std::unique_ptr<OwnFileSystem>& fsys) {
  panel.EditStage([](const fs::path& stage) {
    WriteHost(stage / "oem/hmi/big.bmp", std::string(12 << 20, 'x'));
  });
  fsys = std::make_unique<OwnFileSystem>(panel.Drive("f"), "8m");
  return fsys->Mounted() ? "" : "cannot mount a small tmpfs here (" + fsys->Why() + ")";
}

std::string ReadOnlyHmi(PanelWorld& panel, std::unique_ptr<OwnFileSystem>& fsys) {
  fsys = std::make_unique<OwnFileSystem>(panel.Drive("f") / "oem/hmi", "1m");
  if (!fsys->Mounted()) return "cannot mount a tmpfs here (" + fsys->Why() + ")";
  return fsys->MakeReadOnly() ? "" : "cannot make a tmpfs read-only here";
}

class StaysStaged : public ::testing::TestWithParam<Case> {};

TEST_P(StaysStaged, DeletesNothingAndShowsWhy) {
  PanelWorld panel("staged");
  std::unique_ptr<OwnFileSystem> fsys;
  std::string skip = GetParam().prepare(panel, fsys);
  if (!skip.empty()) GTEST_SKIP() << skip;
  std::map<std::string, std::string> before = panel.Tree("f");
  panelsim::Options o = panel.Options();
  o.maxBoots = 1;
  panelsim::Result r = panel.Boot(o);
  EXPECT_EQ(Changed(before, panel.Tree("f")), "");
  EXPECT_TRUE(r.jobFilePresent);
  EXPECT_EQ(r.typ, "PROJECT");
  EXPECT_EQ(r.onlyAddOnJobs, "0");
  EXPECT_EQ(r.restarts, 0);
  EXPECT_NE(r.log.find(GetParam().reason), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Init() <<<<< (installation job left staged, lblError.Visible=true)"),
            std::string::npos)
      << r.log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaysStaged,
    ::testing::Values(Case{"NoRoom", BigProject, "InstallProject Not enough space on f:\\oem\\"},
                      Case{"ReadOnlyTarget", ReadOnlyHmi,
                           "InstallProject Cannot write to f:\\oem\\hmi\\"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A target file that refuses its replacement fails the run after files were
// already deleted and replaced: they all come back, the job ends (it is not
// repeated), and the errors are on the screen before any restart.
TEST(FailedInstallation, PutsBackWhatItDeletedOrReplaced) {
  PanelWorld panel("failed");
  fs::path locked = panel.Drive("f") / "oem/regie.ini";
  ASSERT_EQ(::setxattr(locked.c_str(), "user.zelname.attrib", "1", 1, 0), 0) << std::strerror(errno);
  std::map<std::string, std::string> before = panel.Tree("f");
  panelsim::Result r = panel.Boot();
  EXPECT_EQ(Changed(before, panel.Tree("f")), "");
  EXPECT_FALSE(fs::exists(panel.Drive("f") / "zelname.keep"));
  EXPECT_FALSE(r.jobFilePresent);
  EXPECT_NE(r.log.find("InstallProject: errors occured, the replaced files are put back"),
            std::string::npos)
      << r.log;
  size_t shown = r.log.find("Init() <<<<< (lblError.Visible=true)");
  size_t restart = r.log.find("Init() <<<<< (Reboot)");
  ASSERT_NE(shown, std::string::npos) << r.log;
  ASSERT_NE(restart, std::string::npos) << r.log;
  EXPECT_LT(shown, restart);
  // Nothing is built on a failed installation: the sample's add-on set-ups
  // do not run (one of them would restart Windows), and the job ends in one
  // run with its errors in the last write of the job file.
  EXPECT_EQ(ReadHost(panel.Drive("d") / "addon-setups.log"), "");
  EXPECT_EQ(r.restarts, 1);
  EXPECT_NE(r.log.find("no computer name, registry entries or add-on set-ups follow"),
            std::string::npos)
      << r.log;
  EXPECT_NE(r.log.find("InstallErrors=11 noted in the job file"), std::string::npos) << r.log;
}

}  // namespace
}  // namespace zel::test

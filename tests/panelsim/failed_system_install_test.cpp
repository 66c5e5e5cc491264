// The faults of a failed installation, for runtime install types: a full
// disk, a read-only target, a staging folder that vanishes, a read-only job
// file and a backup that fails. Each ends in the clean state (nothing
// changed, the job left staged or gone with its folder) or in an honest,
// recoverable failure (the errors shown, the panel's files put back). The
// closing line gives the points tried and how each ended. Same panel as
// the kill-and-reboot test.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tests/panelsim/own_file_system.h"
#include "tests/panelsim/panel_world.h"
#include "tests/support/msde_setup.h"

namespace zel::test {
namespace {

// The files and folders of a drive, by relative path ("<path>/" for a
// folder).
std::map<std::string, std::string> DriveState(const PanelWorld& panel, const std::string& drive) {
  std::map<std::string, std::string> out;
  for (const auto& [path, content] : panel.Tree(drive)) out[path] = WithoutOwnTasks(path, content);
  for (const std::string& folder : panel.Folders(drive)) out[folder + "/"] = "<folder>";
  if (drive == "c") out.erase("temp/zelname.log");
  return out;
}

// What changed from before to after; records that a failed run keeps of
// the panel as it found it (the backups and the tool-data marker) and new
// files of the run do not count when `recordsOnly`.
std::string Changes(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after, bool recordsOnly) {
  auto record = [](const std::string& path) {
    return (path.size() > 4 && path.compare(path.size() - 4, 4, ".alt") == 0) ||
           path == "oem/hmi/tolvra/install.ini";
  };
  std::string d;
  for (const auto& [path, content] : before) {
    auto it = after.find(path);
    if (it == after.end())
      d += "  gone " + path + "\n";
    else if (it->second != content && !(recordsOnly && record(path)))
      d += "  changed " + path + ":\n" + it->second + "  instead of:\n" + content + "\n";
  }
  if (!recordsOnly)
    for (const auto& entry : after)
      if (!before.count(entry.first)) d += "  new " + entry.first + "\n";
  return d;
}

enum class End {
  Refused,     // nothing changed; the job stays staged, the reason shown
  Vanished,    // the job went with its folder; no file changed
  PutBack,     // errors shown; the panel's files put back; the job ends
};

struct Case {
  const char* name;
  // Prepares the panel; returns "" or why the case cannot run here.
  std::string (*prepare)(PanelWorld&, std::unique_ptr<OwnFileSystem>&, panelsim::Options&);
  End end;
  const char* reason;  // in the log
};

std::string FullDisk(PanelWorld& panel, std::unique_ptr<OwnFileSystem>& fsys, panelsim::Options&) {
  fsys = std::make_unique<OwnFileSystem>(panel.Drive("f"), "2m");
  if (!fsys->Mounted()) return "cannot mount a small tmpfs here (" + fsys->Why() + ")";
  WriteHost(panel.Drive("f") / "filler.bin", std::string(1700 << 10, 'x'));
  return "";
}

std::string ReadOnlyTarget(PanelWorld& panel, std::unique_ptr<OwnFileSystem>& fsys,
                           panelsim::Options&) {
  fsys = std::make_unique<OwnFileSystem>(panel.Drive("f") / "oem/hmi", "1m");
  if (!fsys->Mounted()) return "cannot mount a tmpfs here (" + fsys->Why() + ")";
  return fsys->MakeReadOnly() ? "" : "cannot make a tmpfs read-only here";
}

// The job file marked read-only as Windows marks it; a database set-up is
// due, which would restart the panel at every boot if its runs went
// uncounted.
std::string ReadOnlyJobFile(PanelWorld& panel, std::unique_ptr<OwnFileSystem>&,
                            panelsim::Options& o) {
  panel.StageDatabaseSetUp();
  fs::path staged = panel.Drive("d") / "VELMORA";
  fs::copy(o.stage, staged, fs::copy_options::recursive);
  o.stage.clear();
  fs::path job = staged / "hmi_inst.ini";
  if (::setxattr(job.c_str(), "user.zelname.attrib", "1", 1, 0) != 0)
    return std::string("no extended attributes here (") + std::strerror(errno) + ")";
  return "";
}

// The database set-up takes the staging folder with it (a set-up that
// cleans up after itself): the job is gone when the panel comes back.
std::string VanishedStaging(PanelWorld& panel, std::unique_ptr<OwnFileSystem>&,
                            panelsim::Options&) {
  panel.StageDatabaseSetUp();
  fs::path setup = fs::path(panel.Options().stage) / "MSDE" / "setup.exe";
  std::string script = kMsdeSetupScript;
  script.replace(script.rfind("exit 0\n"), 7, "rm -rf \"$d/VELMORA\"\nexit 0\n");
  WriteHost(setup, script);
  return "";
}

// A read-only backup (kept from an earlier run) and an operator's line in
// the file it backs up.
std::string FailedBackup(PanelWorld& panel, std::unique_ptr<OwnFileSystem>&, panelsim::Options&) {
  fs::path alt = panel.Drive("f") / "oem/zel.alt";
  WriteHost(alt, "[GLOBAL]\r\nold=1\r\n");
  std::string zel = ReadHost(panel.Drive("f") / "oem/zel.ini");
  WriteHost(panel.Drive("f") / "oem/zel.ini", zel + "[Operator]\r\nline=mine\r\n");
  if (::setxattr(alt.c_str(), "user.zelname.attrib", "1", 1, 0) != 0)
    return std::string("no extended attributes here (") + std::strerror(errno) + ")";
  return "";
}

const Case kCases[] = {
    {"FullDisk", FullDisk, End::Refused, "InstallSystem Not enough space on f:\\oem\\"},
    {"ReadOnlyTarget", ReadOnlyTarget, End::Refused, "InstallSystem Cannot write to f:\\oem\\hmi\\"},
    {"ReadOnlyJobFile", ReadOnlyJobFile, End::Refused,
     "CheckStagedDelivery The passed check cannot be noted in d:\\VELMORA\\hmi_inst.ini"},
    {"VanishedStaging", VanishedStaging, End::Vanished, "(no install job found)"},
    {"FailedBackup", FailedBackup, End::PutBack, "(f:\\oem\\zel.alt) Line=821"},
};
const char* const kTypes[] = {"SYSTEM_Q6", "SYSTEM_NC"};

int g_tried = 0, g_clean = 0, g_honest = 0;

class SystemFault : public ::testing::TestWithParam<std::tuple<Case, const char*>> {};

TEST_P(SystemFault, EndsCleanOrInAnHonestFailure) {
  const Case& c = std::get<0>(GetParam());
  PanelWorld panel("fault");
  panel.StageRuntime(std::get<1>(GetParam()));
  panelsim::Options o = panel.Options();
  std::unique_ptr<OwnFileSystem> fsys;
  std::string skip = c.prepare(panel, fsys, o);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ++g_tried;
  std::map<std::string, std::string> before[3];
  const char* const drives[] = {"f", "e", "c"};
  for (int i = 0; i < 3; ++i) before[i] = DriveState(panel, drives[i]);
  panelsim::Result r = panel.Boot(o);
  EXPECT_FALSE(r.boundReached);
  EXPECT_NE(r.log.find(c.reason), std::string::npos) << r.log;
  EXPECT_EQ(Count(ReadHost(panel.Drive("d") / "runtime-setups.log"), "tolvrato"), 0);
  switch (c.end) {
    case End::Refused:
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Changes(before[i], DriveState(panel, drives[i]), false), "") << drives[i];
      EXPECT_TRUE(r.jobFilePresent);
      EXPECT_EQ(r.onlyAddOnJobs, "0");
      EXPECT_EQ(r.restarts, 0);
      EXPECT_EQ(r.boots.size(), 1u);
      EXPECT_EQ(ReadHost(panel.Drive("d") / "msde-setups.log"), "");
      EXPECT_NE(r.log.find("Init() <<<<< (installation job left staged, lblError.Visible=true)"),
                std::string::npos)
          << r.log;
      break;
    case End::Vanished:
      // No file of the panel changed; the target folders made before the
      // set-up stay (empty).
      EXPECT_EQ(Changes(before[0], DriveState(panel, "f"), true), "");
      EXPECT_FALSE(r.jobFilePresent);
      EXPECT_EQ(r.restarts, 1);
      break;
    case End::PutBack:
      EXPECT_EQ(Changes(before[0], DriveState(panel, "f"), true), "");
      EXPECT_FALSE(fs::exists(panel.Drive("f") / "zelname.keep"));
      EXPECT_FALSE(r.jobFilePresent);
      EXPECT_NE(r.log.find("InstallSystem: errors occured, the replaced files are put back"),
                std::string::npos);
      EXPECT_NE(r.log.find("lblError.Visible=true"), std::string::npos);
      break;
  }
  if (!HasFailure()) ++(c.end == End::PutBack ? g_honest : g_clean);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SystemFault, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kTypes)),
    [](const ::testing::TestParamInfo<std::tuple<Case, const char*>>& info) {
      std::string type = std::get<1>(info.param);
      type.erase(std::remove(type.begin(), type.end(), '_'), type.end());
      return std::string(std::get<0>(info.param).name) + "_" + type;
    });

// The figures of the table, after the cases that ran in this program.
class Figures : public ::testing::Environment {
 public:
  void TearDown() override {
    if (g_tried == 0) return;
    std::printf("[ faults   ] %d points tried: %d ended clean, %d in an honest recoverable failure\n",
                g_tried, g_clean, g_honest);
  }
};
::testing::Environment* const g_figures = ::testing::AddGlobalTestEnvironment(new Figures);

}  // namespace
}  // namespace zel::test

// Killing ZelName at any moment of an installation and booting again must
// end in the same panel as an uninterrupted installation: the same files
// and folders below f:\, e:\ and c:\ with the same contents, the same
// registry and component registrations, the started commands in the same
// order (see CommandsResume), no error shown by the runs after the kill,
// one record of the job in the installation history (never lost, never
// doubled, ended as installed),
// and a job that is done (the staging folder gone, or, when the kill fell
// between writing DONE and removing it, left behind with no job in it).
// The runs are killed right after the n-th change of a file or the
// registry (the test hook ZELNAME_KILL_AFTER_OPS), for points spread over
// every boot of the clean run. The project and every runtime install type
// are swept, a runtime that keeps the panel's configuration files
// (KeepOEMFiles=1) and a runtime on Windows NT 4.0 as well.
//
// What a repeated run does again is allowed to differ: the install times
// of the registry records, and the runtime's plant-data set-up, which a run
// repeated before the main installation has ended starts once more. The
// tool-data set-up, the database set-up and the add-on set-ups run exactly
// as often as in the clean run.
//
// The sweep is bounded: for the project every change of the later boots and
// every fifth of the long first boot, for each runtime type every 25th
// change of its boots (every 60th for the KeepOEMFiles and NT 4.0 runs);
// always every change of the job file and of the installation history, and
// the last change of each boot.
// ZEL_KILL_SWEEP=full takes every change of every boot.
//
// DATABASE is a SYSTEM_Q6 delivery with the database set-up, on a panel with
// an old runtime whose alarm history must be exported first (from the
// world's stand-in database): every change of the set-up's boot and of the
// export file is a kill point too, and no alarm may be lost wherever the
// kill falls: each one is in the export file or still in the database.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>

#include "tests/panelsim/panel_world.h"

namespace zel::test {
namespace {

struct PanelState {
  std::map<std::string, std::string> f, e, c;
  std::string registry;
  std::vector<std::string> registrations;
  std::vector<std::string> commands;
};

// What a tree has that the other lacks or holds otherwise; "" when equal.
std::string Differences(const std::map<std::string, std::string>& got,
                        const std::map<std::string, std::string>& want) {
  std::string d;
  for (const auto& [path, content] : got) {
    auto it = want.find(path);
    if (it == want.end())
      d += "  extra " + path + "\n";
    else if (it->second != content)
      d += "  different " + path + ":\n" + content + "\n  instead of:\n" + it->second + "\n";
  }
  for (const auto& entry : want)
    if (!got.count(entry.first)) d += "  missing " + entry.first + "\n";
  return d;
}

// The registry with the install times of the records taken out: each run
// writes its own.
std::string WithoutInstallTimes(const std::string& text) {
  std::string out;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("\"LastInstallTime\"=", 0) == 0 || line.rfind("\"LastInstallDate\"=", 0) == 0)
      out += line.substr(0, line.find('=')) + "=<time>\n";
    else
      out += line + "\n";
  }
  return out;
}

// The command lines that were started ("style=<n> <line>"), in order,
// without times and process ids. The add-on set-ups are left out: one that
// restarts Windows may end ZelName before its start is recorded (their
// runs are counted in d:\addon-setups.log instead).
std::vector<std::string> StartedCommands(const std::string& log) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(log)) {
    size_t style = line.find(" style=");
    size_t arrow = line.rfind(" -> ");
    if (style == std::string::npos || arrow == std::string::npos || arrow < style) continue;
    std::string command = line.substr(style + 1, arrow - style - 1);
    if (command.find("VELMORA\\Install\\") == std::string::npos) out.push_back(command);
  }
  return out;
}

// Set-ups that must run exactly as often as in the clean run.
bool OnceOnly(const std::string& command) {
  return command.find("tolvrato.bat") != std::string::npos ||
         command.find("MSDE\\Setup.exe") != std::string::npos;
}

// Whether `part` is `whole` with some of its commands left out.
bool Subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole,
                 size_t from = 0) {
  size_t i = from;
  for (const std::string& c : part) {
    while (i < whole.size() && whole[i] != c) ++i;
    if (i == whole.size()) return false;
    ++i;
  }
  return true;
}

// The commands of a killed run: up to the kill those of the clean run; the
// runs after it start the clean run's commands in its order, leaving out
// only what was done before the kill, and start all that the clean run
// started after that point; the set-ups run as often as in the clean run.
// "" when that holds.
std::string CommandsResume(const std::vector<std::string>& got,
                           const std::vector<std::string>& clean) {
  size_t j = 0;
  while (j < got.size() && j < clean.size() && got[j] == clean[j]) ++j;
  std::string why;
  const std::vector<std::string> after(got.begin() + j, got.end());
  const std::vector<std::string> rest(clean.begin() + j, clean.end());
  if (!Subsequence(after, clean)) why += "  started out of the clean run's order\n";
  if (!Subsequence(rest, after)) why += "  not every command of the clean run was started\n";
  std::map<std::string, int> counts;
  for (const std::string& c : got)
    if (OnceOnly(c)) ++counts[c];
  for (const std::string& c : clean)
    if (OnceOnly(c)) --counts[c];
  for (const auto& [c, n] : counts)
    if (n != 0) why += "  " + c + " ran " + std::to_string(n) + " time(s) more than once\n";
  if (why.empty()) return "";
  std::string text = why + "  started:\n";
  for (const std::string& c : got) text += "    " + c + "\n";
  text += "  instead of:\n";
  for (const std::string& c : clean) text += "    " + c + "\n";
  return text;
}

// The stand-ins' and set-ups' traces are no panel state of their own.
std::map<std::string, std::string> PanelFiles(const PanelWorld& panel, const char* drive) {
  std::map<std::string, std::string> tree = panel.Tree(drive);
  if (std::string(drive) == "c") tree.erase("temp/zelname.log");
  if (std::string(drive) == "f") {
    tree["oem/panmain.exe"] = panel.Panmain();
    // The history without its times: one record of the job, as the
    // uninterrupted run left it.
    std::string history;
    for (const std::string& record : panel.History()) history += record + "\n";
    tree["zelname.history.txt"] = history;
  }
  return tree;
}

// Files with their contents and folders (as "<path>/").
std::map<std::string, std::string> PanelTree(const PanelWorld& panel, const char* drive) {
  std::map<std::string, std::string> tree = PanelFiles(panel, drive);
  for (const std::string& folder : panel.Folders(drive)) tree[folder + "/"] = "<folder>";
  return tree;
}

PanelState StateOf(const PanelWorld& panel) {
  return {PanelTree(panel, "f"), PanelTree(panel, "e"),
          PanelTree(panel, "c"), WithoutInstallTimes(panel.Registry()),
          panel.Registrations(), StartedCommands(panel.WorldLog("commands.log"))};
}

// "" for the sample project, else the runtime install type staged;
// SYSTEM_Q6_KEEP is SYSTEM_Q6 with KeepOEMFiles=1, SYSTEM_NC_NT4 is
// SYSTEM_NC on a Windows NT 4.0 panel.
const char* const kJobs[] = {"",          "SYSTEM_Q6",   "SYSTEM_NC",    "UPDATE",
                             "SYSTEM_VX", "SYSTEM_SLOT", "SYSTEM_Q6_QZ", "SYSTEM_NC_QZ",
                             "DATABASE",  "SYSTEM_Q6_KEEP", "SYSTEM_NC_NT4"};

bool Variant(const std::string& job) { return job == "SYSTEM_Q6_KEEP" || job == "SYSTEM_NC_NT4"; }

// Alarms of the old runtime in the DATABASE job: the export file takes a
// few writes.
const int kAlarms = 1500;

void Prepare(PanelWorld& panel, const std::string& job) {
  if (job == "DATABASE") {
    panel.StageRuntime("SYSTEM_Q6");
    panel.StageDatabaseSetUp();
    panel.OldRuntimeWithAlarms(kAlarms);
  } else if (job == "SYSTEM_Q6_KEEP") {
    panel.StageRuntime("SYSTEM_Q6");
    panel.SetStagedJobKey("KeepOEMFiles", "1");
  } else if (job == "SYSTEM_NC_NT4") {
    panel.StageRuntime("SYSTEM_NC");
    panel.MakeNt4();
  } else if (!job.empty()) {
    panel.StageRuntime(job);
  }
}

// The alarm rows of a database file, without its header.
std::set<std::string> AlarmRows(const std::string& table) {
  std::vector<std::string> lines = Lines(table);
  return std::set<std::string>(lines.begin() + (lines.empty() ? 0 : 1), lines.end());
}

// The alarm numbers of an export file, each once.
std::set<std::string> ExportedAlarms(const std::string& adb) {
  std::set<std::string> out;
  for (const std::string& line : Lines(adb)) out.insert(line.substr(1, line.find('|') - 1));
  return out;
}

std::string JobName(const std::string& job) {
  std::string n = job.empty() ? "PROJECT" : job;
  n.erase(std::remove(n.begin(), n.end(), '_'), n.end());
  return n;
}

// The clean run of a job, once per test program and fixture: its end state,
// the changes each of its boots made, and the world as it was at the start
// of each boot (the last session ended, the boot not yet in effect). A kill
// point starts from a copy of the world at the start of its boot: the boots
// before it are the clean run's, so they are not run again.
struct CleanRun {
  PanelState state;
  std::string addonRuns, runtimeRuns;
  std::vector<std::vector<std::string>> changes;  // per boot, "<n> <op> <path>"
  std::vector<fs::path> starts;                   // per boot, a copy of the world
};

// The copies of the worlds at the start of the clean runs' boots, removed
// when the test program ends (a failed point keeps its own world).
struct StartCopies {
  std::vector<fs::path> folders;
  ~StartCopies() {
    std::error_code ec;
    for (const fs::path& f : folders) fs::remove_all(f, ec);
  }
};
StartCopies g_startCopies;

// A fixture changes the example panel before it boots.
using Fixture = void (*)(PanelWorld&);

void AsItIs(PanelWorld&) {}

// Old softkey texts of a language that the project does not send: the .ino
// is the panel's own, and nothing stages it again after a kill.
void PanelOwnsAnIno(PanelWorld& panel) {
  WriteHost(panel.Drive("f") / "oem/language/re_uk.ino", "[HSoftkeyTexts]\r\nHSK6=Panel six\r\n");
}

CleanRun MakeCleanRun(const std::string& job, Fixture fixture) {
  CleanRun c;
  PanelWorld panel("clean-" + JobName(job));
  Prepare(panel, job);
  fixture(panel);
  panelsim::Options o = panel.Options();
  o.opsLog = true;
  const std::string starts = PanelWorld::NewFolder("start-" + JobName(job));
  if (!starts.empty()) g_startCopies.folders.push_back(starts);
  o.beforeBoot = [&](int boot) {
    fs::path copy = fs::path(starts) / ("boot" + std::to_string(boot));
    fs::create_directories(copy);
    EXPECT_TRUE(PanelWorld::CopyWorld(panel.Folder(), copy)) << copy;
    c.starts.push_back(copy);
  };
  panelsim::Result r = panel.Boot(o);
  EXPECT_EQ(r.boots.size(), job.empty() || job == "DATABASE" ? 3u : 2u);
  EXPECT_EQ(c.starts.size(), r.boots.size());
  EXPECT_FALSE(r.stagingPresent);
  EXPECT_EQ(Count(r.log, "Errors occured"), 0);
  // The boots before a kill are these: they show no error either.
  EXPECT_EQ(Count(r.log, "lblError.Visible=true"), 0);
  c.state = StateOf(panel);
  // One record of the job, ended as installed, without an error.
  std::vector<std::string> history = panel.History();
  EXPECT_EQ(history.size(), 1u);
  for (const std::string& record : history) {
    EXPECT_NE(record.find("(ended)"), std::string::npos) << record;
    EXPECT_NE(record.find("Result=installed Errors=0"), std::string::npos) << record;
  }
  c.addonRuns = ReadHost(panel.Drive("d") / "addon-setups.log");
  c.runtimeRuns = ReadHost(panel.Drive("d") / "runtime-setups.log");
  EXPECT_EQ(Count(c.addonRuns, job.empty() ? "B set up" : "Driver set up"), 2);
  for (const panelsim::BootRecord& b : r.boots)
    c.changes.push_back(Lines(panel.WorldLog("ops-boot" + std::to_string(b.number) + ".log")));
  return c;
}

const CleanRun& Clean(const std::string& job) {
  static std::map<std::string, CleanRun> runs;
  auto it = runs.find(job);
  if (it == runs.end()) it = runs.emplace(job, MakeCleanRun(job, AsItIs)).first;
  return it->second;
}

struct KillPoint {
  int boot;
  unsigned long after;
};

bool FullSweep() {
  const char* v = std::getenv("ZEL_KILL_SWEEP");
  return v && std::string(v) == "full";
}

// Every change of the job file and the last change of each boot; of the
// rest, every change of the later boots and every few of the first one
// (project), or every few of all boots (runtime types, whose later boot
// rewrites the registry records).
std::vector<KillPoint> Points(const std::string& job, int part, int parts) {
  const CleanRun& c = Clean(job);
  std::vector<KillPoint> all;
  const size_t stride = FullSweep() ? 1 : job.empty() ? 5 : Variant(job) ? 60 : 25;
  for (size_t b = 0; b < c.changes.size(); ++b) {
    const std::vector<std::string>& ops = c.changes[b];
    for (size_t i = 0; i < ops.size(); ++i) {
      bool jobFile = ops[i].find("VELMORA\\hmi_inst.ini") != std::string::npos ||
                     ops[i].find("zelname.history") != std::string::npos;
      bool every = (job.empty() && b > 0) || (job == "DATABASE" && b == 0) ||
                   ops[i].find(".adb") != std::string::npos;
      if (every || i % stride == 0 || i + 1 == ops.size() || jobFile)
        all.push_back({static_cast<int>(b + 1), static_cast<unsigned long>(i + 1)});
    }
  }
  std::vector<KillPoint> mine;
  for (size_t i = 0; i < all.size(); ++i)
    if (static_cast<int>(i % parts) == part) mine.push_back(all[i]);
  return mine;
}

// Each line of the clean run's log at least once, and no other line.
std::string RepeatedRuns(const std::string& got, const std::string& clean) {
  std::set<std::string> want, seen;
  for (const std::string& line : Lines(clean)) want.insert(line);
  for (const std::string& line : Lines(got)) seen.insert(line);
  return want == seen ? "" : "set-up runs:\n" + got + "instead of:\n" + clean;
}

const int kParts = 4;

class KillAndReboot : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

// Kills a run of the prepared panel at each point and boots again: the
// panel starts as the clean run's was at the start of the point's boot.
void KillAndCompare(const CleanRun& clean, const std::string& job,
                    const std::vector<KillPoint>& points) {
  // What a point costs: the files of its world copy, the boots it runs.
  std::map<int, size_t> filesOfStart;
  size_t copied = 0, skipped = 0;
  for (const KillPoint& p : points) {
    if (static_cast<size_t>(p.boot) <= clean.starts.size() && !filesOfStart.count(p.boot)) {
      size_t n = 0;
      for (const auto& e : fs::recursive_directory_iterator(clean.starts[p.boot - 1]))
        n += e.is_regular_file();
      filesOfStart[p.boot] = n;
    }
    copied += filesOfStart[p.boot];
    skipped += static_cast<size_t>(p.boot - 1);
  }
  for (const KillPoint& p : points) {
    std::string where = "killed in boot " + std::to_string(p.boot) + " after change " +
                        std::to_string(p.after) + ": " + clean.changes[p.boot - 1][p.after - 1];
    ASSERT_LE(static_cast<size_t>(p.boot), clean.starts.size()) << where;
    PanelWorld panel("kill-" + JobName(job), clean.starts[p.boot - 1]);
    panelsim::Options o = panel.Options();
    o.stage.clear();  // the copy holds the staging folder as the boot found it
    o.firstBoot = p.boot;
    o.killBoot = p.boot;
    o.killAfter = p.after;
    panelsim::Result r = panel.Boot(o);
    ASSERT_FALSE(r.boots.empty()) << where;
    EXPECT_EQ(r.boots[0].number, p.boot) << where;
    EXPECT_EQ(r.boots[0].signal, 9) << where;
    EXPECT_FALSE(r.boundReached) << where;

    PanelState s = StateOf(panel);
    EXPECT_EQ(Differences(s.f, clean.state.f), "") << "f:\\ " << where;
    EXPECT_EQ(Differences(s.e, clean.state.e), "") << "e:\\ " << where;
    EXPECT_EQ(Differences(s.c, clean.state.c), "") << "c:\\ " << where;
    EXPECT_EQ(s.registry, clean.state.registry) << where;
    EXPECT_EQ(s.registrations, clean.state.registrations) << where;
    EXPECT_EQ(CommandsResume(s.commands, clean.state.commands), "") << where;
    // The runs after the kill show no error: a put-back or a resumed step
    // is no failure.
    EXPECT_EQ(Count(r.log, "lblError.Visible=true"), 0) << where << "\n" << r.log;
    EXPECT_EQ(Count(r.log, "Errors occured"), 0) << where;
    // Never half done: the job is gone, or done with the rest of its folder
    // left (the kill fell into the clean-up).
    if (r.jobFilePresent) {
      EXPECT_EQ(r.typ, "DONE") << where;
    }
    if (!r.stagingPresent) {
      EXPECT_FALSE(r.jobFilePresent) << where;
    }
    // Each add-on set-up ran as often as in the clean run (they note their
    // runs on d:\).
    EXPECT_EQ(ReadHost(panel.Drive("d") / "addon-setups.log"), clean.addonRuns) << where;
    const std::string setups = ReadHost(panel.Drive("d") / "runtime-setups.log");
    EXPECT_EQ(RepeatedRuns(setups, clean.runtimeRuns), "") << where;
    EXPECT_EQ(Count(setups, "tolvrato"), Count(clean.runtimeRuns, "tolvrato")) << where;
    if (job == "DATABASE") {
      // No alarm lost: the export file is whole, and what it lacks (only
      // Typ 8) or holds is gone from the database, or still there.
      EXPECT_EQ(s.f.count("oem/hmi/PANEL1.adb.tmp"), 0u) << where;
      std::set<std::string> left = AlarmRows(panel.Database());
      for (const std::string& row : left)
        EXPECT_TRUE(AlarmRows(PanelWorld::AlarmTable(kAlarms)).count(row)) << where;
      EXPECT_TRUE(left.empty() || left == AlarmRows(PanelWorld::AlarmTable(kAlarms))) << where;
      EXPECT_EQ(ExportedAlarms(s.f["oem/hmi/PANEL1.adb"]).size(), kAlarms - kAlarms / 7) << where;
    }
    if (::testing::Test::HasFailure()) break;  // the world stays for a look
  }
  if (!::testing::Test::HasFailure())
    std::printf("[ points   ] %s: %zu kill points, each ended as the uninterrupted run "
                "(%zu files copied, %zu boots of the clean run not run again)\n",
                JobName(job).c_str(), points.size(), copied, skipped);
}

TEST_P(KillAndReboot, EndsInTheStateOfAnUninterruptedInstallation) {
  const std::string job = std::get<0>(GetParam());
  const CleanRun& clean = Clean(job);
  ASSERT_GT(clean.changes.size(), 1u);
  // The main installation's boot (after the database set-up's restart).
  const size_t main = job == "DATABASE" ? 1 : 0;
  ASSERT_GT(clean.changes[main].size(), 100u) << "the clean run changed too little";
  if (job == "DATABASE") {
    int exportChanges = 0;
    for (const std::vector<std::string>& boot : clean.changes)
      for (const std::string& op : boot) exportChanges += op.find(".adb") != std::string::npos;
    ASSERT_GE(exportChanges, 3) << "the export file is written in a few steps";
  }
  std::vector<KillPoint> points = Points(job, std::get<1>(GetParam()), kParts);
  ASSERT_FALSE(points.empty());
  KillAndCompare(clean, job, points);
}

// Every change of the language files in the main run of the project, the
// carry-over of the old softkey texts among them.
TEST(KillAndRebootWithThePanelsOwnIno, KeepsItsSoftkeyText) {
  const CleanRun clean = MakeCleanRun("", PanelOwnsAnIno);
  ASSERT_FALSE(clean.changes.empty());
  EXPECT_EQ(IniLines(clean.state.f.at("oem/language/re_uk.ini")),
            (std::vector<std::string>{"[HSoftkeyTexts]", "HSK1=Start", "HSK6=Panel six", "[Texts]",
                                      "T1=Hello"}));
  EXPECT_EQ(clean.state.f.count("oem/language/re_uk.ino"), 0u);
  std::vector<KillPoint> points;
  const std::vector<std::string>& ops = clean.changes[0];
  for (size_t i = 0; i < ops.size(); ++i)
    if (ops[i].find(" f:\\oem\\language\\re_") != std::string::npos)
      points.push_back({1, static_cast<unsigned long>(i + 1)});
  ASSERT_GE(points.size(), 4u);
  KillAndCompare(clean, "", points);
}

INSTANTIATE_TEST_SUITE_P(Points, KillAndReboot,
                         ::testing::Combine(::testing::ValuesIn(kJobs),
                                            ::testing::Range(0, kParts)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& info) {
                           return JobName(std::get<0>(info.param)) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace zel::test

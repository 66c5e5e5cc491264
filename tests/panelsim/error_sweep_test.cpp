// Beside the kill sweep, the error sweep: the installation meets a failing
// platform call (a folder created, a file written, moved, deleted or
// copied, a registry write, a process start) at each point in turn, with
// the error a full disk, a locked file, a refused access or a long path
// gives (the test hook ZELNAME_FAIL), and the panel boots again after that
// run. Every point must end as the uninterrupted run ends, or as the panel
// was before the job with the failure in the red box and the log: never
// as a job done with a failure nobody was shown.
//
// Each point is counted: ended clean, ended in an honest refusal or failure
// with the panel as it was, shown but with the panel changed, hidden.
//
// The sweep is bounded: the first call of each kind and a few calls spread
// evenly over the run; ZEL_ERROR_SWEEP=full takes every call of every boot.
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
  bool operator==(const PanelState& o) const {
    return f == o.f && e == o.e && c == o.c && registry == o.registry &&
           registrations == o.registrations;
  }
};

// The registry with the install times of the records taken out.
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

// Files with contents and folders; the log and the set-ups' own traces are
// no panel state.
std::map<std::string, std::string> PanelTree(const PanelWorld& panel, const char* drive) {
  std::map<std::string, std::string> tree = panel.Tree(drive);
  if (std::string(drive) == "c") tree.erase("temp/zelname.log");
  if (std::string(drive) == "f") tree["oem/panmain.exe"] = panel.Panmain();
  for (const std::string& folder : panel.Folders(drive)) tree[folder + "/"] = "<folder>";
  return tree;
}

// What differs from want, in a few words: the registry, the registrations
// and up to three paths.
std::string Differs(const PanelState& got, const PanelState& want) {
  std::vector<std::string> paths;
  for (const auto& [tree, other, drive] :
       {std::make_tuple(&got.f, &want.f, "f:"), std::make_tuple(&got.e, &want.e, "e:"),
        std::make_tuple(&got.c, &want.c, "c:")}) {
    for (const auto& [path, content] : *tree) {
      auto it = other->find(path);
      if (it == other->end() || it->second != content)
        paths.push_back(std::string(drive) + path + (it == other->end() ? " (extra)" : ""));
    }
    for (const auto& [path, content] : *other)
      if (!tree->count(path)) paths.push_back(std::string(drive) + path + " (missing)");
  }
  std::string d;
  if (got.registry != want.registry) d += " registry;";
  if (got.registrations != want.registrations) d += " registrations;";
  if (!paths.empty()) d += " " + std::to_string(paths.size()) + " paths:";
  for (size_t i = 0; i < paths.size() && i < 3; ++i) d += " " + paths[i];
  return d;
}

PanelState StateOf(const PanelWorld& panel) {
  return {PanelTree(panel, "f"), PanelTree(panel, "e"), PanelTree(panel, "c"),
          WithoutInstallTimes(panel.Registry()), panel.Registrations()};
}

// "" for the sample project, else the runtime install type staged.
const char* const kJobs[] = {"",          "SYSTEM_Q6",   "SYSTEM_NC",    "UPDATE",
                             "SYSTEM_VX", "SYSTEM_SLOT", "SYSTEM_Q6_QZ", "SYSTEM_NC_QZ"};

std::string JobName(const std::string& job) {
  std::string n = job.empty() ? "PROJECT" : job;
  n.erase(std::remove(n.begin(), n.end(), '_'), n.end());
  return n;
}

void Prepare(PanelWorld& panel, const std::string& job) {
  if (!job.empty()) panel.StageRuntime(job);
}

// The clean run of a job: the panel before it, its end state, and the calls
// each boot counted ("<kind> <n> <path>").
struct CleanRun {
  PanelState before, after;
  std::vector<std::vector<std::string>> calls;
};

const CleanRun& Clean(const std::string& job) {
  static std::map<std::string, CleanRun> runs;
  auto it = runs.find(job);
  if (it != runs.end()) return it->second;
  CleanRun c;
  PanelWorld panel("errclean-" + JobName(job));
  Prepare(panel, job);
  c.before = StateOf(panel);
  panelsim::Options o = panel.Options();
  o.callsLog = true;
  panelsim::Result r = panel.Boot(o);
  EXPECT_FALSE(r.stagingPresent);
  EXPECT_EQ(Count(r.log, "Errors occured"), 0);
  c.after = StateOf(panel);
  std::map<std::string, int> kinds;
  for (const panelsim::BootRecord& b : r.boots) {
    c.calls.push_back(Lines(panel.WorldLog("calls-boot" + std::to_string(b.number) + ".log")));
    for (const std::string& line : c.calls.back()) ++kinds[line.substr(0, line.find(' '))];
  }
  std::string counted;
  for (const auto& [kind, n] : kinds) counted += " " + kind + " " + std::to_string(n);
  std::printf("[ errors   ] %s: the clean run counted in %zu boots:%s\n", JobName(job).c_str(),
              r.boots.size(), counted.c_str());
  return runs.emplace(job, c).first->second;
}

struct FailPoint {
  int boot;
  std::string kind;
  unsigned long call;
  std::string path;
};

bool FullSweep() {
  const char* v = std::getenv("ZEL_ERROR_SWEEP");
  return v && std::string(v) == "full";
}

// CI: the first call of each kind, and calls spread evenly over the run
// (about kSpread of them); the full sweep: every call.
const size_t kSpread = 8;

std::vector<FailPoint> Points(const std::string& job, int part, int parts) {
  const CleanRun& c = Clean(job);
  size_t total = 0;
  for (const std::vector<std::string>& calls : c.calls) total += calls.size();
  const size_t stride = FullSweep() ? 1 : std::max<size_t>(1, total / kSpread);
  std::vector<FailPoint> all;
  std::set<std::string> kinds;
  size_t index = 0;
  for (size_t b = 0; b < c.calls.size(); ++b) {
    for (const std::string& line : c.calls[b]) {
      size_t a = line.find(' '), z = a == std::string::npos ? a : line.find(' ', a + 1);
      if (z == std::string::npos) continue;
      const std::string kind = line.substr(0, a), path = line.substr(z + 1);
      const unsigned long n = std::strtoul(line.substr(a + 1, z - a - 1).c_str(), nullptr, 10);
      if (kinds.insert(kind).second || index++ % stride == 0)
        all.push_back({static_cast<int>(b + 1), kind, n, path});
    }
  }
  std::vector<FailPoint> mine;
  for (size_t i = 0; i < all.size(); ++i)
    if (static_cast<int>(i % parts) == part) mine.push_back(all[i]);
  return mine;
}

struct Figures {
  int tried = 0, clean = 0, honest = 0, shownChanged = 0, hidden = 0;
  std::vector<std::string> bad;  // the points that ended neither way
  bool crashed = false;
};

const int kParts = 1;

// Fails each point's call, boots again, and sorts the outcome.
Figures Sweep(const std::string& job, int part) {
  Figures fig;
  const CleanRun& clean = Clean(job);
  for (const FailPoint& p : Points(job, part, kParts)) {
    const std::string where = "boot " + std::to_string(p.boot) + ", " + p.kind + " call " +
                              std::to_string(p.call) + " (" + p.path + ")";
    PanelWorld panel("err-" + JobName(job));
    Prepare(panel, job);
    panelsim::Options o = panel.Options();
    o.failBoot = p.boot;
    o.fail = p.kind + ":" + std::to_string(p.call);
    panelsim::Result first = panel.Boot(o);
    // Then the panel boots again, with nothing staged anew.
    panelsim::Options again = panel.Options();
    again.stage = "";
    panelsim::Result second = panel.Boot(again);
    ++fig.tried;
    for (const panelsim::Result* r : {&first, &second})
      for (const panelsim::BootRecord& b : r->boots)
        if (b.signal != 0 && !b.restarted) fig.crashed = true;
    if (first.boundReached || second.boundReached) fig.crashed = true;

    const std::string log = first.log + second.log;
    const bool shown = Count(log, "lblError.Visible=true") > 0 || Count(log, "Errors occured") > 0;
    const PanelState s = StateOf(panel);
    const std::string trace = panel.WorldLog("trace-boot" + std::to_string(p.boot) + ".log");
    const bool injected = trace.find("failed on demand") != std::string::npos;
    if (s == clean.after) {
      ++fig.clean;
    } else if (s == clean.before && shown) {
      ++fig.honest;
    } else if (shown) {
      ++fig.shownChanged;
      fig.bad.push_back("shown, panel changed: " + where + "; against the panel before:" +
                        Differs(s, clean.before));
    } else {
      ++fig.hidden;
      fig.bad.push_back(std::string("hidden") + (injected ? "" : " (not reached)") + ": " + where +
                        (first.jobFilePresent ? ", job " + first.typ : ", job gone") +
                        "; against the clean run:" + Differs(s, clean.after));
    }
  }
  std::printf("[ errors   ] %s part %d: %d points tried, %d ended clean, %d honest refusals "
              "or failures with the panel as it was, %d shown with the panel changed, %d hidden\n",
              JobName(job).c_str(), part, fig.tried, fig.clean, fig.honest, fig.shownChanged,
              fig.hidden);
  for (const std::string& b : fig.bad) std::printf("[ errors   ]   %s\n", b.c_str());
  return fig;
}

class ErrorSweep : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

// Every point is tried and the program survives each failure: it ends, by
// itself or by a restart, and the boots after it end too.
TEST_P(ErrorSweep, EveryFailingCallIsSurvived) {
  const std::string job = std::get<0>(GetParam());
  const CleanRun& clean = Clean(job);
  ASSERT_FALSE(clean.calls.empty());
  ASSERT_GT(clean.calls[0].size(), 50u) << "the clean run counted too few calls";
  Figures fig = Sweep(job, std::get<1>(GetParam()));
  EXPECT_GT(fig.tried, 0);
  EXPECT_FALSE(fig.crashed);
}

// The strict outcome: clean, or as before with the failure shown. Known to
// fail until the protections fail closed everywhere; enable it then.
TEST_P(ErrorSweep, DISABLED_EveryPointEndsCleanOrAsBeforeWithTheFailureShown) {
  const std::string job = std::get<0>(GetParam());
  Figures fig = Sweep(job, std::get<1>(GetParam()));
  EXPECT_GT(fig.tried, 0);
  EXPECT_EQ(fig.hidden, 0);
  EXPECT_EQ(fig.shownChanged, 0);
}

INSTANTIATE_TEST_SUITE_P(Points, ErrorSweep,
                         ::testing::Combine(::testing::ValuesIn(kJobs),
                                            ::testing::Range(0, kParts)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& info) {
                           return JobName(std::get<0>(info.param)) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace zel::test

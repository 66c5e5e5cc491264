// Killing ZelName at any moment of a project installation and booting again
// must end in the same panel as an uninterrupted installation: the same
// files below f:\ and e:\ with the same contents, the same registry and
// component registrations, and a job that is done (the staging folder gone,
// or, when the kill fell between writing DONE and removing it, left behind
// with no job in it). The runs are killed right after the n-th change of a file or
// the registry (the test hook ZELNAME_KILL_AFTER_OPS), for points spread
// over every boot of the clean run.
#include <gtest/gtest.h>

#include "tests/panelsim/panel_world.h"

namespace zel::test {
namespace {

struct PanelState {
  std::map<std::string, std::string> f, e;
  std::string registry;
  std::vector<std::string> registrations;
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

PanelState StateOf(const PanelWorld& panel) {
  return {panel.Tree("f"), panel.Tree("e"), panel.Registry(), panel.Registrations()};
}

// The clean run, once per test program and fixture: its end state and the
// changes each of its boots made.
struct CleanRun {
  PanelState state;
  std::string setUpRuns;
  std::vector<std::vector<std::string>> changes;  // per boot, "<n> <op> <path>"
};

// A fixture changes the example panel before it boots.
using Prepare = void (*)(PanelWorld&);

void AsItIs(PanelWorld&) {}

// Old softkey texts of a language that the project does not send: the .ino
// is the panel's own, and nothing stages it again after a kill.
void PanelOwnsAnIno(PanelWorld& panel) {
  WriteHost(panel.Drive("f") / "oem/language/re_uk.ino", "[HSoftkeyTexts]\r\nHSK6=Panel six\r\n");
}

CleanRun MakeCleanRun(Prepare prepare) {
  CleanRun c;
  PanelWorld panel("clean");
  prepare(panel);
  panelsim::Options o = panel.Options();
  o.opsLog = true;
  panelsim::Result r = panel.Boot(o);
  EXPECT_EQ(r.boots.size(), 3u);
  EXPECT_FALSE(r.stagingPresent);
  c.state = StateOf(panel);
  c.setUpRuns = ReadHost(panel.Drive("d") / "addon-setups.log");
  EXPECT_EQ(Count(c.setUpRuns, "B set up"), 2);
  for (const panelsim::BootRecord& b : r.boots)
    c.changes.push_back(Lines(panel.WorldLog("ops-boot" + std::to_string(b.number) + ".log")));
  return c;
}

const CleanRun& Clean() {
  static const CleanRun clean = MakeCleanRun(AsItIs);
  return clean;
}

struct KillPoint {
  int boot;
  unsigned long after;
};

// The installation's main run is long: every few changes of it, and every
// change of the job file; the later boots are short: every change.
std::vector<KillPoint> Points(int part, int parts) {
  const CleanRun& c = Clean();
  std::vector<KillPoint> all;
  for (size_t b = 0; b < c.changes.size(); ++b) {
    const std::vector<std::string>& ops = c.changes[b];
    for (size_t i = 0; i < ops.size(); ++i) {
      bool jobFile = ops[i].find("VELMORA\\hmi_inst.ini") != std::string::npos;
      if (b > 0 || i % 5 == 0 || i + 1 == ops.size() || jobFile)
        all.push_back({static_cast<int>(b + 1), static_cast<unsigned long>(i + 1)});
    }
  }
  std::vector<KillPoint> mine;
  for (size_t i = 0; i < all.size(); ++i)
    if (static_cast<int>(i % parts) == part) mine.push_back(all[i]);
  return mine;
}

const int kParts = 4;

class KillAndReboot : public ::testing::TestWithParam<int> {};

// Kills a run of the prepared panel at each point and boots again.
void KillAndCompare(const CleanRun& clean, Prepare prepare, const std::vector<KillPoint>& points) {
  for (const KillPoint& p : points) {
    std::string where = "killed in boot " + std::to_string(p.boot) + " after change " +
                        std::to_string(p.after) + ": " +
                        clean.changes[p.boot - 1][p.after - 1];
    PanelWorld panel("kill");
    prepare(panel);
    panelsim::Options o = panel.Options();
    o.killBoot = p.boot;
    o.killAfter = p.after;
    panelsim::Result r = panel.Boot(o);
    ASSERT_FALSE(r.boots.empty()) << where;
    EXPECT_EQ(r.boots[p.boot - 1].signal, 9) << where;
    EXPECT_FALSE(r.boundReached) << where;

    PanelState s = StateOf(panel);
    EXPECT_EQ(Differences(s.f, clean.state.f), "") << "f:\\ " << where;
    EXPECT_EQ(Differences(s.e, clean.state.e), "") << "e:\\ " << where;
    EXPECT_EQ(s.registry, clean.state.registry) << where;
    EXPECT_EQ(s.registrations, clean.state.registrations) << where;
    // Never half done: the job is gone, or done with the rest of its folder
    // left (the kill fell into the clean-up).
    if (r.jobFilePresent) EXPECT_EQ(r.typ, "DONE") << where;
    if (!r.stagingPresent) EXPECT_FALSE(r.jobFilePresent) << where;
    // Each add-on set-up ran as often as in the clean run (they note their
    // runs on d:\).
    EXPECT_EQ(ReadHost(panel.Drive("d") / "addon-setups.log"), clean.setUpRuns) << where;
    if (::testing::Test::HasFailure()) break;  // the world stays for a look
  }
}

TEST_P(KillAndReboot, EndsInTheStateOfAnUninterruptedInstallation) {
  const CleanRun& clean = Clean();
  ASSERT_GT(clean.changes.size(), 1u);
  ASSERT_GT(clean.changes[0].size(), 100u) << "the clean run changed too little";
  std::vector<KillPoint> points = Points(GetParam(), kParts);
  ASSERT_FALSE(points.empty());
  KillAndCompare(clean, AsItIs, points);
}

// Every change of the language files in the main run, the carry-over of the
// old softkey texts among them.
TEST(KillAndRebootWithThePanelsOwnIno, KeepsItsSoftkeyText) {
  const CleanRun clean = MakeCleanRun(PanelOwnsAnIno);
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
  KillAndCompare(clean, PanelOwnsAnIno, points);
}

INSTANTIATE_TEST_SUITE_P(Points, KillAndReboot, ::testing::Range(0, kParts));

}  // namespace
}  // namespace zel::test

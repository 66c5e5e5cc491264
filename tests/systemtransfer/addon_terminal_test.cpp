// The add-on choice in the Linux view: scripted answers mark rows and click
// a button; on a terminal the arrow keys move, space marks, and a button's
// first letter clicks it.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <memory>

#include "copyjobs/copy_jobs.h"
#include "platform/clock.h"
#include "platform/posix/terminal_view.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "systemtransfer/addon.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

using ui::posix::TerminalIo;
using ui::posix::TerminalView;

// Delivery root with one folder per package under Install, and staging root whose
// install\install.ini receives the choice.
const char kRt[] = "d:\\RT\\";
const char kStaging[] = "e:\\VELMORA\\";

// Each test stages three packages, each with an ini naming it, and the staging install folder that
// takes the answer.
class AddonTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    State().Interactive = true;
    State().LogFile = "e:\\temp\\zelname.log";
    clock::UseVirtualTime(true);
    for (const char* p : {"Viewer", "Driver", "Reports"})
      machine.WriteFile(kRt + std::string("Install\\") + p + "\\" + p + ".ini",
                        std::string("[Global]\r\nName=") + p + "\r\n");
    machine.WriteFile(std::string(kStaging) + "install\\.keep", "");
  }
  // The answers are unset so they cannot reach the next test, and the view is detached before the
  // fixture destroys it.
  void TearDown() override {
    ::unsetenv("ZELNAME_ANSWERS");
    ui::SetView(nullptr);
    clock::UseVirtualTime(false);
    ResetState();
  }
  // A view over in-memory I/O: output gathers in out, line reads fail, keys come from keys and
  // then kKeyEnd for good, and the clock stays at 0.
  void Use(bool terminal) {
    TerminalIo io;
    io.terminal = terminal;
    io.write = [this](const std::string& s) { out += s; };
    io.readLine = [](std::string&) { return false; };
    io.readKey = [this] {
      if (keys.empty()) return int(ui::posix::kKeyEnd);
      int k = keys.front();
      keys.pop_front();
      return k;
    };
    io.nowMs = [] { return uint64_t(0); };
    io.columns = [] { return 100; };
    view = std::make_unique<TerminalView>(io);
    ui::SetView(view.get());
  }
  std::string Choice(const std::string& key) {
    return ReadIni("Package", key, "<none>", std::string(kStaging) + "install\\install.ini");
  }

  test::TestMachine machine;
  std::unique_ptr<TerminalView> view;
  std::deque<int> keys;
  std::string out;
};

// Answers are split at |: Reports and Viewer are marked, the unknown row Nothing is reported and
// skipped, and cmdOK confirms, so Driver alone is written as 0.
TEST_F(AddonTerminalTest, ScriptedAnswersMarkRowsThenClickTheButton) {
  Use(false);
  ::setenv("ZELNAME_ANSWERS",
           "addon packages=Grid1:Reports|addon packages=Grid1:Viewer|addon packages=Grid1:Nothing|"
           "addon packages=cmdOK",
           1);
  Addon form;
  form.ShowTab(kRt, kStaging);
  EXPECT_EQ(Choice("Driver"), "0");
  EXPECT_EQ(Choice("Reports"), "1");
  EXPECT_EQ(Choice("Viewer"), "1");
  EXPECT_NE(out.find("Grid1 row \"Nothing\": no such row (scripted)"), std::string::npos) << out;
  EXPECT_NE(out.find("-> cmdOK (scripted)"), std::string::npos);
}

TEST_F(AddonTerminalTest, ScriptedCancelEndsTheProgram) {
  Use(false);
  ::setenv("ZELNAME_ANSWERS", "addon packages=Cancel", 1);
  Addon form;
  EXPECT_THROW(form.ShowTab(kRt, kStaging), ProgramEnd);
  EXPECT_EQ(Choice("Driver"), "<none>");
}

// Trace: the third down stays on Viewer, the last row; d clears both marks, up goes to Reports,
// and space marks it.
TEST_F(AddonTerminalTest, ArrowsSpaceAndLettersOnATerminal) {
  Use(true);
  // Rows in folder order: Driver, Reports, Viewer. Mark Driver and Viewer,
  // deselect all, mark Reports, OK.
  keys = {' ', ui::posix::kKeyDown, ui::posix::kKeyDown, ui::posix::kKeyDown, ' ', 'd',
          ui::posix::kKeyUp, ' ', 'o'};
  Addon form;
  form.ShowTab(kRt, kStaging);
  // Every key was read, so nothing ended the form before the final o.
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(Choice("Driver"), "0");
  EXPECT_EQ(Choice("Reports"), "1");
  EXPECT_EQ(Choice("Viewer"), "0");
  // The first screen shows the cursor on Driver with its mark; each button is listed under its key
  // letter.
  EXPECT_NE(out.find("> X | Driver"), std::string::npos) << out;
  EXPECT_NE(out.find("o OK"), std::string::npos);
  EXPECT_NE(out.find("d deselect all"), std::string::npos);
  EXPECT_NE(out.find("c Cancel"), std::string::npos);
}

// The cancel key works with a mark set and leaves install.ini unwritten.
TEST_F(AddonTerminalTest, CancelKeyOnATerminal) {
  Use(true);
  keys = {' ', 'c'};
  Addon form;
  EXPECT_THROW(form.ShowTab(kRt, kStaging), ProgramEnd);
  EXPECT_EQ(Choice("Driver"), "<none>");
}

}  // namespace
}  // namespace zel
#endif

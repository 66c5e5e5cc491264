// The installer window on a clean test machine, as the panel tests start
// it: the program state reset, no copy jobs, the log in e:\temp and the
// machine's Windows folder, virtual time, the test's view (none: the
// platform's own) and a fresh ErmZelDir. The panel tests' fixtures derive
// from it and add what their cases stage.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "panel/ermzeldir.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "startup/globals.h"
#include "tests/support/test_machine.h"

namespace zel::test {

const char kPanelLog[] = "e:\\temp\\zelname.log";

class PanelTest : public ::testing::Test {
 protected:
  // view: set for the test's run; it must outlive TearDown.
  explicit PanelTest(ui::View* view = nullptr) : view_(view) {}

  void SetUp() override {
    ResetState();
    Jobs() = CopyJobState();
    State().LogFile = kPanelLog;
    State().WindowsDir = "e:\\winnt";
    clock::UseVirtualTime(true);
    if (view_) ui::SetView(view_);
    window = std::make_unique<ErmZelDir>();
  }
  void TearDown() override {
    window.reset();
    if (view_) ui::SetView(nullptr);
    clock::UseVirtualTime(false);
    ResetState();
  }

  std::string Log() { return machine.ReadFile(kPanelLog); }
  bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }
  std::string Errors() { return window->Get("lblError", "Text"); }
  bool ErrorShown() { return window->GetBool("lblError", "Visible"); }

  // The least runtime delivery of a type that the run's check lets
  // through: the files of the type's table and a brevant tree, each holding
  // its name.
  void StageLeastRuntime(const std::string& typ = "SYSTEM_Q6") {
    std::vector<std::string> names = {"panmain.exe", "hmi.ini"};
    if (typ != "UPDATE")
      for (const char* name : {"zel.plc", "baudrate.reg", "netnames.ini", "netnames.org"})
        names.push_back(name);
    if (typ.rfind("SYSTEM_Q6", 0) == 0 || typ == "SYSTEM_SLOT")
      for (const char* name : {"zeltoplc.nsk", "keys.ini", "regie.plc"}) names.push_back(name);
    for (const std::string& name : names) machine.WriteFile("d:\\VELMORA\\oem\\" + name, name);
    machine.WriteFile("d:\\VELMORA\\brevant\\brevant.hlp", "help");
  }

  TestMachine machine;
  std::unique_ptr<ErmZelDir> window;

 private:
  ui::View* view_;
};

}  // namespace zel::test

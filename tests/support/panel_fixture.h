// The installer window on a clean test machine, as the panel tests start
// it: the program state reset, no copy jobs, the log in e:\temp and the
// machine's Windows folder, virtual time, the test's view (none: the
// platform's own) and a fresh ErmZelDir. The panel tests' fixtures derive
// from it and add what their cases stage.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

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

  TestMachine machine;
  std::unique_ptr<ErmZelDir> window;

 private:
  ui::View* view_;
};

}  // namespace zel::test

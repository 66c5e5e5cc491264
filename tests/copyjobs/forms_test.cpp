/*
 * Tests the form emulation. Controls and properties are found by name without regard to case, and
 * unknown ones are ignored. Timer controls fire while WaitMilliseconds runs on the virtual clock.
 * Load, activate and unload events run in order, and a modal Show returns when the form is hidden.
 * The default answer of a message box follows its button flags. The fixture turns virtual time on
 * for each test and off afterwards, so other tests keep the real clock.
 */
#include "platform/forms.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "startup/waiting.h"

namespace zel {
namespace {

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override { clock::UseVirtualTime(true); }
  void TearDown() override { clock::UseVirtualTime(false); }
};

TEST_F(FormsTest, MissingControlsAndPropertiesAreSkipped) {
  ui::Form f("F");
  f.Add("lbl", "Label", {{"Caption", "a"}});
  f.Set("lbl", "Caption", "b");
  // A property the control was never given is not added by Set, as the HasProp check shows.
  f.Set("lbl", "Text", "ignored");
  f.Set("nothere", "Caption", "ignored");
  EXPECT_EQ(f.Get("lbl", "Caption"), "b");
  EXPECT_EQ(f.Get("lbl", "Text"), "");
  EXPECT_FALSE(f.HasProp("lbl", "Text"));
  EXPECT_EQ(f.Get("LBL", "caption"), "b");  // names without case
}

TEST_F(FormsTest, TimersFireDuringWaitsInVirtualTime) {
  ui::Form f("F");
  int ticks = 0;
  // Add returns the control, so its Timer callback can be set in place. Over 1000 ms, Timer1 fires
  // at 300, 600 and 900, which gives 3. The disabled Timer2 never adds its 100.
  f.Add("Timer1", "Timer", {{"Enabled", "True"}, {"Interval", "300"}}).Timer = [&] { ++ticks; };
  f.Add("Timer2", "Timer", {{"Enabled", "False"}, {"Interval", "100"}}).Timer = [&] { ticks += 100; };
  f.Show();
  uint64_t start = clock::NowMs();
  WaitMilliseconds(1000);
  // Under virtual time a wait moves the clock by exactly the time asked for.
  EXPECT_EQ(clock::NowMs() - start, 1000u);
  EXPECT_EQ(ticks, 3);
  f.Unload();
  WaitMilliseconds(1000);
  EXPECT_EQ(ticks, 3);  // an unloaded form's timers are dead
}

TEST_F(FormsTest, EnablingATimerStartsItsInterval) {
  ui::Form f("F");
  int ticks = 0;
  f.Add("Timer2", "Timer", {{"Enabled", "False"}, {"Interval", "2000"}}).Timer = [&] { ++ticks; };
  f.Load();
  WaitMilliseconds(1500);
  // The interval counts from the moment of enabling, at 1500 ms. The first tick is due at 3500, so
  // none has come by 3490 and one has by 3510. Counting from the load would have ticked at 2000.
  f.SetBool("Timer2", "Enabled", true);
  WaitMilliseconds(1990);
  EXPECT_EQ(ticks, 0);
  WaitMilliseconds(20);
  EXPECT_EQ(ticks, 1);
}

TEST_F(FormsTest, LifeCycleEventsAndModalShow) {
  ui::Form f("F");
  std::string trail;
  f.OnLoad = [&] { trail += "load,"; };
  f.OnActivate = [&] { trail += "activate,"; };
  f.OnUnload = [&] { trail += "unload,"; };
  // Only this timer can end the modal Show, so virtual time runs on to its 60000 ms tick. The
  // lambda holds f by reference.
  f.Add("Timer1", "Timer", {{"Enabled", "True"}, {"Interval", "60000"}}).Timer = [&] {
    f.Hide();
  };
  f.Show(true);  // returns when the timer hides the form
  EXPECT_EQ(trail, "load,activate,");
  EXPECT_FALSE(f.Visible());
  f.Unload();
  EXPECT_EQ(trail, "load,activate,unload,");
  EXPECT_FALSE(f.Loaded());
}

TEST_F(FormsTest, DefaultButtons) {
  // Without a default-button flag the first button's answer is given; kDefaultButton2 and
  // kDefaultButton3 choose the second and third.
  EXPECT_EQ(ui::DefaultAnswer(ui::kOkOnly | ui::kCritical), ui::kIdOk);
  EXPECT_EQ(ui::DefaultAnswer(ui::kYesNo | ui::kQuestion), ui::kIdYes);
  EXPECT_EQ(ui::DefaultAnswer(ui::kYesNo | ui::kDefaultButton2), ui::kIdNo);
  EXPECT_EQ(ui::DefaultAnswer(ui::kYesNoCancel | ui::kDefaultButton3), ui::kIdCancel);
}

}  // namespace
}  // namespace zel

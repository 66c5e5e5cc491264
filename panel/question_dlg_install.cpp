/*
 * Asks the user whether to start an old setup, with a message, the transfer date, a countdown text
 * and a bar that grows as 60 seconds run out. Question starts the countdown and the one-second
 * timer, then pumps events until the form is hidden or unloaded, and returns the answer. The timer
 * moves the bar and the text, and unloads the form at zero. Start sets the answer to 6; Stop, like
 * the timeout, leaves it at 2.
 */
#include "panel/question_dlg_install.h"

#include "platform/clock.h"
#include "startup/conventions.h"

namespace zel {

namespace {
const char* const kStopIn = "The installation will be stopped in ";
}

QuestionDlgInstall::QuestionDlgInstall() : ui::Form("QuestionDlgInstall") {
  AddFormProps({{"Caption", "Start VELMORA Installation?"},
                {"Width", "6645"},
                {"Height", "3180"},
                {"BorderStyle", "3"},
                {"MinButton", "False"},
                {"MaxButton", "False"},
                {"ShowInTaskbar", "False"},
                {"StartUpPosition", "1"},
                {"ScaleMode", "3"}});
  using ui::Place;
  using ui::With;
  Add("Label1", "Label",
      With(Place(480, 240, 6015, 615),
           {{"Caption",
             "This VELMORA Setup is older than 24 hours. If you want to run this setup click "
             "\"Start installation\" otherwise the setup will stop."}}));
  Add("Label5", "Label",
      With(Place(480, 1080, 6135, 495), {{"Caption", "Setup was transfered on"}}));
  Add("Label2", "Label", With(Place(480, 1680, 5895, 255), {{"BorderStyle", "1"}}));
  // Label4 is the bar drawn inside Label2's frame: FormLoad insets it, and Question starts it at
  // width 0.
  Add("Label4", "Label", With(Place(480, 1680, 5895, 255), {{"BackColor", "ActiveTitleBar"}}));
  Add("Label3", "Label", With(Place(480, 2040, 5895, 255), {{"Caption", ""}}));
  Add("cmdStart", "CommandButton",
      With(Place(480, 2520, 1575, 495), {{"Caption", "&Start installation"}, {"Enabled", "True"}}))
      .Click = [this] { CmdStartClick(); };
  Add("cmdDelete", "CommandButton",
      With(Place(4800, 2520, 1575, 495),
           {{"Caption", "&Stop installation"}, {"Enabled", "True"}, {"Default", "True"}}))
      .Click = [this] { CmdDeleteClick(); };
  // The Tag holds the seconds left, and each tick counts it down.
  Add("Timer1", "Timer", {{"Enabled", "False"}, {"Interval", "1000"}, {"Tag", ""}}).Timer = [this] {
    Timer1Tick();
  };
  OnLoad = [this] { FormLoad(); };
}

void QuestionDlgInstall::FormLoad() {
  IgnoreErrors([&] {
    // The bar lies inside its frame with a margin of 3 pixels (45 twips).
    SetNumber("Label4", "Left", GetNumber("Label2", "Left") + 45);
    SetNumber("Label4", "Top", GetNumber("Label2", "Top") + 45);
    SetNumber("Label4", "Width", GetNumber("Label2", "Width") - 90);
    SetNumber("Label4", "Height", GetNumber("Label2", "Height") - 90);
  });
}

int QuestionDlgInstall::Question(const std::string& dateText) {
  IgnoreErrors([&] { Set("Label5", "Caption", Get("Label5", "Caption") + " " + dateText); });
  // The answer stays 2 unless Start is clicked, so a timeout and Stop give the same result.
  answer = 2;
  fullWidth = GetNumber("Label4", "Width");
  SetNumber("Label4", "Width", 0);
  countdown = 60;
  Set("Timer1", "Tag", "60");
  Set("Label3", "Caption", kStopIn + std::to_string(countdown) + " seconds");
  SetBool("Timer1", "Enabled", true);
  Refresh();
  // The loop ends when a button hides the form or the timer unloads it; events run every 10 ms so
  // clicks and ticks get through.
  while (Visible() && Loaded()) {
    ui::DoEvents();
    clock::SleepMs(10);
  }
  int result = answer;
  Unload();
  return result;
}

void QuestionDlgInstall::Timer1Tick() {
  IgnoreErrors([&] {
    Refresh();
    int tag = static_cast<int>(GetNumber("Timer1", "Tag")) - 1;
    Set("Timer1", "Tag", std::to_string(tag));
    // At zero the form unloads with the answer still 2, which ends the wait loop in Question.
    if (tag == 0) {
      SetBool("Timer1", "Enabled", false);
      Unload();
      return;
    }
    Set("Label3", "Caption", kStopIn + std::to_string(tag) + " seconds");
    // Example: with 45 seconds left the bar is fullWidth * 15 / 60, a quarter of its width.
    SetNumber("Label4", "Width", fullWidth * (static_cast<double>(60 - tag) / 60.0));
  });
}

void QuestionDlgInstall::CmdStartClick() {
  SetBool("Timer1", "Enabled", false);
  answer = 6;
  // Hide, not Unload, keeps the form loaded so Question reads the answer before it unloads the
  // form itself.
  Hide();
}

void QuestionDlgInstall::CmdDeleteClick() {
  SetBool("Timer1", "Enabled", false);
  Hide();
}

}  // namespace zel

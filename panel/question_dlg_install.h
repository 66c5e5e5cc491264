// QuestionDlgInstall: asks whether a job file older than 24 hours is still
// to be installed, with a 60-second countdown that stops it.
#pragma once
#include <string>

#include "platform/forms.h"

namespace zel {

class QuestionDlgInstall : public ui::Form {
 public:
  QuestionDlgInstall();

  // Shows the countdown and waits; 6 = start, 2 = stop. The caller shows
  // the dialog first.
  int Question(const std::string& dateText);

  void FormLoad();
  void Timer1Tick();
  void CmdStartClick();
  void CmdDeleteClick();

  int answer = 2;
  double fullWidth = 0;
  int countdown = 60;
};

}  // namespace zel

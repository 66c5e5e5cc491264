// QuestionDlg: asks before a project update whether the project setting
// KeepOEMFiles is to be switched on. Yes, no or cancel.
#pragma once
#include <cstdint>
#include <string>

#include "platform/forms.h"

namespace zel {

class QuestionDlg : public ui::Form {
 public:
  QuestionDlg();

  // Waits while the dialog is visible; 6 yes, 7 no, 2 cancel. The labels
  // carry the question; the text is not shown. The caller shows the dialog
  // first and unloads it afterwards.
  int32_t Question(const std::string& sQuestion);

  void FormLoad();
  void Answer(int32_t code);

  int32_t result = 2;
};

}  // namespace zel

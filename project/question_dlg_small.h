// QuestionDlgSmall: a yes/no question with a caller's caption and text.
#pragma once
#include <string>

#include "platform/forms.h"

namespace zel {

class QuestionDlgSmall : public ui::Form {
 public:
  QuestionDlgSmall();

  // Shows the question modally; true for yes. The dialog is unloaded when
  // this returns.
  bool Question(const std::string& sCaption, const std::string& sQuestion);

  void FormLoad();
  void Command1Click();
  void Command2Click();

  bool result = false;
};

}  // namespace zel

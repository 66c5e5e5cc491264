/*
 * A yes/no dialog: Question loads it, puts in the caller's caption and text, and shows it modally.
 * Each button stores its answer and unloads the form, which ends the modal Show and lets Question
 * return the stored answer.
 */
#include "project/question_dlg_small.h"

#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/settings.h"

namespace zel {

QuestionDlgSmall::QuestionDlgSmall() : ui::Form("QuestionDlgSmall") {
  // Fixed dialog border, no control box, centred on its owner.
  AddFormProps({{"Caption", "ARDENTA VELMORA CS"},
                {"Width", "4365"},
                {"Height", "1410"},
                {"BorderStyle", "3"},
                {"ControlBox", "False"},
                {"MinButton", "False"},
                {"MaxButton", "False"},
                {"ShowInTaskbar", "False"},
                {"StartUpPosition", "1"}});
  Add("Picture1", "PictureBox", ui::With(ui::Place(240, 240, 615, 615), {{"Picture", "question"}}));
  Add("Label1", "Label", ui::With(ui::Place(1080, 240, 3135, 495), {{"Caption", "Label1"}}));
  Add("Command1", "CommandButton",
      ui::With(ui::Place(1080, 960, 1095, 345), {{"Caption", "&Ja"}, {"Enabled", "True"}}))
      .Click = [this] { Command1Click(); };
  Add("Command2", "CommandButton",
      ui::With(ui::Place(2520, 960, 1095, 345), {{"Caption", "Nein"}, {"Enabled", "True"}}))
      .Click = [this] { Command2Click(); };
  OnLoad = [this] { FormLoad(); };
}

void QuestionDlgSmall::FormLoad() {
  // The first letter of each answer is its access key.
  IgnoreErrors([&] { Set("Command1", "Caption", "&" + Txt(594, "Yes")); });
  IgnoreErrors([&] { Set("Command2", "Caption", "&" + Txt(595, "No")); });
}

bool QuestionDlgSmall::Question(const std::string& sCaption, const std::string& sQuestion) {
  ++State().QuestionsShown;
  // Load comes first so FormLoad has set the button captions and the controls exist before the
  // caller's texts go in.
  Load();
  Set("", "Caption", sCaption);
  Set("Label1", "Caption", sQuestion);
  // Set before Show, so a form closed without a button click reads as no.
  result = false;
  Show(true);
  return result;
}

// The answer is stored before Unload because Question reads result only after the modal Show
// returns.
void QuestionDlgSmall::Command1Click() {
  result = true;
  Unload();
}

void QuestionDlgSmall::Command2Click() {
  result = false;
  Unload();
}

}  // namespace zel

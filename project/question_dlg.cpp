/*
 * Builds the three-button question dialog and, when it loads, replaces its caption and texts from
 * the text file. Question then runs an event loop until a button hides the form. Each button
 * passes its code to Answer, which stores it and hides the dialog. Question itself neither shows
 * nor unloads the form, so the caller must show it before the call.
 */
#include "project/question_dlg.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "startup/versions.h"

namespace zel {

QuestionDlg::QuestionDlg() : ui::Form("QuestionDlg") {
  // Fixed single border, no control box and not movable: only the three
  // buttons close it.
  AddFormProps({{"Caption", "ARDENTA VELMORA CS"},
                {"Width", "6420"},
                {"Height", "2445"},
                {"BorderStyle", "1"},
                {"ControlBox", "False"},
                {"MinButton", "False"},
                {"MaxButton", "False"},
                {"Moveable", "False"},
                {"ScaleMode", "3"}});
  Add("Picture1", "PictureBox", ui::With(ui::Place(240, 840, 615, 615), {{"Picture", "question"}}));
  Add("Label1", "Label",
      ui::With(ui::Place(1080, 240, 5175, 1095),
               {{"Caption",
                 "\xDC"
                 "ber eine neue Projekteinstellung (siehe Konfiguration -> Voreinstellungen) "
                 "k\xF6nnen sie bei zuk\xFCnftigen Installationen ihre eigenen Eintr\xE4ge in "
                 "zel.ini, regie.ini und melvox.ini (OEM-Verzeichnis auf dem OP) erhalten."},
                {"WordWrap", "True"}}));
  Add("Label2", "Label",
      ui::With(ui::Place(1080, 1320, 5295, 375),
               {{"Caption", "Soll diese Projekteinstellung jetzt aktiviert werden? "}}));
  Add("Command1", "CommandButton",
      ui::With(ui::Place(960, 1920, 1575, 345), {{"Caption", "ja"}, {"Enabled", "True"}}))
      .Click = [this] { Answer(6); };
  Add("Command2", "CommandButton",
      ui::With(ui::Place(2760, 1920, 1575, 345), {{"Caption", "nein"}, {"Enabled", "True"}}))
      .Click = [this] { Answer(7); };
  Add("Command3", "CommandButton",
      ui::With(ui::Place(4560, 1920, 1575, 345), {{"Caption", "abbrechen"}, {"Enabled", "True"}}))
      .Click = [this] { Answer(2); };
  // FormLoad runs when the form loads, so the captions are replaced before the dialog is first
  // seen.
  OnLoad = [this] { FormLoad(); };
}

void QuestionDlg::FormLoad() {
  // The caption takes the file version of oem\panmain.exe below the program folder; if that fails,
  // the design caption stays.
  IgnoreErrors([&] {
    std::string dir = files::ProgramDir();
    Set("", "Caption", "VELMORA RT Version " + GetFileVersionText(dir + "\\oem\\panmain.exe"));
  });
  // A text file without the two texts leaves the German design texts.
  IgnoreErrors([&] {
    std::string text = Txt(1041, "");
    if (!text.empty()) Set("Label1", "Caption", text);
  });
  IgnoreErrors([&] {
    std::string text = Txt(1042, "");
    if (!text.empty()) Set("Label2", "Caption", text);
  });
  // Each caption is set in its own guard, so a failed lookup leaves only that button with its
  // design text.
  IgnoreErrors([&] { Set("Command1", "Caption", Txt(594, "Yes")); });
  IgnoreErrors([&] { Set("Command2", "Caption", Txt(595, "No")); });
  IgnoreErrors([&] { Set("Command3", "Caption", Txt(456, "Cancel")); });
}

int32_t QuestionDlg::Question(const std::string&) {
  ++State().QuestionsShown;
  // Starts at cancel, so a dialog that is already hidden or unloaded makes Question return 2 at
  // once.
  result = 2;
  // DoEvents lets the button clicks run inside this loop; the 10 ms sleep keeps the wait from
  // using a full core.
  while (Visible() && Loaded()) {
    ui::DoEvents();
    clock::SleepMs(10);
  }
  return result;
}

// Hides instead of unloading, so the form stays loaded and result can still be read once the loop
// in Question sees the form is invisible.
void QuestionDlg::Answer(int32_t code) {
  result = code;
  Hide();
}

}  // namespace zel

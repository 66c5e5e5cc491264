/*
 * Builds the progress dialog as a ui::Form described by property texts, and keeps one instance for
 * the whole program behind ProgressDialog. Loading it resets the labels and fills the button
 * captions through Txt. cmdCancel asks before setting Jobs().CancelRequested, while closing the
 * dialog sets that flag without asking, and CmdEnd ends the program. List1's items live in its
 * control, and AddListItem keeps ListCount in step with them.
 */
#include "project/copy_dlg.h"

#include "copyjobs/copy_jobs.h"
#include "project/question_dlg_small.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/settings.h"

namespace zel {

namespace {

// Never destroyed at the program's end: the views it would tell are static
// objects of other files, gone by then in no set order.
CopyDlg* g_dialog = nullptr;

// Used as the BackColor of the two locked text lines.
const char* const kButtonFace = "&H8000000F";

// The folder of the log file, as the error box names it.
std::string LogFolder() {
  // Trace: "C:\Logs\run.log" gives "C:\Logs"; a name without a backslash gives "", so the box
  // reads only "Check ".
  const std::string& log = State().LogFile;
  size_t slash = log.find_last_of('\\');
  return slash == std::string::npos ? "" : log.substr(0, slash);
}

}  // namespace

CopyDlg& ProgressDialog() {
  // Created on first use and kept until ResetProgressDialog.
  if (!g_dialog) g_dialog = new CopyDlg();
  return *g_dialog;
}

void ResetProgressDialog() {
  // The engine must not drive a dialog that is gone.
  if (g_dialog && State().ProgressForm == g_dialog) State().ProgressForm = nullptr;
  delete g_dialog;
  g_dialog = nullptr;
}

CopyDlg::CopyDlg() : ui::Form("CopyDlg") {
  // Fixed single border, no control box, not movable; sized in twips.
  AddFormProps({{"Caption", " "},
                {"Width", "5115"},
                {"Height", "3210"},
                {"BorderStyle", "1"},
                {"ControlBox", "False"},
                {"MinButton", "False"},
                {"MaxButton", "False"},
                {"Moveable", "False"},
                {"ScaleMode", "3"},
                {"ActiveControl", "cmdCancel"}});
  ui::Props bold = {{"FontBold", "True"}, {"Caption", ""}};
  ui::Props textLine = {{"Text", ""},
                        {"Locked", "True"},
                        {"MultiLine", "True"},
                        {"BorderStyle", "0"},
                        {"BackColor", kButtonFace}};

  // PicProject and PicRT occupy the same rectangle.
  Add("PicProject", "PictureBox",
      ui::With(ui::Place(240, 120, 495, 495, true),
               {{"BorderStyle", "0"}, {"Picture", "project"}}));
  Add("PicRT", "PictureBox",
      ui::With(ui::Place(240, 120, 495, 495, true),
               {{"BorderStyle", "0"}, {"Picture", "runtime"}}));
  Add("lblVersion", "Label",
      ui::With(ui::Place(1080, 120, 3975, 255, true), {{"Caption", ""}, {"FontSize", "9.75"}}));
  Add("lblFrom", "Label", ui::With(ui::Place(240, 720, 4575, 255, true), bold));
  Add("txtLabel12", "TextBox", ui::With(ui::Place(240, 960, 4695, 435, true), textLine));
  Add("lblTo", "Label", ui::With(ui::Place(240, 1440, 4815, 255, true), bold));
  Add("txtLabel22", "TextBox", ui::With(ui::Place(240, 1680, 4695, 435, true), textLine));
  Add("ProgressBar1", "ProgressBar",
      ui::With(ui::Place(240, 2280, 4695, 300, true),
               {{"Min", "0"}, {"Max", "100"}, {"Value", "0"}}));
  Add("lblFile", "Label", ui::With(ui::Place(120, 2880, 1215, 195, false), bold));
  Add("Label3", "Label", ui::With(ui::Place(1560, 2880, 1215, 255, false), {{"Caption", "--"}}));
  // cmdCancel and CmdEnd share one rectangle and differ only in Place's last argument and their
  // handler.
  Add("cmdCancel", "CommandButton",
      ui::With(ui::Place(3840, 2760, 1095, 375, true),
               {{"Caption", "Cancel"}, {"Enabled", "True"}}))
      .Click = [this] { CmdCancelClick(); };
  Add("CmdEnd", "CommandButton",
      ui::With(ui::Place(3840, 2760, 1095, 375, false),
               {{"Caption", "Cancel"}, {"Enabled", "True"}}))
      .Click = [this] { CmdEndClick(); };
  // ListCount starts at "0" and is then kept by AddListItem.
  Add("List1", "ListBox", ui::With(ui::Place(120, 600, 4935, 2010, false), {{"ListCount", "0"}}));
  Add("lblError", "Label",
      ui::With(ui::Place(840, 0, 4215, 615, false), {{"Caption", ""},
                                                     {"ForeColor", "&HFF"},
                                                     {"BackColor", "&HFFFFFF"},
                                                     {"WordWrap", "True"}}));
  Add("Dir1", "DirListBox", ui::With(ui::Place(3960, 1800, 855, 315, false), {{"Path", ""}}));
  // This dialog's file list shows hidden files too.
  Add("File1", "FileListBox",
      ui::With(ui::Place(3960, 1440, 855, 285, false),
               {{"Path", ""}, {"Pattern", "*.*"}, {"Hidden", "True"}}));

  // The handlers capture this, so they rely on the dialog living as long as its form's events.
  OnLoad = [this] { FormLoad(); };
  OnUnload = [this] { FormUnload(); };
}

void CopyDlg::FormLoad() {
  State().Interactive = true;
  // Separate IgnoreErrors blocks keep an error ignored in one block from skipping the later ones.
  IgnoreErrors([&] {
    SetBool("lblFile", "Visible", false);
    SetBool("Label3", "Visible", false);
    Set("lblFrom", "Caption", "");
    Set("lblTo", "Caption", "");
    Set("lblFile", "Caption", "");
    Set("Label3", "Caption", "--");
  });
  IgnoreErrors([&] { Set("lblError", "Caption", "Check " + LogFolder()); });
  IgnoreErrors([&] {
    Set("cmdCancel", "Caption", Txt(456, "Cancel"));
    Set("CmdEnd", "Caption", Txt(1063, "Cancel"));
  });
}

void CopyDlg::FormUnload() {
  // A dialog closed during a run stops the run.
  Jobs().CancelRequested = true;
}

void CopyDlg::CmdCancelClick() {
  std::string text = Txt(981, "Do you really want to quit?");
  QuestionDlgSmall question;
  // The form's own caption titles the question; only a true answer sets the flag.
  if (question.Question(Get("", "Caption"), text)) Jobs().CancelRequested = true;
}

void CopyDlg::CmdEndClick() { EndProgram(); }

// Find cannot miss here because the constructor always adds List1.
std::vector<std::string>& CopyDlg::ListItems() { return Find("List1")->items; }

void CopyDlg::AddListItem(const std::string& item) {
  std::vector<std::string>& items = ListItems();
  items.push_back(item);
  // The count follows the vector, so three items give ListCount 3.
  SetNumber("List1", "ListCount", static_cast<double>(items.size()));
}

}  // namespace zel

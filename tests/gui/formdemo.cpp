// formdemo: a test program with a form of every kind of control, on the
// forms runtime and the native view, for the end-to-end tests of the view.
//
//   formdemo show           shows DemoForm centred on the screen
//   formdemo embed <host>   shows DemoForm embedded into the host window
//
// Every event it handles is printed as one line ("click cmdAdd", ...).
// Exit code 0 when the form was closed, 3 when a click ended the program
// (EndProgram from an event handler).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/forms.h"
#include "startup/conventions.h"
#include "startup/embed.h"

namespace zel {
namespace {

// Prints one event line and flushes at once, so a process reading the pipe sees each line as the
// event happens rather than when the buffer fills or the program ends.
void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The four position values always overwrite any of the same name in more, stored as decimal text;
// Visible becomes "True" only when the caller gave none, so a passed "False" survives. Place(240,
// 240, 3120, 255) gives Left "240", Top "240", Width "3120", Height "255", Visible "True".
ui::Props Place(int left, int top, int width, int height, ui::Props more = {}) {
  more["Left"] = std::to_string(left);
  more["Top"] = std::to_string(top);
  more["Width"] = std::to_string(width);
  more["Height"] = std::to_string(height);
  if (!more.count("Visible")) more["Visible"] = "True";
  return more;
}

// A modal yes/no question, Enter for yes, Escape for no.
class QuestionDemo : public ui::Form {
 public:
  // Default on cmdYes and Cancel on cmdNo are what tie Enter and Escape to the two buttons; both
  // route into Answer.
  QuestionDemo() : ui::Form("QuestionDemo") {
    AddFormProps({{"Caption", "Demo question"},
                  {"Width", "3600"},
                  {"Height", "1500"},
                  {"BorderStyle", "3"},
                  {"ControlBox", "False"},
                  {"ShowInTaskbar", "False"},
                  {"StartUpPosition", "1"}});
    Add("Label1", "Label", Place(240, 240, 3120, 255, {{"Caption", "Are you sure?"}}));
    Add("cmdYes", "CommandButton",
        Place(240, 840, 1335, 375, {{"Caption", "&Yes"}, {"Default", "True"}, {"Enabled", "True"}}))
        .Click = [this] { Answer(true); };
    Add("cmdNo", "CommandButton",
        Place(2025, 840, 1335, 375, {{"Caption", "&No"}, {"Cancel", "True"}, {"Enabled", "True"}}))
        .Click = [this] { Answer(false); };
  }
  // Stays false unless cmdYes was clicked; the caller reads it after the modal Show has returned.
  bool result = false;

 private:
  // Prints first, then records the answer, then unloads; the unload is what lets the modal Show in
  // DemoForm::ModalClick return.
  void Answer(bool yes) {
    Say(std::string("click ") + (yes ? "cmdYes" : "cmdNo"));
    result = yes;
    Unload();
  }
};

// The demo form holds one control of each kind; its buttons, timer and unload handler print every
// event through Say.
class DemoForm : public ui::Form {
 public:
  DemoForm() : ui::Form("DemoForm") {
    AddFormProps({{"Caption", "Forms demo"},
                  {"Width", "6000"},
                  {"Height", "4350"},
                  {"BorderStyle", "1"},
                  {"MinButton", "False"},
                  {"MaxButton", "False"},
                  {"BackColor", "&H808000&"},
                  {"StartUpPosition", "2"}});
    Add("lblTitle", "Label",
        Place(240, 120, 3600, 375,
              {{"Caption", "Forms demo"}, {"BackStyle", "0"}, {"ForeColor", "&HFFFFFF"},
               {"FontName", "Arial"}, {"FontSize", "14.25"}, {"FontBold", "True"}}));
    Add("Picture1", "PictureBox", Place(5100, 60, 615, 615, {{"Picture", "question"}, {"BorderStyle", "0"}}));
    Add("lblBoxed", "Label",
        Place(240, 600, 2400, 375,
              {{"Caption", "Notice"}, {"BorderStyle", "1"}, {"BackColor", "&HFF"},
               {"ForeColor", "&HFFFFFF"}, {"Alignment", "2"}, {"FontBold", "True"}}));
    Add("txtInfo", "TextBox",
        Place(240, 1080, 2400, 735,
              {{"Text", "line 1\r\nline 2\r\nline 3"}, {"MultiLine", "True"}, {"Locked", "True"},
               {"ScrollBars", "2"}}));
    // The items are set on the returned control directly; the ListCount of "2" matches those two
    // entries.
    Add("lstItems", "ListBox", Place(2880, 720, 2880, 1095, {{"ListCount", "2"}})).items = {"alpha",
                                                                                          "beta"};
    Add("Frame1", "Frame", Place(240, 1920, 5520, 900, {{"Caption", "Progress"}}));
    // With Container set to Frame1, Left and Top count from the frame's inside, not from the form.
    Add("ProgressBar1", "ProgressBar",
        Place(120, 300, 3600, 300, {{"Container", "Frame1"}, {"Min", "0"}, {"Max", "10"}, {"Value", "0"}}));
    Add("lblCount", "Label",
        Place(3840, 330, 1500, 255, {{"Container", "Frame1"}, {"Caption", "0 of 10"}}));
    // The strip over its frame: the later control lies on top.
    Add("lblStripFrame", "Label",
        Place(240, 2940, 5520, 255, {{"BackColor", "&HC0C0C0"}, {"BorderStyle", "1"}}));
    // Starts zero wide and is widened by AddClick; added after lblStripFrame, so it lies on top of
    // that frame.
    Add("lblStrip", "Label", Place(285, 2985, 0, 165, {{"BackColor", "&HFF0000"}}));
    Add("cmdAdd", "CommandButton",
        Place(240, 3360, 1215, 375, {{"Caption", "&Add"}, {"Enabled", "True"}}))
        .Click = [this] { AddClick(); };
    Add("cmdModal", "CommandButton",
        Place(1560, 3360, 1215, 375, {{"Caption", "&Question"}, {"Enabled", "True"}}))
        .Click = [this] { ModalClick(); };
    Add("cmdBox", "CommandButton",
        Place(2880, 3360, 1215, 375, {{"Caption", "&Message"}, {"Enabled", "True"}}))
        .Click = [this] { BoxClick(); };
    Add("cmdEnd", "CommandButton",
        Place(4200, 3360, 1215, 375, {{"Caption", "E&nd"}, {"Enabled", "True"}}))
        .Click = [] {
          Say("click cmdEnd");
          EndProgram();
        };
    Add("lblAnswer", "Label", Place(240, 3840, 2700, 255, {{"Caption", "no answer"}}));
    Add("lblTicks", "Label", Place(3000, 3840, 2700, 255, {{"Caption", "ticks 0"}, {"Alignment", "1"}}));
    // Tag holds the tick count as text: each tick parses it, adds one and writes it back, so with
    // Tag "0" the first tick shows "ticks 1".
    Add("Timer1", "Timer", {{"Enabled", "True"}, {"Interval", "500"}, {"Tag", "0"}}).Timer = [this] {
      long ticks = std::atol(Get("Timer1", "Tag").c_str()) + 1;
      Set("Timer1", "Tag", std::to_string(ticks));
      Set("lblTicks", "Caption", "ticks " + std::to_string(ticks));
    };
    OnUnload = [] { Say("unload DemoForm"); };
  }

 private:
  // On the first click the list has two items, so it gets "item 1" and ListCount 3; the bar goes
  // from 0 to 1, lblCount reads "1 of 10" and the strip becomes 543 twips wide (5430 * 1 / 10).
  void AddClick() {
    ui::Control* list = Find("lstItems");
    list->items.push_back("item " + std::to_string(list->items.size() - 1));
    SetNumber("lstItems", "ListCount", static_cast<double>(list->items.size()));
    int value = static_cast<int>(GetNumber("ProgressBar1", "Value")) + 1;
    SetNumber("ProgressBar1", "Value", value);
    Set("lblCount", "Caption", std::to_string(value) + " of 10");
    SetNumber("lblStrip", "Width", 5430.0 * value / 10);
    Say("click cmdAdd " + std::to_string(value));
  }
  void ModalClick() {
    Say("click cmdModal");
    // The question form lives on this stack frame; Show(true) blocks until it unloads, so result
    // is final when read on the next line.
    QuestionDemo question;
    question.Show(true);
    Set("lblAnswer", "Caption", std::string("answer: ") + (question.result ? "yes" : "no"));
  }
  void BoxClick() {
    Say("click cmdBox");
    // The button code the box returns is shown as a plain number, so a test can see which button
    // closed it.
    int answer = ui::MessageBox("Proceed with the demo?", ui::kYesNo | ui::kQuestion, "Demo message");
    Set("lblAnswer", "Caption", "box: " + std::to_string(answer));
  }
};

}  // namespace
}  // namespace zel

// With no argument the mode is "show"; "embed" without a host handle also falls through to a plain
// show.
int main(int argc, char** argv) {
  using namespace zel;
  std::string mode = argc > 1 ? argv[1] : "show";
  auto form = std::make_unique<DemoForm>();
  try {
    if (mode == "embed" && argc > 2) {
      // Loaded before embedding so the form's window exists; the host handle is parsed in base 10.
      form->Load();
      EmbedForm(*form, std::strtoll(argv[2], nullptr, 10));
    }
    form->Show();
    Say("shown");
    // Runs until every form is unloaded; the 10 ms sleep keeps the loop from spinning between
    // rounds.
    while (!ui::LoadedForms().empty()) {
      ui::DoEvents();
      clock::SleepMs(10);
    }
  } catch (const ProgramEnd&) {
    // A ProgramEnd thrown by EndProgram in a click handler leaves the event loop and lands here,
    // giving exit code 3.
    Say("program end");
    return 3;
  }
  Say("closed");
  return 0;
}

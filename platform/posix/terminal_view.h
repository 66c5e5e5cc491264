// The Linux view: forms have no windows. On a terminal the progress form is
// one live status line, message boxes are prompts and a form with a grid is
// a list to pick from; without one, message boxes take their scripted
// answer (ZELNAME_ANSWERS) or their default button. Every box is recorded in the world's log/dialogs.log.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/forms.h"

namespace zel::ui::posix {

// Where the view writes and reads. The process's own is stderr/stdin and the
// real monotonic clock; tests hand in their own.
struct TerminalIo {
  bool terminal = false;                             // status line and prompts
  std::function<void(const std::string&)> write;     // UTF-8 text
  std::function<bool(std::string& line)> readLine;   // false at the end of input
  std::function<uint64_t()> nowMs;                   // never goes back
  std::function<int()> columns;                      // width of the terminal
  // One key of the terminal, unbuffered: a character, or one of the
  // kKey... codes below; kKeyEnd at the end of input.
  std::function<int()> readKey;
};

enum : int { kKeyEnd = -1, kKeyUp = -2, kKeyDown = -3 };

// stderr when it is a terminal (and stdin too, for the answers); else a
// view without terminal. ZELNAME_VIEW=plain turns the terminal off.
TerminalIo ProcessTerminal();

// The status line of a progress form for a terminal of `columns` columns:
// operation (Frame1), current file (Label3) and, when the form shows
// progress, a bar with percentage (ProgressBar1 Value/Max, else lblProgress
// Width against its FullWidth). ANSI text, shorter than `columns`.
std::string StatusLine(const Form& form, int columns);

// The scripted answer for a box: the first line "<text>=<button>" of
// ZELNAME_ANSWERS whose text is part of the title or the prompt; 0 when none
// applies. ZELNAME_ANSWERS names a file of such lines, or holds the lines
// itself, separated by line ends or "|".
int ScriptedAnswer(const std::string& prompt, const std::string& title, int style);

class TerminalView : public View {
 public:
  // Redraws of the status line are at least this far apart.
  static constexpr uint64_t kRedrawMs = 100;

  explicit TerminalView(TerminalIo io);

  void Shown(Form&) override {}
  void Hidden(Form& form) override { EndLine(form); }
  void Unloaded(Form& form) override { EndLine(form); }
  void Destroyed(Form& form) override {
    EndLine(form);
    answered_.erase(&form);
  }
  void Changed(Form& form, const std::string& control, const std::string& prop) override;
  void Refresh(Form& form, const std::string& control) override;
  void Pump() override;
  int MessageBox(const std::string& prompt, int style, const std::string& title) override;
  int ScreenWidth() override;
  int ScreenHeight() override;

  // The form the status line shows; nullptr when there is no line.
  const Form* StatusForm() const { return status_; }

 private:
  void Touch(Form& form, bool startsLine);
  void Draw(bool force);
  void EndLine(Form& form);
  void BreakLine();
  int AskOnTerminal(const std::string& prompt, int style, const std::string& title);
  void AnswerDialogs();
  // A form with a grid on the terminal: arrow keys move, space toggles
  // (the grid's double click), a button's first letter clicks it.
  void PickOnTerminal(Form& form, const std::string& grid);

  TerminalIo io_;
  Form* status_ = nullptr;
  bool open_ = false;   // the cursor stands on the status line
  bool dirty_ = false;  // changes not drawn yet
  uint64_t lastDraw_ = 0;
  std::string shown_;   // the line as drawn last (ANSI)
  std::set<const Form*> answered_;  // shown forms a scripted answer clicked
  bool answersRead_ = false;
  std::vector<std::string> answerLines_;
};

}  // namespace zel::ui::posix

/*
 * Shows forms on a text terminal. ProcessTerminal builds the TerminalIo over stderr and stdin;
 * TerminalView gets the form events. One form at a time owns a rewritable status line: Touch picks
 * the owner, Draw rate-limits and rewrites the line after a carriage return, and BreakLine ends it
 * with a newline before any other output. Pump draws pending changes, applies scripted
 * ZELNAME_ANSWERS lines to shown dialog forms, then lets the user pick in one grid form.
 * MessageBox tries a scripted answer, then a terminal prompt, then the default button, and logs
 * each box to dialogs.log.
 */
#include "platform/posix/terminal_view.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/internal.h"
#include "platform/system.h"

namespace zel::ui::posix {

using namespace zel::posix;

namespace {

struct Button {
  int id;
  const char* name;
};

// NameOf looks ids up in this table. AskOnTerminal also matches typed input against each name's
// first letter.
const Button kButtons[] = {{kIdOk, "OK"},       {kIdCancel, "Cancel"}, {kIdAbort, "Abort"},
                           {kIdRetry, "Retry"}, {kIdIgnore, "Ignore"}, {kIdYes, "Yes"},
                           {kIdNo, "No"}};

// The low four bits of style choose the set; any other value gives OK alone. The order is the
// order shown and the order of letter matching.
std::vector<int> ButtonsOf(int style) {
  switch (style & 0xF) {
    case kOkCancel:
      return {kIdOk, kIdCancel};
    case kAbortRetryIgnore:
      return {kIdAbort, kIdRetry, kIdIgnore};
    case kYesNoCancel:
      return {kIdYes, kIdNo, kIdCancel};
    case kYesNo:
      return {kIdYes, kIdNo};
    case kRetryCancel:
      return {kIdRetry, kIdCancel};
    default:
      return {kIdOk};
  }
}

// Ids not in the table, such as 0, give "?".
const char* NameOf(int id) {
  for (const Button& b : kButtons)
    if (b.id == id) return b.name;
  return "?";
}

// Each line end becomes the two characters "\n". CR LF is replaced first so it yields one marker,
// not two.
std::string OneLine(std::string s) {
  s = ReplaceAll(s, "\r\n", "\\n");
  s = ReplaceAll(s, "\n", "\\n");
  return ReplaceAll(s, "\r", "\\n");
}

// Control characters would break the single line.
std::string Clean(std::string s) {
  // Bytes from 0x80 up are kept, so ANSI letters survive.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return s;
}

// The first n characters, "..." marking the cut.
std::string KeepStart(const std::string& s, size_t n) {
  if (s.size() <= n) return s;
  // With n at most 3 there is no room for "...". ("abcdef", 5) gives "ab...".
  if (n <= 3) return s.substr(0, n);
  return s.substr(0, n - 3) + "...";
}

// The last n characters: of a file path the end says most.
std::string KeepEnd(const std::string& s, size_t n) {
  if (s.size() <= n) return s;
  // ("c:\dir\file.txt", 8) gives "...e.txt", keeping the last five characters.
  if (n <= 3) return s.substr(s.size() - n);
  return "..." + s.substr(s.size() - (n - 3));
}

// A change to these properties lets any form take over the status line: Label3's caption,
// ProgressBar1's Value or Max, and lblProgress's Width.
bool IsStatusProperty(const std::string& control, const std::string& prop) {
  return (EqualNoCase(control, "Label3") && EqualNoCase(prop, "Caption")) ||
         (EqualNoCase(control, "ProgressBar1") &&
          (EqualNoCase(prop, "Value") || EqualNoCase(prop, "Max"))) ||
         (EqualNoCase(control, "lblProgress") && EqualNoCase(prop, "Width"));
}

// These controls appear on the line, but a change to them only redraws a form that already owns
// it. A change to Frame1's caption never claims the line.
bool ShowsOnLine(const std::string& control) {
  return EqualNoCase(control, "Frame1") || EqualNoCase(control, "Label3") ||
         EqualNoCase(control, "ProgressBar1") || EqualNoCase(control, "lblProgress");
}

// The name of the form's grid control; "" when it has none.
std::string GridOf(const Form& form) {
  // The first MSFlexGrid in the form's control order wins.
  for (const Control* c : form.Controls())
    if (EqualNoCase(c->kind, "MSFlexGrid")) return c->name;
  return "";
}

// Selects the first row below the header that has text in a cell; false
// when no row has it.
bool SelectGridRow(Form& form, const std::string& grid, const std::string& text) {
  const Control* c = form.Find(grid);
  if (!c) return false;
  // Row 0 is the header. Cells split on tabs are trimmed and compared whole and
  // case-insensitively; the first match sets Row.
  for (size_t row = 1; row < c->items.size(); ++row)
    for (const std::string& cell : Split(c->items[row], '\t'))
      if (!cell.empty() && EqualNoCase(TrimWhite(cell), text)) {
        form.SetNumber(grid, "Row", static_cast<double>(row));
        return true;
      }
  return false;
}

// Whether the form has a command button of that name or caption.
// The answer lines of ZELNAME_ANSWERS: a file, or the lines themselves.
std::vector<std::string> AnswerLines() {
  // A readable file path gives its lines. Otherwise a value containing '=' is itself the lines,
  // with '|' as the break, as in "Delete=Yes|Overwrite=No". Anything else gives no lines.
  const char* value = std::getenv("ZELNAME_ANSWERS");
  if (!value || !*value) return {};
  std::string text;
  if (!ReadHostFile(value, text)) {
    if (!std::strchr(value, '=')) return {};
    text = ReplaceAll(value, "|", "\n");
  }
  return Split(text, '\n');
}

}  // namespace

TerminalIo ProcessTerminal() {
  TerminalIo io;
  const char* view = std::getenv("ZELNAME_VIEW");
  // Only the exact value "plain" turns the terminal off.
  bool plain = view && std::strcmp(view, "plain") == 0;
  // Both stderr and stdin must be terminals, because prompts need keyboard input.
  io.terminal = !plain && ::isatty(STDERR_FILENO) && ::isatty(STDIN_FILENO);
  io.write = [](const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
  };
  // Reads in 255-byte pieces until a newline. A last line without a newline is still returned;
  // false comes only when nothing was read.
  io.readLine = [](std::string& line) {
    line.clear();
    char buf[256];
    while (std::fgets(buf, sizeof buf, stdin)) {
      line += buf;
      if (!line.empty() && line.back() == '\n') return true;
    }
    return !line.empty();
  };
  // Uses the steady clock, so the time never goes back under clock changes.
  io.nowMs = [] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  };
  // Each call switches stdin to non-canonical mode without echo for one key and then restores it.
  // VMIN=1 with VTIME=0 makes read block for exactly one byte. If tcgetattr fails, it reads in
  // whatever mode stdin is in.
  io.readKey = [] {
    struct termios saved, raw;
    bool rawMode = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (rawMode) {
      raw = saved;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    auto get = [] {
      unsigned char c;
      return ::read(STDIN_FILENO, &c, 1) == 1 ? static_cast<int>(c) : kKeyEnd;
    };
    int key = get();
    if (key == 27) {  // ESC [ A / ESC [ B: the arrow keys
      int next = get();
      if (next == '[') {
        int code = get();
        // Any other ESC [ code gives 0, which matches no button and moves no row.
        key = code == 'A' ? kKeyUp : code == 'B' ? kKeyDown : 0;
      } else {
        key = 27;
      }
    }
    if (rawMode) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return key;
  };
  // Uses the terminal's reported width, else the COLUMNS variable, else 80.
  io.columns = [] {
    struct winsize ws;
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return int(ws.ws_col);
    const char* c = std::getenv("COLUMNS");
    int n = c ? std::atoi(c) : 0;
    return n > 0 ? n : 80;
  };
  return io;
}

std::string StatusLine(const Form& form, int columns) {
  // The floor of 20 keeps room non-negative. At 20 columns the tail is 16 characters, leaving 3.
  if (columns < 20) columns = 20;
  std::string op = Clean(form.Get("Frame1", "Caption"));
  std::string file = Clean(form.Get("Label3", "Caption"));

  bool hasBar = false;
  double fraction = 0;
  if (form.HasProp("ProgressBar1", "Value")) {
    double max = form.GetNumber("ProgressBar1", "Max");
    // A Max of zero or less shows no bar and avoids a division by zero.
    if (max > 0) {
      hasBar = true;
      fraction = form.GetNumber("ProgressBar1", "Value") / max;
    }
  } else if (form.HasProp("lblProgress", "FullWidth")) {
    double full = form.GetNumber("lblProgress", "FullWidth");
    if (full > 0) {
      hasBar = true;
      fraction = form.GetNumber("lblProgress", "Width") / full;
    }
  }
  std::string tail;
  if (hasBar) {
    if (fraction < 0) fraction = 0;
    if (fraction > 1) fraction = 1;
    size_t width = columns >= 60 ? 20 : 10;
    // Truncation means the bar is full only at 100%: 0.97 × 20 = 19.4 gives 19 '#'.
    size_t filled = static_cast<size_t>(fraction * static_cast<double>(width));
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100.0));
    // At 80 columns and 50%, the tail is " [##########..........]  50%", 28 characters, leaving
    // room = 79 − 28 = 51.
    tail = " [" + std::string(filled, '#') + std::string(width - filled, '.') + "] " + percent;
  }

  // The line stays shorter than the terminal so it never wraps.
  size_t room = static_cast<size_t>(columns - 1) - tail.size();
  std::string sep = !op.empty() && !file.empty() ? ": " : "";
  if (op.size() + sep.size() + file.size() > room) {
    // The operation gets at most a third once both do not fit.
    size_t opRoom = op.size();
    // With room 51, a 30-character operation and a 40-character file: 72 > 51 and 32 > 17, so the
    // operation keeps 14 characters plus "...". The file keeps the last 32 characters of 51 − 17 −
    // 2.
    if (!file.empty() && op.size() + sep.size() > room / 3) opRoom = room / 3;
    if (opRoom + sep.size() > room) opRoom = room > sep.size() ? room - sep.size() : 0;
    op = KeepStart(op, opRoom);
    // Without an operation, the ": " would lead the line alone.
    if (op.empty()) sep.clear();
    file = KeepEnd(file, room - op.size() - sep.size());
  }
  std::string head = op + sep + file;
  // Padding to room keeps the bar at a fixed column as the text changes.
  if (hasBar) head += std::string(room - head.size(), ' ');
  return head + tail;
}

// Lines are trimmed and converted to ANSI. Lines starting with ';' or without '=' are skipped. The
// split is at the last '=', and the text before it is not trimmed, so "Delete =Yes" needs "Delete
// " in the title or prompt. The first matching line decides: a button this box lacks gives a
// warning and 0, and later lines are not tried.
int ScriptedAnswer(const std::string& prompt, const std::string& title, int style) {
  for (std::string line : AnswerLines()) {
    line = Utf8ToAnsi(TrimWhite(line));
    size_t eq = line.rfind('=');
    if (line.empty() || line[0] == ';' || eq == std::string::npos) continue;
    std::string match = line.substr(0, eq);
    std::string answer = TrimWhite(line.substr(eq + 1));
    if (!ContainsNoCase(title, match) && !ContainsNoCase(prompt, match)) continue;
    for (int id : ButtonsOf(style))
      if (EqualNoCase(answer, NameOf(id))) return id;
    std::fprintf(stderr, "ZELNAME_ANSWERS: \"%s\" is no button of this box\n",
                 AnsiToUtf8(answer).c_str());
    return 0;
  }
  return 0;
}

TerminalView::TerminalView(TerminalIo io) : io_(std::move(io)) {}

// Without a terminal, or for a hidden form, events are ignored. Status properties may start a line
// for any form; other line controls only update the current owner.
void TerminalView::Changed(Form& form, const std::string& control, const std::string& prop) {
  if (!io_.terminal || !form.Visible()) return;
  if (IsStatusProperty(control, prop))
    Touch(form, true);
  else if (&form == status_ && ShowsOnLine(control))
    Touch(form, false);
}

void TerminalView::Refresh(Form& form, const std::string& control) {
  if (!io_.terminal || !form.Visible()) return;
  // An empty control name means the whole form.
  if (&form == status_ && (control.empty() || ShowsOnLine(control))) Draw(false);
}

// Order matters: a pending draw first, then scripted answers, then at most one grid form per call,
// which PickOnTerminal holds until it hides or input ends. Forms in answered_ are skipped.
void TerminalView::Pump() {
  if (dirty_) Draw(false);
  AnswerDialogs();
  if (!io_.terminal || !io_.readKey) return;
  for (Form* form : LoadedForms()) {
    std::string grid = GridOf(*form);
    if (grid.empty() || !form->Visible() || answered_.count(form)) continue;
    PickOnTerminal(*form, grid);
    return;
  }
}

void TerminalView::PickOnTerminal(Form& form, const std::string& grid) {
  BreakLine();
  // The buttons by the first letter of their caption.
  std::vector<std::pair<char, std::string>> keys;
  std::string help = "arrows move, space marks";
  for (const Control* c : form.Controls()) {
    // A repeated first letter is matched to the first such button in control order, because the
    // key loop breaks at its first match.
    if (!EqualNoCase(c->kind, "CommandButton") || !FindButton(form, c->name, true)) continue;
    std::string caption = ReplaceAll(form.Get(c->name, "Caption"), "&", "");
    if (caption.empty()) continue;
    keys.push_back({LowerAnsi(caption[0]), c->name});
    help += ", " + std::string(1, LowerAnsi(caption[0])) + " " + caption;
  }
  for (;;) {
    const Control* g = form.Find(grid);
    if (!g || !form.Visible()) return;
    int row = static_cast<int>(form.GetNumber(grid, "Row"));
    int rows = static_cast<int>(g->items.size());
    // A Row below 1 moves to the first data row when the grid has one.
    if (row < 1 && rows > 1) {
      row = 1;
      form.SetNumber(grid, "Row", 1);
    }
    std::string text = "\n== " + form.Get("", "Caption") + " ==\n";
    for (int r = 0; r < rows; ++r) {
      std::string cells;
      for (const std::string& cell : Split(g->items[static_cast<size_t>(r)], '\t'))
        cells += (cells.empty() ? "" : " | ") + Clean(cell);
      text += (r == row ? "> " : "  ") + cells + "\n";
    }
    io_.write(AnsiToUtf8(text + help + "? "));
    int key = io_.readKey();
    io_.write("\n");
    // Marking the form stops Pump from re-entering it while it is shown. AnswerDialogs clears the
    // mark once the form is hidden.
    if (key == kKeyEnd) {
      // Nobody at the terminal any more: the form waits as a window would.
      answered_.insert(&form);
      return;
    }
    // Row stays within 1..rows − 1.
    if (key == kKeyUp && row > 1) form.SetNumber(grid, "Row", row - 1);
    if (key == kKeyDown && row + 1 < rows) form.SetNumber(grid, "Row", row + 1);
    // Space fires the grid's double click on the current row.
    if (key == ' ' && g->DblClick) g->DblClick();
    // key > 0 rules out the kKey codes. After a click the loop redraws, and the next pass returns
    // if the button hid the form.
    for (const auto& k : keys)
      if (key > 0 && LowerAnsi(static_cast<char>(key)) == k.first) {
        AppendWorldLog("dialogs.log", sys::LocalTimeStamp() + " Form [" + OneLine(form.Get("", "Caption")) +
                                          "] -> " + k.second + " (terminal)");
        ClickButton(form, k.second);
        break;
      }
  }
}

// Dialog forms take scripted answers as message boxes do: the first line
// "<text>=<button>" of ZELNAME_ANSWERS whose text is part of the caption of
// a shown form and whose button the form has clicks that command button (by
// name or caption), once while the form stays shown.
void TerminalView::AnswerDialogs() {
  for (Form* form : LoadedForms()) {
    // Clearing the mark of a hidden form lets its next showing be answered again.
    if (!form->Visible()) {
      answered_.erase(form);
      continue;
    }
    if (answered_.count(form)) continue;
    // ZELNAME_ANSWERS is read once per view, so later changes to it have no effect.
    if (!answersRead_) {
      answerLines_ = AnswerLines();
      answersRead_ = true;
    }
    if (answerLines_.empty()) return;
    std::string caption = form->Get("", "Caption");
    const std::string grid = GridOf(*form);
    bool gridAnswered = false;
    for (std::string line : answerLines_) {
      line = Utf8ToAnsi(TrimWhite(line));
      size_t eq = line.rfind('=');
      if (line.empty() || line[0] == ';' || eq == std::string::npos) continue;
      std::string match = line.substr(0, eq);
      std::string button = TrimWhite(line.substr(eq + 1));
      // Unlike ScriptedAnswer, an empty text before '=' never matches here.
      if (match.empty() || !ContainsNoCase(caption, match)) continue;
      // "<grid>:<text>" double-clicks the grid's row that has the text, in
      // the order of the lines, before the button of the answer.
      if (!grid.empty() && StartsWithNoCase(button, grid + ":")) {
        std::string text = TrimWhite(button.substr(grid.size() + 1));
        const Control* g = form->Find(grid);
        bool found = SelectGridRow(*form, grid, text);
        std::string note = "Form [" + OneLine(caption) + "] " + grid + " row \"" + text + "\"" +
                           (found ? " -> double click (scripted)" : ": no such row (scripted)");
        BreakLine();
        io_.write(AnsiToUtf8(note) + "\n");
        AppendWorldLog("dialogs.log", sys::LocalTimeStamp() + " " + note);
        if (found && g && g->DblClick) g->DblClick();
        gridAnswered = true;
        continue;
      }
      // A button the form lacks is skipped and the next line is tried.
      if (!FindButton(*form, button, true)) continue;
      answered_.insert(form);
      BreakLine();
      std::string note = "Form [" + OneLine(caption) + "] -> " + button + " (scripted)";
      io_.write(AnsiToUtf8(note) + "\n");
      AppendWorldLog("dialogs.log", sys::LocalTimeStamp() + " " + note);
      ClickButton(*form, button);
      // The form is already in answered_, so the final insert is not needed.
      gridAnswered = false;
      break;
    }
    // Marks are given once per showing, like the button.
    if (gridAnswered) answered_.insert(form);
  }
}

// Another form takes the line only through a status property; the old line is ended first. The
// owner is always marked dirty and redrawn, subject to the rate limit.
void TerminalView::Touch(Form& form, bool startsLine) {
  if (&form != status_) {
    if (!startsLine) return;
    BreakLine();
    status_ = &form;
  }
  dirty_ = true;
  Draw(false);
}

void TerminalView::Draw(bool force) {
  if (!status_) {
    dirty_ = false;
    return;
  }
  uint64_t now = io_.nowMs();
  // Within kRedrawMs of the last draw, the change is only marked dirty; Pump draws it later. force
  // bypasses this wait.
  if (!force && open_ && now - lastDraw_ < kRedrawMs) {
    dirty_ = true;
    return;
  }
  dirty_ = false;
  std::string text = StatusLine(*status_, io_.columns());
  // Unchanged text is not written again.
  if (open_ && text == shown_) return;
  std::string out = "\r" + AnsiToUtf8(text);
  // A shorter line is padded with blanks to erase the old tail: a 45-character line after a
  // 50-character one gets 5 blanks. Lengths are compared in ANSI bytes.
  if (open_ && shown_.size() > text.size()) out += std::string(shown_.size() - text.size(), ' ');
  io_.write(out);
  shown_ = text;
  open_ = true;
  lastDraw_ = now;
}

void TerminalView::EndLine(Form& form) {
  if (&form != status_) return;
  // A final forced draw shows the last state before the newline.
  if (dirty_ || open_) Draw(true);
  BreakLine();
  status_ = nullptr;
  dirty_ = false;
}

void TerminalView::BreakLine() {
  if (!open_) return;
  io_.write("\n");
  open_ = false;
  // Clearing shown_ and open_ makes the next Draw write the whole line fresh.
  shown_.clear();
}

// A kYesNo box offers "[Y]es / [N]o". Enter gives the default button; otherwise the first typed
// character is compared case-insensitively with each button's first letter. Unknown input asks
// again with only the choices. End of input gives 0, so MessageBox uses the default.
int TerminalView::AskOnTerminal(const std::string& prompt, int style, const std::string& title) {
  std::vector<int> buttons = ButtonsOf(style);
  int fallback = DefaultAnswer(style);
  std::string choices;
  for (int id : buttons) {
    std::string name = NameOf(id);
    if (!choices.empty()) choices += " / ";
    choices += "[" + name.substr(0, 1) + "]" + name.substr(1);
  }
  std::string text = ReplaceAll(ReplaceAll(prompt, "\r\n", "\n"), "\r", "\n");
  std::string box = "\n";
  if (!title.empty()) box += "== " + title + " ==\n";
  box += text + "\n";
  for (;;) {
    io_.write(AnsiToUtf8(box + choices + " (Enter: " + NameOf(fallback) + ")? "));
    std::string line;
    if (!io_.readLine(line)) {
      io_.write("\n");
      return 0;
    }
    line = TrimWhite(line);
    if (line.empty()) return fallback;
    for (int id : buttons)
      if (LowerAnsi(line[0]) == LowerAnsi(NameOf(id)[0])) return id;
    box = "";
  }
}

// A scripted answer is tried first, even on a terminal. Without one, the terminal is asked, and
// otherwise the default button is used. Every box is logged to dialogs.log.
int TerminalView::MessageBox(const std::string& prompt, int style, const std::string& title) {
  BreakLine();
  const char* how = "scripted";
  int answer = ScriptedAnswer(prompt, title, style);
  if (answer == 0 && io_.terminal) {
    how = "terminal";
    answer = AskOnTerminal(prompt, style, title);
  }
  if (answer == 0) {
    how = "default";
    answer = DefaultAnswer(style);
  }
  std::string line = "MessageBox [" + OneLine(title) + "] " + OneLine(prompt) + " -> " +
                     NameOf(answer) + " (" + how + ")";
  // A box answered at the terminal is already on the screen.
  if (std::strcmp(how, "terminal") != 0) io_.write(AnsiToUtf8(line) + "\n");
  AppendWorldLog("dialogs.log", sys::LocalTimeStamp() + " " + line);
  // The status line starts afresh below the box.
  if (status_) dirty_ = true;
  return answer;
}

int TerminalView::ScreenWidth() { return sys::ScreenWidth(); }
int TerminalView::ScreenHeight() { return sys::ScreenHeight(); }

}  // namespace zel::ui::posix

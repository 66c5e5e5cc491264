/*
 * Tests the terminal view, which draws a form's progress controls as one status line and asks
 * message boxes as text prompts. A FakeTerminal supplies the view's TerminalIo callbacks: writes
 * collect into a string, input lines come from a queue, and time comes from a counter the test
 * moves, so redraw throttling is checked without waiting. StatusLine is tested on its own on forms
 * built by AddProgressControls. The other tests install a view with Use(), then show, change, hide
 * or unload a form and compare the exact bytes written. MessageBox answers come from the fake
 * input, from ZELNAME_ANSWERS or from the default button.
 */
#include "platform/posix/terminal_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>

#include "tests/platform_posix/helpers.h"
#include "tests/support/test_machine.h"

namespace zel::ui::posix {
namespace {

// A terminal in memory with a clock the test moves.
struct FakeTerminal {
  // Everything the view has written, in order, including the \r and \n it emits.
  std::string out;
  // Counts write calls, which is how the tests count redraws.
  int writes = 0;
  // Milliseconds reported to the view; tests add to it to get past the throttle interval.
  uint64_t now = 5000;
  int columns = 80;
  // Copied into TerminalIo when Io() runs, so it must be set before Use().
  bool terminal = true;
  std::deque<std::string> input;  // lines the user types; empty = end of input
  int reads = 0;

  TerminalIo Io() {
    TerminalIo io;
    io.terminal = terminal;
    // Every callback captures this, so the FakeTerminal must outlive the view. The fixture
    // declares term before view_, and members are destroyed in reverse order, so view_ goes first.
    io.write = [this](const std::string& s) {
      out += s;
      ++writes;
    };
    io.readLine = [this](std::string& line) {
      ++reads;
      if (input.empty()) return false;
      // A newline is put back, as a line read from a real terminal carries one.
      line = input.front() + "\n";
      input.pop_front();
      return true;
    };
    io.nowMs = [this] { return now; };
    io.columns = [this] { return columns; };
    return io;
  }
  // The text of the line as the terminal shows it after the last "\r".
  std::string Line() const {
    // With no '\r' written yet, the whole output is the line.
    size_t cr = out.rfind('\r');
    return cr == std::string::npos ? out : out.substr(cr + 1);
  }
};

// Frame1's caption is the operation and Label3's is the file, giving "Copy: a.txt". ProgressBar1,
// or else lblProgress's Width against its FullWidth, gives the progress. FullWidth is declared
// only when one is passed.
void AddProgressControls(Form& f, bool bar, const char* fullWidth) {
  f.Add("Frame1", "Frame", {{"Caption", ""}});
  f.Add("Label3", "Label", {{"Caption", ""}});
  if (bar) f.Add("ProgressBar1", "ProgressBar", {{"Max", "100"}, {"Value", "0"}});
  Props strip = {{"Width", "0"}};
  if (fullWidth) strip["FullWidth"] = fullWidth;
  f.Add("lblProgress", "Label", strip);
}

class TerminalViewTest : public ::testing::Test {
 protected:
  // Saves and clears ZELNAME_ANSWERS so that scripted answers from the host environment cannot
  // answer the test's boxes; TearDown puts the old value back.
  void SetUp() override {
    const char* a = std::getenv("ZELNAME_ANSWERS");
    hadAnswers_ = a != nullptr;
    savedAnswers_ = a ? a : "";
    ::unsetenv("ZELNAME_ANSWERS");
  }
  void TearDown() override {
    // The view is cleared before the fixture destroys view_, so the program is not left holding a
    // pointer to a deleted view.
    SetView(nullptr);
    if (hadAnswers_)
      ::setenv("ZELNAME_ANSWERS", savedAnswers_.c_str(), 1);
    else
      ::unsetenv("ZELNAME_ANSWERS");
  }
  // Makes a view on the fake terminal the program's view.
  TerminalView& Use() {
    // The view reads term's settings now; a later Use() replaces it with one built from the
    // settings at that time.
    view_.reset(new TerminalView(term.Io()));
    SetView(view_.get());
    return *view_;
  }
  test::TestMachine machine;
  FakeTerminal term;
  std::unique_ptr<TerminalView> view_;
  bool hadAnswers_ = false;
  std::string savedAnswers_;
};

TEST_F(TerminalViewTest, StatusLineShowsOperationFileAndProgress) {
  // Worked cases: 50 of 200 is 25%, five of 20 cells. lblProgress at Width 500 of FullWidth 1000
  // is 50%. Without FullWidth, or with Max 0, no bar is drawn. 7 of 5 is held at 100%. At 30
  // columns the bar shrinks to 10 cells, and 1 of 3 fills three of them and shows 33%.
  struct Case {
    const char* what;
    bool bar;
    const char* fullWidth;  // FullWidth of lblProgress, nullptr: not declared
    const char* value;      // ProgressBar1 Value, or lblProgress Width
    const char* max;        // ProgressBar1 Max
    int columns;
    const char* tail;       // "" when no bar is shown
  } cases[] = {
      {"bar", true, nullptr, "50", "200", 80, " [#####...............]  25%"},
      {"strip with full width", false, "1000", "500", "", 80, " [##########..........]  50%"},
      {"strip without full width", false, nullptr, "500", "", 80, ""},
      {"more files than counted", true, nullptr, "7", "5", 80, " [####################] 100%"},
      {"nothing counted", true, nullptr, "0", "0", 80, ""},
      {"narrow terminal", true, nullptr, "1", "3", 30, " [###.......]  33%"},
  };
  for (const Case& c : cases) {
    Form f("Progress");
    AddProgressControls(f, c.bar, c.fullWidth);
    f.Set("Frame1", "Caption", "Copy");
    f.Set("Label3", "Caption", "a.txt");
    if (c.bar) {
      f.Set("ProgressBar1", "Max", c.max);
      f.Set("ProgressBar1", "Value", c.value);
    } else {
      f.Set("lblProgress", "Width", c.value);
    }
    std::string line = StatusLine(f, c.columns);
    std::string tail = c.tail;
    if (tail.empty()) {
      EXPECT_EQ(line, "Copy: a.txt") << c.what;
      continue;
    }
    // The bar stands at the right end of the line, one column short of the edge.
    EXPECT_EQ(line.size(), static_cast<size_t>(c.columns - 1)) << c.what;
    EXPECT_EQ(line.substr(0, 11), "Copy: a.txt") << c.what;
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << c.what;
    // The tail begins with a space, so the first non-space after "Copy: a.txt" (11 characters) is
    // its '['. Everything between them is padding that pushes the bar to the right.
    EXPECT_EQ(line.find_first_not_of(' ', 11), line.size() - tail.size() + 1) << c.what;
  }
}

TEST_F(TerminalViewTest, LongTextsAreCutToTheTerminal) {
  Form f("Progress");
  AddProgressControls(f, true, nullptr);
  // A \r or \n in a caption would move the terminal's cursor, so none may reach the line.
  f.Set("Frame1", "Caption", "Transfer of the runtime system\r\nto the panel");
  f.Set("Label3", "Caption",
        "d:\\VELMORA\\brevant\\oem\\hmi\\usermask\\a_very_long_name_of_a_mask_file.ini");
  f.Set("ProgressBar1", "Value", "10");
  std::string line = StatusLine(f, 60);
  // At 60 columns the line is held to 59 characters.
  EXPECT_EQ(line.size(), 59u);
  EXPECT_EQ(line.find('\r'), std::string::npos);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.substr(0, 7), "Transfe");
  // The end of the file name says most; the start gives way.
  EXPECT_NE(line.find(": ..._a_mask_file.ini ["), std::string::npos) << line;
  EXPECT_NE(line.find("]  10%"), std::string::npos) << line;
}

TEST_F(TerminalViewTest, RedrawsAtMostTenTimesASecond) {
  Use();
  Form f("Progress");
  AddProgressControls(f, true, nullptr);
  f.Show();
  f.Set("Frame1", "Caption", "Copy");
  EXPECT_EQ(term.writes, 0) << "the operation alone starts no line";
  // The first change draws at once. The other 49 come at the same fake millisecond and are held.
  for (int i = 0; i < 50; ++i) {
    f.Set("Label3", "Caption", "file" + std::to_string(i));
    f.Set("ProgressBar1", "Value", std::to_string(i));
    DoEvents();
  }
  EXPECT_EQ(term.writes, 1);
  EXPECT_EQ(term.Line().substr(0, 11), "Copy: file0");

  // 60 ms after the draw is still inside the 100 ms interval; 40 more reach it.
  term.now += 60;
  DoEvents();
  EXPECT_EQ(term.writes, 1) << "less than 100 ms after the last draw";
  term.now += 40;
  DoEvents();  // the pending changes come out at the next pump
  EXPECT_EQ(term.writes, 2);
  EXPECT_EQ(term.Line().substr(0, 12), "Copy: file49");
  EXPECT_NE(term.Line().find("]  49%"), std::string::npos);

  // After a long quiet time nothing is pending, so a pump draws nothing, yet the next change draws
  // at once without waiting for a pump.
  term.now += 1000;
  DoEvents();
  EXPECT_EQ(term.writes, 2) << "nothing changed, nothing drawn";
  f.Set("Label3", "Caption", "x");
  EXPECT_EQ(term.writes, 3);
  // The drawn text equals StatusLine at 80 columns, the fake terminal's width.
  EXPECT_EQ(term.Line(), StatusLine(f, 80));
  EXPECT_EQ(term.out.find('\n'), std::string::npos) << "one line, redrawn in place";
}

TEST_F(TerminalViewTest, AShorterLineBlanksTheRestOfTheOldOne) {
  Use();
  Form f("Progress");
  AddProgressControls(f, false, nullptr);
  f.Show();
  f.Set("Label3", "Caption", "a_long_name.txt");
  term.now += 100;
  f.Set("Label3", "Caption", "x");
  // Each draw starts with '\r'. The old line had 15 characters and the new one has 1, so 14 spaces
  // blank the rest. With an empty operation caption only the file name is shown, and 100 ms have
  // passed, so "x" is drawn at once.
  EXPECT_EQ(term.out, "\ra_long_name.txt\rx" + std::string(14, ' '));
}

TEST_F(TerminalViewTest, HidingEndsTheLineWithItsLastState) {
  Use();
  Form f("Progress");
  AddProgressControls(f, false, nullptr);
  f.Show();
  f.Set("Label3", "Caption", "a.txt");
  f.Set("Label3", "Caption", "b.txt");  // throttled
  EXPECT_EQ(term.writes, 1);
  f.Hide();
  // Hide writes the held b.txt and ends the line with '\n', so later output starts on a fresh
  // line.
  EXPECT_EQ(term.out, "\ra.txt\rb.txt\n");
  std::string before = term.out;
  f.Set("Label3", "Caption", "c.txt");
  DoEvents();
  EXPECT_EQ(term.out, before) << "a hidden form has no line";
  // The view no longer has a status form once the form is hidden.
  EXPECT_EQ(view_->StatusForm(), nullptr);

  // Unloading ends it as well; a form that was never shown draws nothing.
  f.Show();
  f.Set("Label3", "Caption", "d.txt");
  f.Unload();
  // Unload ends the line the same way Hide does.
  EXPECT_EQ(term.out.substr(term.out.size() - 7), "\rd.txt\n");
  Form hidden("Other");
  AddProgressControls(hidden, true, nullptr);
  before = term.out;
  hidden.Set("Label3", "Caption", "e.txt");
  // A form that was never shown writes nothing when it changes.
  EXPECT_EQ(term.out, before);
}

TEST_F(TerminalViewTest, WithoutTerminalNothingIsDrawn) {
  term.terminal = false;
  Use();
  Form f("Progress");
  AddProgressControls(f, true, nullptr);
  f.Show();
  f.Set("Label3", "Caption", "a.txt");
  f.Hide();
  // With no terminal, showing, changing and hiding write nothing.
  EXPECT_EQ(term.out, "");
}

TEST_F(TerminalViewTest, MessageBoxIsAPromptAnsweredByTheFirstLetter) {
  Use();
  Form f("Progress");
  AddProgressControls(f, false, nullptr);
  f.Show();
  f.Set("Label3", "Caption", "a.txt");
  // "maybe" names no button, so the view asks again and takes "n".
  term.input = {"maybe", "n"};
  int answer = MessageBox("Could not copy \r\nd:\\a.txt\r\n\r\nDo you want to quit?", kYesNo,
                          "Access is denied. Line=60");
  EXPECT_EQ(answer, kIdNo);
  EXPECT_EQ(term.reads, 2) << "an answer that is no button is asked again";
  // The status line is ended before the box.
  EXPECT_NE(term.out.find("\ra.txt\n\n== Access is denied. Line=60 ==\nCould not copy \nd:\\a.txt\n"),
            std::string::npos)
      << term.out;
  // Without a default-button flag, Enter takes the first button.
  EXPECT_NE(term.out.find("[Y]es / [N]o (Enter: Yes)? "), std::string::npos);
  // Each answer is logged to the world's dialogs.log together with where it came from.
  EXPECT_NE(test::WorldLog("dialogs.log").find("Do you want to quit? -> No (terminal)"),
            std::string::npos);

  // The line comes back below the box.
  term.now += 500;
  // 500 ms after the box, a pump redraws the full status line.
  DoEvents();
  EXPECT_EQ(term.Line(), StatusLine(f, 80));

  struct Case {
    std::deque<std::string> input;
    int style;
    int expected;
  } cases[] = {
      {{""}, kYesNo | kDefaultButton2, kIdNo},       // Enter: the default button
      {{}, kOkCancel, kIdOk},                        // end of input: the default button
      {{"  Ignore "}, kAbortRetryIgnore, kIdIgnore},  // a whole name starts with its letter
      {{"c"}, kYesNoCancel, kIdCancel},
      {{"R"}, kRetryCancel, kIdRetry},
  };
  // All cases share one view; each refills the input queue, and an empty queue acts as end of
  // input.
  for (const Case& c : cases) {
    term.input = c.input;
    EXPECT_EQ(MessageBox("Question", c.style, "t"), c.expected) << c.style;
  }
  // The end-of-input answer is logged as a default under its title in brackets.
  EXPECT_NE(test::WorldLog("dialogs.log").find("[t] Question -> OK (default)"), std::string::npos);
}

TEST_F(TerminalViewTest, ScriptedAnswersComeBeforeTheTerminal) {
  Use();
  ::setenv("ZELNAME_ANSWERS", "restart=No|Quit=Yes", 1);  // the lines themselves
  term.input = {"n"};
  // Keys are matched against the box text without regard to case and not by order. "Quit", the
  // second key, answers the first box with Yes, and the typed "n" is never read.
  EXPECT_EQ(MessageBox("Do you want to quit?", kYesNo, "VELMORA"), kIdYes);
  EXPECT_EQ(MessageBox("Restart the comuter now?", kYesNo, "VELMORA"), kIdNo);
  EXPECT_EQ(term.reads, 0);
  // A scripted answer is echoed to the terminal output as well.
  EXPECT_NE(term.out.find("MessageBox [VELMORA] Do you want to quit? -> Yes (scripted)\n"),
            std::string::npos);

  // Without a terminal a box with no scripted answer takes its default.
  term.terminal = false;
  // A new view is built so that it takes up terminal=false.
  Use();
  // With neither a terminal nor a script, the default button answers; kDefaultButton2 makes that
  // No.
  EXPECT_EQ(MessageBox("Anything else?", kYesNo | kDefaultButton2, "VELMORA"), kIdNo);
  EXPECT_EQ(term.reads, 0);
  EXPECT_NE(test::WorldLog("dialogs.log").find("Anything else? -> No (default)"),
            std::string::npos);
}

}  // namespace
}  // namespace zel::ui::posix

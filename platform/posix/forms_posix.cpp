// The Linux view. Forms get no terminal view yet; message boxes are
// answered from a script of answers (ZELNAME_ANSWERS) or take their default
// button, and every box is reported on stderr and in the world's dialogs.log.
#include <cstdio>
#include <cstdlib>

#include "platform/forms.h"
#include "platform/posix/internal.h"
#include "platform/system.h"

namespace zel::ui {

using namespace zel::posix;

namespace {

struct Button {
  int id;
  const char* name;
};

const Button kButtons[] = {{kIdOk, "OK"},       {kIdCancel, "Cancel"}, {kIdAbort, "Abort"},
                           {kIdRetry, "Retry"}, {kIdIgnore, "Ignore"}, {kIdYes, "Yes"},
                           {kIdNo, "No"}};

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

const char* NameOf(int id) {
  for (const Button& b : kButtons)
    if (b.id == id) return b.name;
  return "?";
}

// The answer of the first script line ("<text>=<button>") whose text is in
// the title or the prompt; 0 when none applies.
int ScriptedAnswer(const std::string& prompt, const std::string& title, int style) {
  const char* file = std::getenv("ZELNAME_ANSWERS");
  std::string text;
  if (!file || !*file || !ReadHostFile(file, text)) return 0;
  for (std::string line : Split(text, '\n')) {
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

std::string OneLine(std::string s) {
  s = ReplaceAll(s, "\r\n", "\\n");
  s = ReplaceAll(s, "\n", "\\n");
  return ReplaceAll(s, "\r", "\\n");
}

class PosixView : public View {
 public:
  int MessageBox(const std::string& prompt, int style, const std::string& title) override {
    int answer = ScriptedAnswer(prompt, title, style);
    if (answer == 0) answer = DefaultAnswer(style);
    std::string line =
        "MessageBox [" + OneLine(title) + "] " + OneLine(prompt) + " -> " + NameOf(answer);
    std::fprintf(stderr, "%s\n", AnsiToUtf8(line).c_str());
    AppendWorldLog("dialogs.log", sys::LocalTimeStamp() + " " + line);
    return answer;
  }
  int ScreenWidth() override { return sys::ScreenWidth(); }
  int ScreenHeight() override { return sys::ScreenHeight(); }
};

}  // namespace

View& PlatformView() {
  static PosixView view;
  return view;
}

}  // namespace zel::ui

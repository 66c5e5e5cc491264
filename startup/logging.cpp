#include "startup/logging.h"

#include "platform/files.h"
#include "platform/forms.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"

namespace zel {

void WriteLog(const std::string& file, uint64_t limit, const std::string& text) {
  IgnoreErrors([&] {
    uint64_t size = 0;
    if (files::GetSize(file, size) && size > limit) {
      std::string rotated = file + "old";
      if (files::FileExists(rotated)) files::DeleteFile(rotated);
      files::MoveFile(file, rotated, false);
    }
  });
  IgnoreErrors([&] { files::Append(file, sys::LocalTimeStamp() + "  " + text + "\r\n"); });
}

void LogLine(const std::string& text) {
  WriteLog(State().LogFile, kLogLineLimit,
           "(PID=" + std::to_string(sys::CurrentThreadId()) + ") " + text);
}

void LogCommon(const std::string& text, const std::string& file) {
  WriteLog(file, kLogCommonLimit, text);
}

void ReportError(const std::string& title, const std::string& text) {
  if (State().Interactive) {
    IgnoreErrors([&] { ui::MessageBox(text, ui::kCritical | ui::kOkOnly, title); });
    return;
  }
  if (ContainsNoCase(text, "PHeader.INI")) return;
  ui::Form* form = State().ProgressForm;
  if (form) IgnoreErrors([&] { form->Set("lblError", "Visible", "True"); });
  LogLine(title + " " + text);
  if (form && form->HasProp("lblError", "Text"))
    IgnoreErrors([&] {
      form->Set("lblError", "Text", form->Get("lblError", "Text") + "\r\n" + title + ": " + text);
    });
}

}  // namespace zel

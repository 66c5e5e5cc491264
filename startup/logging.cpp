/*
 * Writes time-stamped lines into log files, and moves a file past its size limit to its name plus
 * "old" before the next line goes in. One run at a time can claim a file, from LogRunStart to
 * LogRunEnd, and that file is not rotated while the run lasts. Once the run has written
 * kLogRunBudget bytes, ordinary lines are dropped and counted, while start, end and error lines
 * still go in. ReportError sends a failure to a message box when interactive, and otherwise to the
 * log and the progress form's lblError.
 */
#include "startup/logging.h"

#include "platform/files.h"
#include "platform/forms.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"

namespace zel {

namespace {

// The run that began in a log file: it is not rotated away under itself.
struct LogRun {
  // Empty when no run is going on; otherwise the log file the run claimed.
  std::string file;
  // Bytes of every line appended to the run's file, start, end and error lines included; WriteLog
  // compares this with kLogRunBudget.
  uint64_t written = 0;
  uint64_t leftOut = 0;
};

LogRun& Run() {
  // A function-local static: one run per process, shared by every caller in this file.
  static LogRun run;
  return run;
}

bool InRun(const std::string& file) { return !Run().file.empty() && EqualNoCase(Run().file, file); }

// For example, a 4500-character text keeps its first 4000 characters and gets " ...[500 more
// characters cut]".
std::string Cut(const std::string& text) {
  if (text.size() <= kLogTextLimit) return text;
  return text.substr(0, kLogTextLimit) + " ...[" + std::to_string(text.size() - kLogTextLimit) +
         " more characters cut]";
}

void Rotate(const std::string& file, uint64_t limit) {
  IgnoreErrors([&] {
    uint64_t size = 0;
    if (files::GetSize(file, size) && size > limit) {
      std::string rotated = file + "old";
      // The previous rotated copy is deleted first, so only one older file is kept; any failure
      // here is swallowed and the line is still appended.
      if (files::FileExists(rotated)) files::DeleteFile(rotated);
      files::MoveFile(file, rotated, false);
    }
  });
}

void Append(const std::string& file, const std::string& text) {
  std::string line = sys::LocalTimeStamp() + "  " + Cut(text) + "\r\n";
  if (InRun(file)) Run().written += line.size();
  IgnoreErrors([&] { files::Append(file, line); });
}

std::string Prefixed(const std::string& text) {
  return "(PID=" + std::to_string(sys::CurrentThreadId()) + ") " + text;
}

// Start, end and error lines go in whatever the run has written.
void LogKeptLine(const std::string& text) { Append(State().LogFile, Prefixed(text)); }

}  // namespace

void WriteLog(const std::string& file, uint64_t limit, const std::string& text) {
  if (InRun(file)) {
    // Past the budget the line is only counted, for LogRunEnd; no rotation is tried while the run
    // holds the file.
    if (Run().written > kLogRunBudget) {
      ++Run().leftOut;
      return;
    }
  } else {
    Rotate(file, limit);
  }
  Append(file, text);
}

void LogLine(const std::string& text) { WriteLog(State().LogFile, kLogLineLimit, Prefixed(text)); }

void LogRunStart(const std::string& text) {
  Run() = LogRun();
  // The size limit is applied once, here, before the file is claimed; after that WriteLog never
  // rotates it.
  Rotate(State().LogFile, kLogLineLimit);
  Run().file = State().LogFile;
  LogKeptLine(text);
}

void ResetLogRun() { Run() = LogRun(); }

void LogRunEnd(const std::string& text) {
  if (Run().leftOut > 0)
    LogKeptLine("(" + std::to_string(Run().leftOut) + " log lines of this run were left out)");
  LogKeptLine(text);
  Run() = LogRun();
}

void LogCommon(const std::string& text, const std::string& file) {
  WriteLog(file, kLogCommonLimit, text);
}

void ReportError(const std::string& title, const std::string& text) {
  if (State().Interactive) {
    // Interactive errors raise ErrorBoxesShown, not ErrorsReported, so they never enter the run's
    // error count.
    ++State().ErrorBoxesShown;
    IgnoreErrors([&] { ui::MessageBox(text, ui::kCritical | ui::kOkOnly, title); });
    return;
  }
  // Unattended, a text naming PHeader.INI in any case is neither counted, logged nor shown.
  if (ContainsNoCase(text, "PHeader.INI")) return;
  ++State().ErrorsReported;
  ui::Form* form = State().ProgressForm;
  if (form) IgnoreErrors([&] { form->Set("lblError", "Visible", "True"); });
  LogKeptLine(title + " " + text);
  if (form && form->HasProp("lblError", "Text"))
    IgnoreErrors([&] {
      form->Set("lblError", "Text", form->Get("lblError", "Text") + "\r\n" + title + ": " + text);
    });
}

}  // namespace zel

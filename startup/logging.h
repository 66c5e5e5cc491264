// zelname.log: one line per entry, rotated to zelname.logold by size.
#pragma once
#include <cstdint>
#include <string>

namespace zel {

constexpr uint64_t kLogLineLimit = 200000;
constexpr uint64_t kLogCommonLimit = 250000;
// A logged text longer than this is cut, with a mark that says so.
constexpr size_t kLogTextLimit = 4000;
// What a run writes into LogFile once it has begun: further ordinary lines
// are left out (and counted); start, end and error lines always go in.
constexpr uint64_t kLogRunBudget = 2000000;

// Appends time stamp, two blanks and text as one line; first moves a file
// larger than limit to its name + "old", but never while a run that began
// in that file goes on (its start line and errors stay together). Never
// fails towards the caller.
void WriteLog(const std::string& file, uint64_t limit, const std::string& text);
// "(PID=<thread id>) " + text into LogFile.
void LogLine(const std::string& text);
// The run's start line into LogFile: the size limit applies here, then the
// run keeps its file until it ends.
void LogRunStart(const std::string& text);
// The run's end line, with the count of lines left out when there were any.
void LogRunEnd(const std::string& text);
// No run going on (tests).
void ResetLogRun();
// text without prefix into file.
void LogCommon(const std::string& text, const std::string& file);

// Interactive: a message box. Unattended: the log and the red error box
// lblError of the progress form.
void ReportError(const std::string& title, const std::string& text);

}  // namespace zel

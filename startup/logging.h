// zelname.log: one line per entry, rotated to zelname.logold by size.
#pragma once
#include <cstdint>
#include <string>

namespace zel {

constexpr uint64_t kLogLineLimit = 200000;
constexpr uint64_t kLogCommonLimit = 250000;

// Appends time stamp, two blanks and text as one line; first moves a file
// larger than limit to its name + "old". Never fails towards the caller.
void WriteLog(const std::string& file, uint64_t limit, const std::string& text);
// "(PID=<thread id>) " + text into LogFile.
void LogLine(const std::string& text);
// text without prefix into file.
void LogCommon(const std::string& text, const std::string& file);

// Interactive: a message box. Unattended: the log and the red error box
// lblError of the progress form.
void ReportError(const std::string& title, const std::string& text);

}  // namespace zel

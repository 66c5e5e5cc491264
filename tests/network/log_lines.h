// The log's lines without their time stamps and "(PID=n) " prefixes.
#pragma once
#include <string>
#include <vector>

namespace zel::test {

// Splits the log at CRLF. Each line loses everything up to and including its first double blank,
// then a leading "(PID=n) " up to the first ") ". For example, "t  (PID=7) ZELNAME END" gives
// "ZELNAME END", and a line without a double blank is kept whole. A last line without CRLF is
// still taken. A log that ends in CRLF adds no empty line, because start then reaches log.size().
inline std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    size_t text = line.find("  ");
    line = text == std::string::npos ? line : line.substr(text + 2);
    if (line.compare(0, 5, "(PID=") == 0 && line.find(") ") != std::string::npos)
      line.erase(0, line.find(") ") + 2);
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

// The lines that begin with prefix.
inline std::vector<std::string> LinesStarting(const std::vector<std::string>& lines,
                                              const std::string& prefix) {
  // Lines shorter than the prefix never match, because compare sees fewer characters than
  // prefix.size().
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

// Only a match of the whole line counts. A line that merely contains the text does not.
inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

}  // namespace zel::test

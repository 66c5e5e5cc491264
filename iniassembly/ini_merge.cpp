/*
 * Reads fragment lines through ReadSource and turns them into entries with ParseIniFragment. The
 * entries go to profile::WriteStrings as one batch of changes, or the lines are concatenated onto
 * a target file. Each public function runs inside a Procedure with numbered steps. Read failures
 * are reported under a separate label that names the file.
 */
#include "iniassembly/ini_merge.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/settings.h"

namespace zel {

namespace {

const char* const kWriteLabel = "WriteIniDataFromFileToFile";
const char* const kAppendLabel = "AppendFileToOrgFile";

// Reads the lines of a source that exists; reports under "<label> Error
// opening file <path>" when it cannot be read.
bool ReadSource(const char* label, const std::string& path, int line,
                std::vector<std::string>& lines) {
  // This gets its own Procedure, whose label carries the path, so a read failure names the file.
  Procedure open(std::string(label) + " Error opening file " + path);
  return open.Step(line, [&] { Check(ReadLines(path, lines)); });
}

}  // namespace

std::vector<IniEntry> ParseIniFragment(const std::vector<std::string>& lines,
                                       std::vector<std::string>* badHeaders) {
  std::vector<IniEntry> entries;
  std::string section;
  bool inSection = false;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    // "[Main] x" gives section "Main". "[Main", with no "]", gives "Main" too and is recorded as a
    // bad header.
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string::npos) {
        if (badHeaders) badHeaders->push_back(line);
        section = line.substr(1);
      } else {
        section = line.substr(1, close - 1);
      }
      inSection = true;
      continue;
    }
    // Only a ";" in the first column makes a comment. " ;x=1" still yields an entry, with key
    // ";x".
    if (line[0] == ';') continue;
    size_t eq = line.find('=');
    // Lines before the first header are dropped, as are lines without "=". "a=b=c" splits at the
    // first "=", giving key "a" and value "b=c".
    if (eq == std::string::npos || !inSection) continue;
    entries.push_back(IniEntry{section, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
  }
  return entries;
}

void WriteIniDataFromFileToFile(const std::string& source, const std::string& target, bool remove) {
  Procedure p(kWriteLabel);
  // Removing from a file that is not there would create it empty.
  if (remove && !files::FileExists(target)) return;
  if (!files::FileExists(source)) return;

  std::vector<std::string> lines;
  if (!ReadSource(kWriteLabel, source, 30, lines)) return;

  std::vector<std::string> badHeaders;
  std::vector<IniEntry> entries = ParseIniFragment(lines, &badHeaders);
  // Bad headers are reported at step 40, but the fragment's entries are still written.
  for (const std::string& header : badHeaders)
    p.Fail(40, "Section header without \"]\" in " + source + ": " + header);

  // A fragment without entries leaves the target untouched; it is not even read.
  if (entries.empty()) return;
  std::vector<profile::core::Change> changes;
  changes.reserve(entries.size());
  for (const IniEntry& e : entries) {
    if (remove)
      changes.push_back({e.Section, e.Key, std::nullopt});
    else
      changes.push_back({e.Section, e.Key, e.Value});
  }
  // One read and one replacement of the target for the whole fragment.
  p.Step(50, [&] { Check(profile::WriteStrings(changes, target)); });
}

void MergeIniFile(const std::string& source, const std::string& target) {
  WriteIniDataFromFileToFile(source, target, false);
}

void RemoveIniEntries(const std::string& source, const std::string& target) {
  WriteIniDataFromFileToFile(source, target, true);
}

void AppendFileToOrgFile(const std::string& source, const std::string& target) {
  Procedure p(kAppendLabel);
  if (!files::FileExists(source)) return;

  std::vector<std::string> lines;
  if (!ReadSource(kAppendLabel, source, 20, lines)) return;

  std::string text;
  // Each line is preceded by CRLF and a final CRLF is added. {"a","b"} becomes "\r\na\r\nb\r\n",
  // so the text starts on a new line even after an unterminated last line.
  for (const std::string& line : lines) text += "\r\n" + line;
  p.Step(30, [&] { Check(files::Append(target, text + "\r\n")); });
}

}  // namespace zel

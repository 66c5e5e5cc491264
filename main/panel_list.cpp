/*
 * Reads a hand-written panel list into a PanelList, checking every line before it returns, and
 * builds the texts a finished run writes back. ParsePanelList splits the text at line feeds, Words
 * cuts each line's comment off and splits it at blanks, and each first word is taken as parallel=
 * or as a \\NAME panel with its values. PanelResultFileText wraps the summary table in comment
 * lines and adds the panels without a job, so the result file reads again as a list.
 */
#include "main/panel_list.h"

#include <cstdio>

#include "platform/text.h"
#include "systemtransfer/preflight.h"

namespace zel {

namespace {

// A computer name as a share path takes it: letters, digits, "-", "_" and
// "." (a DNS name or an address).
bool ValidPanelName(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.')) return false;
  return true;
}

// The words of a line without its comment: a "#" or ";" that begins a word
// begins the comment.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // The loop runs one place past the end with a blank there, so the last word is pushed like the
  // others. A carriage return counts as a blank, so CRLF lines need no separate handling.
  for (size_t i = 0; i <= line.size(); ++i) {
    char c = i < line.size() ? line[i] : ' ';
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      continue;
    }
    // Only a # or ; that begins a word opens the comment: "a#b" stays one word, while "7 #x" gives
    // just "7".
    if (word.empty() && (c == '#' || c == ';')) break;
    word += c;
  }
  return words;
}

// -1, the mark of no staged delivery, prints as "-".
std::string Cell(long long n) { return n < 0 ? "-" : std::to_string(n); }

std::string Pad(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string PadLeft(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

bool ParsePanelList(const std::string& text, const PanelListUse& use, PanelList& list,
                    std::string& error) {
  list = PanelList();
  std::vector<std::string> lines = Split(text, '\n');
  bool parallelSeen = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Counted from 1, as an editor shows lines; refuse stores "line <n>: <reason>" and returns
    // false.
    const int number = static_cast<int>(i + 1);
    auto refuse = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    std::string line = lines[i];
    // Any control character but tab and CR is refused, so a file that is not text is not read as a
    // list.
    for (unsigned char c : line)
      if (c < 0x20 && c != '\t' && c != '\r') return refuse("holds a character that is no text");
    std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    if (StartsWithNoCase(words[0], "parallel=")) {
      if (words.size() > 1) return refuse("\"" + words[1] + "\" after " + words[0]);
      if (parallelSeen) return refuse("parallel= is given twice");
      std::string n = words[0].substr(9);
      // The length is checked before stoi, so a long number cannot overflow it: "parallel=04"
      // gives 4, while "parallel=0" and "parallel=17" are refused.
      if (n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(n) < 1 || std::stoi(n) > kMaxParallelPanels)
        return refuse("parallel= takes a number of 1 to " + std::to_string(kMaxParallelPanels) +
                      ", not \"" + n + "\"");
      list.parallel = std::stoi(n);
      parallelSeen = true;
      continue;
    }
    if (!StartsWith(words[0], "\\\\"))
      return refuse("\"" + words[0] + "\" is no panel (a panel is written \\\\PANEL1)");
    ListedPanel panel;
    panel.name = words[0].substr(2);
    panel.line = number;
    if (!ValidPanelName(panel.name))
      return refuse("\"" + words[0] +
                    "\" is no panel name (letters, digits, \"-\", \"_\" and \".\" after \\\\)");
    // Names compare without case, so \\panel1 after \\PANEL1 is refused, naming the line of the
    // first.
    for (const ListedPanel& other : list.panels)
      if (EqualNoCase(other.name, panel.name))
        return refuse(words[0] + " is listed twice (first in line " + std::to_string(other.line) + ")");
    for (size_t w = 1; w < words.size(); ++w) {
      const std::string& v = words[w];
      if (StartsWithNoCase(v, "address=")) {
        if (!use.systemTransfer) return refuse("address= is for a system transfer only");
        if (panel.hasAddress) return refuse("address= is given twice");
        // An empty address= still counts as given: hasAddress is set, the check below is skipped,
        // and PanelCommand passes the empty address instead of the command line's.
        panel.hasAddress = true;
        panel.address = v.substr(8);
        if (!panel.address.empty() && !ControlAddressFits(panel.address, use.qz))
          return refuse("the control address \"" + panel.address + "\" is not a number" +
                        (use.qz ? " nor an IPv4 address" : ""));
      } else if (StartsWithNoCase(v, "keep=")) {
        if (panel.hasKeep) return refuse("keep= is given twice");
        panel.hasKeep = true;
        panel.keep = v.substr(5);
        if (panel.keep != "0" && panel.keep != "1")
          return refuse("keep= takes 1 (keep the panel's own configuration files) or 0, not \"" +
                        panel.keep + "\"");
      } else {
        return refuse("\"" + v + "\" is no value of a panel (" +
                      (use.systemTransfer ? "address= and keep=" : "keep=") + ")");
      }
    }
    list.panels.push_back(panel);
  }
  // A list of only comments and parallel= names no panel and is refused as a whole, without a line
  // number.
  if (list.panels.empty()) {
    error = "the list names no panel";
    return false;
  }
  return true;
}

// The extension goes only when its dot lies after the last slash, so a dot in a folder name stays.
// "C:\lists\line4.txt" gives "C:\lists\line4.result.txt", and that file used as a list gives the
// same name again, since ".result" is dropped before it is added.
std::string PanelListResultFile(const std::string& listPath) {
  std::string base = listPath;
  size_t slash = base.find_last_of("\\/");
  size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
  if (EndsWithNoCase(base, ".result")) base.erase(base.size() - 7);
  return base + ".result.txt";
}

std::string PanelListLogFolder(const std::string& listPath) {
  std::string result = PanelListResultFile(listPath);
  return result.substr(0, result.size() - std::string(".result.txt").size()) + ".logs";
}

std::string PanelSummaryTable(const std::vector<ListedPanel>& panels,
                              const std::vector<PanelOutcome>& outcomes) {
  // The name column is as wide as the longest \\NAME and never narrower than its heading "panel".
  size_t nameWidth = 5;
  for (const ListedPanel& p : panels) nameWidth = std::max(nameWidth, p.Prefix().size());
  std::string out = Pad("panel", nameWidth) + "  " + Pad("result", 10) + "  " + PadLeft("files", 6) +
                    "  " + PadLeft("bytes", 11) + "  " + PadLeft("seconds", 7) + "  first error\n";
  for (size_t i = 0; i < panels.size() && i < outcomes.size(); ++i) {
    const PanelOutcome& o = outcomes[i];
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", o.seconds);
    out += Pad(panels[i].Prefix(), nameWidth) + "  " + Pad(o.result, 10) + "  " +
           PadLeft(Cell(o.files), 6) + "  " + PadLeft(Cell(o.bytes), 11) + "  " +
           PadLeft(seconds, 7) + (o.firstError.empty() ? "" : "  " + o.firstError) + "\n";
  }
  return out;
}

std::string PanelResultFileText(const std::string& heading, const PanelList& list,
                                const std::vector<PanelOutcome>& outcomes) {
  std::string out;
  // Heading and table go out as "# " lines, which Words reads as comments, so only the lines below
  // count when the file is read as a list.
  for (const std::string& line : Split(heading, '\n')) out += "# " + line + "\r\n";
  out += "#\r\n";
  for (const std::string& row : Split(PanelSummaryTable(list.panels, outcomes), '\n'))
    if (!row.empty()) out += "# " + row + "\r\n";
  out += "#\r\n# A run with this file as its list serves the panels below, which did not get "
         "their job.\r\n";
  // Written only when it differs from the default, which a reread list gets anyway.
  if (list.parallel != kDefaultParallelPanels)
    out += "parallel=" + std::to_string(list.parallel) + "\r\n";
  for (size_t i = 0; i < list.panels.size() && i < outcomes.size(); ++i) {
    // When every panel got its job, no panel line is written, and the file read as a list is
    // refused as naming no panel.
    if (outcomes[i].GotJob()) continue;
    const ListedPanel& p = list.panels[i];
    std::string line = p.Prefix();
    if (p.hasAddress) line += "  address=" + p.address;
    if (p.hasKeep) line += "  keep=" + p.keep;
    out += line + "\r\n";
  }
  return out;
}

}  // namespace zel

// A panel list: the panels of one transfer run, one a line, for people who
// edit it by hand.
//
//   # Line 4, machines 1 to 6         a comment (# or ;), also after a value
//   parallel=4                        panels served at a time (1 to 16)
//   \\PANEL1
//   \\PANEL2   address=7              the control address of a system transfer
//   \\PANEL3   address=7  keep=1      and its KeepOEMFiles value
//
// The whole list is read and checked before any panel is touched; the
// first bad line is refused with its number.
#pragma once
#include <string>
#include <vector>

namespace zel {

inline constexpr int kDefaultParallelPanels = 4;
inline constexpr int kMaxParallelPanels = 16;

struct ListedPanel {
  std::string name;  // the panel's computer name, without the backslashes
  int line = 0;
  bool hasAddress = false;
  std::string address;
  bool hasKeep = false;
  std::string keep;
  // "\\" + name
  std::string Prefix() const { return "\\\\" + name; }
};

struct PanelList {
  std::vector<ListedPanel> panels;
  int parallel = kDefaultParallelPanels;
};

// What the list is for: the system transfer takes control addresses, the
// project transfer does not; qz: the install type reaches the control
// over Ethernet (an IPv4 address is a control address then).
struct PanelListUse {
  bool systemTransfer = false;
  bool qz = false;
};

// Reads the list's text; false with "line <n>: <reason>" (or the reason
// for the whole list) in error.
bool ParsePanelList(const std::string& text, const PanelListUse& use, PanelList& list,
                    std::string& error);

// Files beside the list: the result ("<name>.result.txt"; the result of a
// result file replaces it) and the folder of the panels' logs
// ("<name>.logs").
std::string PanelListResultFile(const std::string& listPath);
std::string PanelListLogFolder(const std::string& listPath);

// How a panel's transfer ended.
struct PanelOutcome {
  std::string result;  // "job staged", "refused", "failed", "cancelled"
  long long files = -1, bytes = -1;  // of the staged delivery; -1: none
  double seconds = 0;
  std::string firstError;
  bool GotJob() const { return result == "job staged"; }
};
inline constexpr char kJobStaged[] = "job staged";
inline constexpr char kPanelRefused[] = "refused";
inline constexpr char kPanelFailed[] = "failed";
inline constexpr char kPanelCancelled[] = "cancelled";

// The summary table (one row per panel), as printed and as the result
// file's comments hold it.
std::string PanelSummaryTable(const std::vector<ListedPanel>& panels,
                              const std::vector<PanelOutcome>& outcomes);
// The result file: a heading, the table as comments, then the panels that
// did not get their job as list lines with their values, so the file is
// the list of a second run.
std::string PanelResultFileText(const std::string& heading, const PanelList& list,
                                const std::vector<PanelOutcome>& outcomes);

}  // namespace zel

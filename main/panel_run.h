// A transfer to a line of panels: "TransferProject|<window>|@<list>|..."
// and "TransferSystem|<window>|@<list>|...". The program is single-threaded
// and its copy-job engine, log and staging folder are program-wide, so each
// panel is served by a process of its own: the run starts this program once
// per panel ("PanelRun|<member file>"), a bounded number at a time, each
// with its own log beside the list, its own staging folder and manifest on
// its panel, and its own end. The run's questions are asked once, before
// the first panel; the member file carries the answers to each panel's
// process and brings its result back.
#pragma once
#include <optional>
#include <string>

#include "main/cmdline.h"

namespace zel {

// The command word of a panel's process.
inline constexpr char kPanelRunWord[] = "PanelRun|";

// Whether the field that names the panel names a list ("@<path>").
bool NamesPanelList(const std::string& panelField);

// Runs the transfer of cmd (TransferProject or TransferSystem) for every
// panel of its list. Returns the number of panels that did not get their
// job (the program's exit code).
int RunPanelList(const ConfigCommand& cmd);

// ---- a panel's process ----

struct PanelMember {
  std::string file;     // the member file
  std::string command;  // the transfer's command line for this one panel
  std::string log;      // this panel's log
};

// The member file of a panel's process when t (the trimmed command line,
// its outer quotes dropped) is "PanelRun|<file>" and the run that started
// it still runs; problem says why not when t is such a line.
std::optional<PanelMember> PanelMemberOf(const std::string& t, std::string& problem);
// From here the panel's process shows nothing: its questions take the
// run's answers, its errors go into its log and its result.
void BeginPanelMember(const PanelMember& member);
// The transfer's result (the copy run's code) into the member file, with
// what the run found: the job staged or not, files and bytes, errors.
void EndPanelMember(int result);
// True in a panel's process.
bool InPanelMember();

}  // namespace zel

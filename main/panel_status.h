// "Status|\\PANEL1" and "Status|@<list>": what each panel holds, read over
// its shares without changing anything: the staged job (type, when staged,
// the manifest's digest), the installed runtime and project versions and
// the last records of its installation history.
#pragma once
#include <string>
#include <vector>

namespace zel {

inline constexpr char kStatusWord[] = "Status|";
// Records of the history a status shows, newest last.
inline constexpr size_t kStatusRecords = 5;

// The status of one panel ("\\" + name) as text lines.
std::vector<std::string> PanelStatusLines(const std::string& panelPrefix);

// Runs the Status form: t begins with "Status|". Prints the status, logs
// it and lists it in the progress dialog while a message box says what was
// read.
// Returns the number of panels that could not be read.
int RunPanelStatus(const std::string& t);

}  // namespace zel

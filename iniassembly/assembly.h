// Assembly of the panel application's configuration files from their
// fragment families in the OEM folder. Every procedure takes the OEM folder
// (ending in a backslash), shows its step in lblInfo2 of the progress form and
// reports failures under its own label. Missing fragments are skipped.
#pragma once
#include <string>
#include <vector>

namespace zel {

// regie.ini, melvox.ini, zel.ini: the fragments merged key by key, weakest
// first, into the existing file.
void Regie_Bearbeitung(const std::string& oemFolder);
void MELVOX_Bearbeitung(const std::string& oemFolder);
void ZEL_Bearbeitung(const std::string& oemFolder);
// hmi\version.ini rebuilt as the text of its fragments one after the other.
void AufbauVersionIni(const std::string& oemFolder);
// language\re_<language>.ini: its fragments merged key by key.
void BuildLanguageIni(const std::string& oemFolder, const std::string& language);
// language\sk_<L>.txt rebuilt as sk_<L>.tmp + sk_<L>.hmi for every sk_*.hmi
// that has a .tmp beside it.
void BuildStandardScreens(const std::string& oemFolder);

// Switches the display task's start-up entry and key 8.0 off when the
// project has no task screen, or takes those entries out otherwise. Has no
// error handler: a failure throws Failure for the caller's step to report.
void AdjustKeyStartup(const std::string& oemFolder);

// Numbers of the lines of file that contain "[" and whose first quoted name
// is name (without regard to case), in file order: the leading number of the
// three characters after the line's first one. Lines without a quoted name
// do not count. Throws Failure when the file cannot be read.
std::vector<std::string> FindSectionNumbers(const std::string& name, const std::string& file);

}  // namespace zel

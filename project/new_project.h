// New project and project update on the engineering PC: the runtime file
// set, the softkey texts, the PROFIBUS list and the runtime's project
// scripts, and the checks that keep a project folder safe from bad input.
#pragma once
#include <string>
#include <vector>

namespace zel {

// The production data acquisition settings an update writes into the
// project's mdebdeax.ini and mdebdeax.org.
struct MdeSetting {
  const char* section;
  const char* key;
  const char* value;
};
extern const MdeSetting kMdeSettings[3];

// Mode words the runtime's project scripts receive.
inline constexpr char kNewProjectMode[] = "NEW_Project";
inline constexpr char kUpdateProjectMode[] = "UPDATE_Project";

// Queues the runtime file set from runtime (ending in a backslash) into
// target, creates the icon folders and adjusts the trigger-script settings
// at once.
void CopyFilesToProject(const std::string& runtime, const std::string& target, bool connection,
                        bool update, const std::string& languages, const std::string& profibusMark);
// Runs <runtime>project\<name>\<name>.bat "<project>" <mode> for every
// subfolder, one after the other, each awaited as long as it runs. The
// dialog's Cancel ends the running script, and no further one starts.
void RunProjectScripts(const std::string& runtime, const std::string& project,
                       const std::string& mode);
void AddMissingSoftkeyFiles(const std::string& runtime, const std::string& project,
                            const std::string& languages);
void BuildSoftkeyFile(const std::string& runtime, const std::string& project,
                      const std::string& code);
void MergeProfibusFile(const std::string& runtime, const std::string& project);

// Why an ini file of the project or the runtime cannot be used ("" when it
// can, or when it is missing): unreadable, no text, or no section at all.
// The text is read as the profile functions read it (a Unicode file too).
std::string IniFileProblem(const std::string& path);
// Why a run must not start on these folders (both ending in a backslash):
// a folder that is no project's (ProjectFolderProblem), the runtime lacks
// files or holds damaged ones, the project's settings are damaged, or the
// project folder cannot be written. "" when it may. A new project's folder
// is made here when only its last level is missing.
std::string ProjectInputProblem(const std::string& runtime, const std::string& project,
                                bool update);

enum class FolderListing { kListed, kMissing, kUnlistable };
// Plain files directly in folder (any attributes). A folder that exists
// but cannot be listed is told from a missing one (the error stays).
FolderListing RootFiles(const std::string& folder, std::vector<std::string>& names);
// After a failed new project: deletes the files directly in the project
// folder that were not there before the run. A folder it cannot list
// keeps every file.
void CleanUpNewProject(const std::string& project, const std::vector<std::string>& before);

}  // namespace zel

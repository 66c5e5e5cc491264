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
// subfolder, one after the other.
void RunProjectScripts(const std::string& runtime, const std::string& project,
                       const std::string& mode);
void AddMissingSoftkeyFiles(const std::string& runtime, const std::string& project,
                            const std::string& languages);
void BuildSoftkeyFile(const std::string& runtime, const std::string& project,
                      const std::string& code);
void MergeProfibusFile(const std::string& runtime, const std::string& project);

// Why an ini file of the project or the runtime cannot be used ("" when it
// can, or when it is missing): unreadable, no text, or no section at all.
std::string IniFileProblem(const std::string& path);
// Why a run must not start on these folders (both ending in a backslash):
// the runtime lacks files or holds damaged ones, the project's settings are
// damaged, or the project folder cannot be written. "" when it may. A new
// project's folder is made here when only its last level is missing.
std::string ProjectInputProblem(const std::string& runtime, const std::string& project,
                                bool update);
// Why a folder must not become a new project (its root files go after a
// failed run): empty, a drive root, the runtime folder itself, the Windows
// folder, or no runtime folder named. "" when it may.
std::string NewProjectFolderProblem(const std::string& project, const std::string& runtime);
// Plain files directly in folder (any attributes); empty when it cannot be listed.
std::vector<std::string> RootFiles(const std::string& folder);
// After a failed new project: deletes the files directly in the project
// folder that were not there before the run.
void CleanUpNewProject(const std::string& project, const std::vector<std::string>& before);

}  // namespace zel

// The errors of an installation run outlive a restart of Windows in the
// middle of it: every restart point saves them as InstallErrors in the job
// file first, and the next run of the job shows them.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zel {

// Reports the errors a run before a restart saved in jobFile (into the
// progress form's error box); from here on the run counts its own on top of
// them. Returns their number.
int32_t TakeOverRunErrors(const std::string& jobFile);
// Saves the errors of the run so far, with those taken over, into jobFile;
// called right before a restart of Windows. Nothing when there are none.
void SaveRunErrorsBeforeRestart(const std::string& jobFile);
// The errors of the run so far, with those taken over.
int32_t RunErrorCount();
// Shows again an error that a run before a restart noted in detail (it is
// among the errors taken over): it is not counted a second time.
void ReportCarriedError(const std::string& title, const std::string& text);
// Key of the job file (section GLOBAL): the main installation of the job
// ended with errors ("1"); written with OnlyAddOnJobs=1.
inline constexpr char kMainInstallationFailedKey[] = "MainInstallationFailed";
// Ends the main installation in one write of jobFile: OnlyAddOnJobs=1, the
// run's errors and, when there are any, MainInstallationFailed=1. False,
// with the error, when the file does not take it.
bool MarkMainInstallationDone(const std::string& jobFile);

// Writes values into section GLOBAL of jobFile together with the run's
// errors (InstallErrors, when there are any) in one write of the file: the
// job never moves on without its errors. False, with the error, when the
// file does not take it; it is then unchanged.
bool WriteJobStateWithErrors(const std::string& jobFile,
                             const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace zel

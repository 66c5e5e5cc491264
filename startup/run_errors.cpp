/*
 * Keeps one error count for an installation job across restarts of Windows. The count is the
 * errors taken over from InstallErrors in the job file plus the unattended errors that ReportError
 * has counted since the takeover. RunErrorsFrom marks that starting point. Before a restart the
 * total is saved back into the job file, and every write of the job's state carries it along.
 */
#include "startup/run_errors.h"

#include <cstdint>

#include "platform/profile.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/install_history.h"
#include "startup/logging.h"
#include "startup/settings.h"

namespace zel {

namespace {
const char kKey[] = "InstallErrors";
}

int32_t TakeOverRunErrors(const std::string& jobFile) {
  ProgramState& s = State();
  long long carried =
      OrDefault(0LL, [&] { return LeadingNumber(ReadIni("GLOBAL", kKey, "0", jobFile)); });
  // Zero, negative or out-of-range values count as none.
  s.CarriedRunErrors = carried > 0 && carried < INT32_MAX ? static_cast<int32_t>(carried) : 0;
  if (s.CarriedRunErrors > 0)
    ReportError("Init", std::to_string(s.CarriedRunErrors) +
                            " error(s) occured before the restart (check " + s.LogFile + ")");
  // Taken after the report above, so that report, which raised ErrorsReported itself, is not
  // counted on top of the carried errors. For example, with 3 carried, ErrorsReported going 4 to
  // 5, and two later errors making 7, the count is 3 + (7 - 5) = 5.
  s.RunErrorsFrom = s.ErrorsReported;
  return s.CarriedRunErrors;
}

int32_t RunErrorCount() {
  const ProgramState& s = State();
  return s.CarriedRunErrors + (s.ErrorsReported - s.RunErrorsFrom);
}

void ReportCarriedError(const std::string& title, const std::string& text) {
  ProgramState& s = State();
  const int32_t before = s.ErrorsReported;
  ReportError(title, text);
  // Moves the starting point by as much as ReportError counted (0 when interactive), so the run's
  // count stays the same.
  s.RunErrorsFrom += s.ErrorsReported - before;
}

bool WriteJobStateWithErrors(const std::string& jobFile,
                             const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<profile::core::Change> changes;
  for (const auto& v : values) changes.push_back({"GLOBAL", v.first, v.second});
  const int32_t errors = RunErrorCount();
  // Goes into the same change list as the values, so the job file gets both or neither.
  if (errors > 0) changes.push_back({"GLOBAL", kKey, std::to_string(errors)});
  if (!OrDefault(false, [&] { return profile::WriteStrings(changes, jobFile); })) return false;
  if (errors > 0)
    LogLine("InstallErrors=" + std::to_string(errors) + " noted in the job file");
  return true;
}

bool MarkMainInstallationDone(const std::string& jobFile) {
  std::vector<std::pair<std::string, std::string>> values = {{"OnlyAddOnJobs", "1"}};
  if (RunErrorCount() > 0) values.push_back({kMainInstallationFailedKey, "1"});
  return WriteJobStateWithErrors(jobFile, values);
}

void SaveRunErrorsBeforeRestart(const std::string& jobFile) {
  // History: the job's record says it waits for the restart.
  history::NoteRestartAhead();
  const int32_t errors = RunErrorCount();
  if (errors <= 0) return;
  bool saved = OrDefault(
      false, [&] { return profile::WriteString("GLOBAL", kKey, std::to_string(errors), jobFile); });
  // Without the note the next run would end clean: the log keeps the count.
  LogLine(saved ? "InstallErrors=" + std::to_string(errors) + " noted in the job file"
                : "ERROR the run's " + std::to_string(errors) + " error(s) could not be noted in " +
                      jobFile + " (InstallErrors)");
}

}  // namespace zel

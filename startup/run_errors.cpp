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
  s.CarriedRunErrors = carried > 0 && carried < INT32_MAX ? static_cast<int32_t>(carried) : 0;
  if (s.CarriedRunErrors > 0)
    ReportError("Init", std::to_string(s.CarriedRunErrors) +
                            " error(s) occured before the restart (check " + s.LogFile + ")");
  s.RunErrorsFrom = s.ErrorsReported;
  return s.CarriedRunErrors;
}

void SaveRunErrorsBeforeRestart(const std::string& jobFile) {
  ProgramState& s = State();
  // History: the job's record says it waits for the restart.
  history::NoteRestartAhead();
  const int32_t errors = s.CarriedRunErrors + (s.ErrorsReported - s.RunErrorsFrom);
  if (errors <= 0) return;
  bool saved = OrDefault(
      false, [&] { return profile::WriteString("GLOBAL", kKey, std::to_string(errors), jobFile); });
  // Without the note the next run would end clean: the log keeps the count.
  LogLine(saved ? "InstallErrors=" + std::to_string(errors) + " noted in the job file"
                : "ERROR the run's " + std::to_string(errors) + " error(s) could not be noted in " +
                      jobFile + " (InstallErrors)");
}

}  // namespace zel

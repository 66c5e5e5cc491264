// Program-wide state, set up by Main and read by every subsystem.
#pragma once
#include <cstdint>
#include <string>

namespace zel {
namespace ui {
class Form;
}

struct ProgramState {
  std::string LogFile;
  std::string WindowsDir = "e:\\winnt.40";
  std::string BrevantPath = "f:\\";  // always ends in a backslash
  std::string LanguageFile;
  int64_t ParentWindow = 0;
  std::string KeepOemFilesValue;
  bool UseProjectLanguages = false;
  bool DebugMode = false;
  bool Interactive = false;
  // Set for the QZ install types; never reset during a run.
  bool QzInstallation = false;
  // The staging folder a transfer is filling on the panel (over its share).
  std::string CurrentStagingFolder;
  // The raw command line the program was started with.
  std::string CommandLine;
  // The form whose lblError receives unattended error reports.
  ui::Form* ProgressForm = nullptr;
  // Error messages shown in boxes (they stay out of the log); counted for
  // the run's end line.
  int32_t ErrorBoxesShown = 0;
  // Questions put to the user (a failed copy, a setting, a cancel); counted
  // for the run's end line too.
  int32_t QuestionsShown = 0;
  // Errors reported into lblError and the log: a run that had any is undone.
  int32_t ErrorsReported = 0;
  // An installation run's errors across restarts: those a run before the
  // restart saved, and where this run's own count began.
  int32_t CarriedRunErrors = 0;
  int32_t RunErrorsFrom = 0;
};

ProgramState& State();
// Back to the values at program start (tests).
void ResetState();

}  // namespace zel

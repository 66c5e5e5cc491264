// The command-line forms of the program.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zel {

// Network tool forms: a double quote, then SetNetConfigXP, GetNetConfig or
// SetNetConfig, fields separated by bars.
struct NetToolCommand {
  std::vector<std::string> fields;  // quotes removed; field 0 is the word
  bool getNetConfig = false;        // the line begins with the quoted GetNetConfig
};
std::optional<NetToolCommand> ParseNetToolForm(const std::string& rawCommandLine);

// Task-stop forms: "Standalone" or "Brevant" at the very beginning.
struct TaskStopCommand {
  std::string sectionPrefix;  // "TASKSTOP_Alone_" or "TASKSTOP_Brevant_"
  std::string endLine;
};
std::optional<TaskStopCommand> ParseTaskStopForm(const std::string& t);

enum class ConfigMode {
  TransferSystem,
  MakeNewProject,
  TransferProject,
  UpdateProject,
  TransferSystemVersionNew,
  TransferSystemVersionOLD,
};
const char* ConfigModeWord(ConfigMode mode);

struct ConfigCommand {
  ConfigMode mode;
  std::vector<std::string> fields;  // T split at "|"
  int64_t parentWindow = 0;
  // The field at index, "" when missing.
  std::string Field(size_t index) const;
};
// t is the trimmed command line with its outer quotes dropped.
std::optional<ConfigCommand> ParseConfigMode(const std::string& t);

// Step 14 of the start-up: a leading and then a trailing double quote
// dropped.
std::string DropOuterQuotes(std::string t);

}  // namespace zel

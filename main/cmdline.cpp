/*
 * Recognizes the command-line forms: the quoted network-tool form, the task-stop form and the
 * configuration modes. Each has its own parse, which returns nullopt when the text is not that
 * form. Fields are split on "|", and ConfigCommand::Field gives "" past the last field.
 */
#include "main/cmdline.h"

#include "platform/text.h"

namespace zel {

std::optional<NetToolCommand> ParseNetToolForm(const std::string& raw) {
  static const char* const kWords[] = {"SetNetConfigXP", "GetNetConfig", "SetNetConfig"};
  if (raw.empty() || raw[0] != '"') return std::nullopt;
  std::string rest = raw.substr(1);
  bool any = false;
  // "SetNetConfigXP" also starts with "SetNetConfig", so the word order does not change the
  // result.
  for (const char* word : kWords) any = any || StartsWithNoCase(rest, word);
  if (!any) return std::nullopt;
  NetToolCommand cmd;
  std::string unquoted;
  // Every double quote goes, not only the outer ones. "\"GetNetConfig|a|\"b\"" becomes
  // GetNetConfig|a|b before splitting.
  for (char c : raw)
    if (c != '"') unquoted += c;
  cmd.fields = Split(unquoted, '|');
  cmd.getNetConfig = StartsWithNoCase(rest, "GetNetConfig");
  return cmd;
}

std::optional<TaskStopCommand> ParseTaskStopForm(const std::string& t) {
  // This is a case-sensitive prefix test, unlike the NoCase ones used for the other forms.
  if (StartsWith(t, "Standalone")) return TaskStopCommand{"TASKSTOP_Alone_", "ZELNAME END (Standalone)"};
  if (StartsWith(t, "Brevant")) return TaskStopCommand{"TASKSTOP_Brevant_", "ZELNAME END (Brevant)"};
  return std::nullopt;
}

const char* ConfigModeWord(ConfigMode mode) {
  switch (mode) {
    case ConfigMode::TransferSystem: return "TransferSystem|";
    case ConfigMode::MakeNewProject: return "MakeNewProject|";
    case ConfigMode::TransferProject: return "TransferProject|";
    case ConfigMode::UpdateProject: return "UpdateProject|";
    case ConfigMode::TransferSystemVersionNew: return "TransferSystemVersionNew|";
    // This is the only word without a trailing "|". Any text starting with it matches, and it gets
    // no fields.
    case ConfigMode::TransferSystemVersionOLD: return "TransferSystemVersionOLD";
  }
  return "";
}

std::string ConfigCommand::Field(size_t index) const {
  return index < fields.size() ? fields[index] : std::string();
}

std::optional<ConfigCommand> ParseConfigMode(const std::string& t) {
  // Every word but the last ends in "|". So "TransferSystem|" cannot match
  // "TransferSystemVersionNew|..." despite coming first.
  static const ConfigMode kOrder[] = {
      ConfigMode::TransferSystem,           ConfigMode::MakeNewProject,
      ConfigMode::TransferProject,          ConfigMode::UpdateProject,
      ConfigMode::TransferSystemVersionNew, ConfigMode::TransferSystemVersionOLD,
  };
  for (ConfigMode mode : kOrder) {
    if (!StartsWithNoCase(t, ConfigModeWord(mode))) continue;
    ConfigCommand cmd{mode, {}, 0};
    if (mode != ConfigMode::TransferSystemVersionOLD) {
      cmd.fields = Split(t, '|');
      // "MakeNewProject|1234|x" gives fields MakeNewProject, 1234, x, and the parent window is
      // taken from "1234".
      cmd.parentWindow = LeadingNumber(cmd.Field(1));
    }
    return cmd;
  }
  return std::nullopt;
}

// At most one quote is removed at each end, and each end is handled on its own, so "\"a" becomes
// "a".
std::string DropOuterQuotes(std::string t) {
  if (!t.empty() && t.front() == '"') t.erase(0, 1);
  if (!t.empty() && t.back() == '"') t.pop_back();
  return t;
}

}  // namespace zel

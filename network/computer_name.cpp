/*
 * Checks and sets the computer name. CheckComputerName holds the format rules.
 * RefusedNewComputerName and SetMyComputerName both treat an empty name, or the current one
 * compared without case, as no change, so only real changes are checked. SetMyComputerName logs
 * its entry and exit, and WriteRebootIni marks that a restart is needed.
 */
#include "network/computer_name.h"

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/settings.h"

namespace zel {

namespace {

const char kTcpipParameters[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

bool NameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::string CheckComputerName(const std::string& name) {
  if (name.empty()) return "the computer name is empty";
  if (name.size() > 15) return "computer name '" + name + "' is longer than 15 characters";
  bool digitsOnly = true;
  for (char c : name) {
    if (!NameCharacter(c))
      return "computer name '" + name +
             "' holds characters other than letters, digits, '-' and '_'";
    digitsOnly = digitsOnly && c >= '0' && c <= '9';
  }
  // This is tested only after every character has passed, so "1234" is refused but "12a" is
  // accepted.
  if (digitsOnly) return "computer name '" + name + "' is only digits";
  return "";
}

std::string RefusedNewComputerName(const std::string& name) {
  if (name.empty()) return "";
  std::string current;
  // When the current name cannot be read, the check runs even for an unchanged name.
  if (OrDefault(false, [&] { return sys::GetComputerName(current); }) && EqualNoCase(name, current))
    return "";
  return CheckComputerName(name);
}

bool SetMyComputerName(const std::string& name, bool useExtendedCall, std::string* failure) {
  const std::string log = State().LogFile;
  LogCommon(">>>>> SetMyComputerName(" + name + ", " + (useExtendedCall ? "True" : "False") + ")",
            log);
  bool changed = false;
  std::string current;
  // An unreadable current name counts as empty, so any non-empty name is tried.
  if (!OrDefault(false, [&] { return sys::GetComputerName(current); })) current.clear();
  std::string bad = name.empty() ? "" : CheckComputerName(name);
  if (name.empty() || EqualNoCase(name, current)) {
    // Nothing to change.
  } else if (!bad.empty()) {
    LogCommon("SetMyComputerName() ERROR " + bad + "; the computer name stays '" + current + "'",
              log);
    if (failure) *failure = bad;
  } else {
    // system.ini gets the new name before the set call, whatever that call returns.
    IgnoreErrors([&] { WriteIni("network", "computername", name, "c:\\net\\system.ini"); });
    if (useExtendedCall) {
      changed = OrDefault(false, [&] { return sys::SetComputerNameEx(name); });
      // The error text is taken right after the call, before LogCommon runs.
      std::string why = changed ? "" : LastErrorText();
      LogCommon(
          std::string("SetMyComputerName() SetComputerNameEx() returned:") + (changed ? "1" : "0"),
          log);
      if (!changed && failure) *failure = "SetComputerNameEx failed: " + why;
    } else {
      bool ok = OrDefault(false, [&] { return sys::SetComputerName(name); });
      std::string why = ok ? "" : LastErrorText();
      LogCommon(std::string("SetMyComputerName() SetComputerName() returned:") + (ok ? "1" : "0"),
                log);
      if (ok) {
        IgnoreErrors([&] {
          // Hostname is written only after a successful SetComputerName and only when the key
          // exists; a failure here still leaves changed true.
          if (registry::KeyExists(registry::Hive::LocalMachine, kTcpipParameters))
            registry::WriteString(registry::Hive::LocalMachine, kTcpipParameters, "Hostname", name);
        });
        changed = true;
      } else if (failure) {
        *failure = "SetComputerName failed: " + why;
      }
    }
  }
  // This is true only when a set call succeeded; a refused name or a failing call leaves it false.
  LogCommon(std::string("<<<<< SetMyComputerName() return:") + (changed ? "True" : "False"), log);
  return changed;
}

void WriteRebootIni() {
  IgnoreErrors(
      [] { WriteIni("GLOBAL", "Reboot", "1", WithBackslash(files::ProgramDir()) + "reboot.ini"); });
}

}  // namespace zel

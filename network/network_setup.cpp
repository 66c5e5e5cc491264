/*
 * Applies the NETWORK section of prefs.ini during an installation. The computer name is checked
 * first. Then the addresses go to the adapter through WMI on Windows XP, or into the card's
 * registry key elsewhere. Then the name is set, and a changed name leads to a restart of Windows.
 * Each failure goes through Report, which shows it and appends it to NetworkError in the job file,
 * so that CarriedNetworkError can give it back after the restart.
 */
#include "network/network_setup.h"

#include "network/adapter_config.h"
#include "network/addresses.h"
#include "network/computer_name.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/run_errors.h"
#include "startup/settings.h"
#include "startup/versions.h"

namespace zel {

namespace {

const char kPrefs[] = "f:\\oem\\hmi\\prefs.ini";
const char kLabel[] = "PruefenSetzenRechnerName";

std::string Prefs(const char* key, const char* fallback) {
  return ReadIni("NETWORK", key, fallback, kPrefs);
}

// Systems before Windows XP: the card's TCP/IP values in the registry.
std::string SetNetConfigRegistry(bool dhcp, const std::string& ip, const std::string& mask,
                                 const std::string& gateway, uint32_t dhcpStart) {
  using registry::Hive;
  if (!dhcp) {
    std::string bad = CheckStaticAddresses(ip, mask, gateway);
    if (!bad.empty()) return bad;
  }
  std::string failure;
  std::string card = Prefs("NETWORKCARD", "E100B1");
  std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + card + "\\Parameters\\Tcpip";
  if (OrDefault(false, [&] { return registry::KeyExists(Hive::LocalMachine, key); })) {
    auto multi = [&](const char* name, const std::string& text) {
      registry::Value v;
      v.type = registry::Type::MultiString;
      v.items = {text};
      return registry::WriteValue(Hive::LocalMachine, key, name, v);
    };
    // The writes stop at the first failure, starting with EnableDHCP, so later values may keep
    // their old contents.
    bool ok = registry::WriteDword(Hive::LocalMachine, key, "EnableDHCP", dhcp ? 1 : 0) &&
              multi("SubnetMask", mask) && multi("IPAddress", ip) &&
              multi("DefaultGateway", gateway);
    if (!ok) failure = "HKLM\\" + key + " cannot be written: " + LastErrorText();
  } else {
    failure = "the network card '" + card + "' has no key HKLM\\" + key;
  }
  const std::string dhcpKey = "SYSTEM\\CurrentControlSet\\Services\\DHCP";
  // The DHCP service's Start value is written even when the card key is missing or its writes
  // failed: 2 with DHCP, 4 without.
  IgnoreErrors([&] {
    if (registry::KeyExists(Hive::LocalMachine, dhcpKey))
      registry::WriteDword(Hive::LocalMachine, dhcpKey, "Start", dhcpStart);
  });
  return failure;
}

void Report(const std::string& text, const std::string& jobFile) {
  ReportError(kLabel, text);
  IgnoreErrors([&] {
    // Failures accumulate: a noted "A" and a new "B" become "A; B".
    std::string noted = ReadIni("GLOBAL", "NetworkError", "", jobFile);
    WriteIni("GLOBAL", "NetworkError", noted.empty() ? text : noted + "; " + text, jobFile);
  });
}

}  // namespace

bool PruefenSetzenRechnerName(ui::Form& window, const std::string& jobFile) {
  LogLine("PruefenSetzenRechnerName() >>>>>");
  // Only the exact text "0", or a missing key, turns the set-up off.
  if (Prefs("AKTIV", "0") == "0") {
    LogLine("PruefenSetzenRechnerName() <<<<< (NETWORK-AKTIV=0)");
    return false;
  }
  const bool isXP = GetOsName() == "Windows XP";
  std::string enableDhcp = Prefs("EnableDHCP", "0");
  std::string mask = Prefs("SubnetMask", "255.255.255.0");
  std::string ip = Prefs("IPAddress", "1.1.1.0");
  std::string gateway = Prefs("DefaultGateway", "");
  std::string metric = Prefs("Metric", "20");
  // Only a leading number of 1 means DHCP: "1" enables it, "2" does not.
  const bool dhcp = LeadingNumber(enableDhcp) == 1;
  uint32_t dhcpStart = 4;  // disabled
  if (dhcp) {
    // The fixed values from prefs.ini are dropped, so the registry gets zero addresses and no
    // gateway.
    ip = "0.0.0.0";
    mask = "0.0.0.0";
    gateway.clear();
    dhcpStart = 2;  // automatic
  }

  std::string newName = Prefs("ComuterName", "");
  // This is checked before any adapter change, so a name that cannot be one leaves both the
  // addresses and the name untouched.
  std::string badName = RefusedNewComputerName(newName);
  if (!badName.empty()) {
    LogLine("PruefenSetzenRechnerName() ERROR " + badName +
            "; the network settings and the computer name stay as they are");
    Report("computer name not set: " + badName + "; the network settings were not applied either",
           jobFile);
    LogLine("PruefenSetzenRechnerName() <<<<<");
    return false;
  }

  std::string failure;
  // The metric as prefs.ini gives it: "Metric=" would become 0.
  std::string badMetric = isXP && !dhcp ? CheckGatewayMetric(metric, gateway) : "";
  // A bad metric skips only the adapter change; the computer name is still set below.
  if (!badMetric.empty()) {
    LogLine("PruefenSetzenRechnerName() ERROR " + badMetric +
            "; the network settings are left as they were");
    failure = badMetric;
  } else {
    // Without DHCP the metric has passed the check, so its value of 1 to 9999 fits LeadingInt16.
    failure =
        isXP ? SetNetConfigXP(LeadingInt32(enableDhcp), ip, mask, gateway, LeadingInt16(metric), "")
             : SetNetConfigRegistry(dhcp, ip, mask, gateway, dhcpStart);
  }
  if (!failure.empty()) Report("network settings not applied: " + failure, jobFile);

  std::string nameFailure;
  // The name is set even when the addresses failed; on XP the extended call is used.
  bool changed = SetMyComputerName(newName, isXP, &nameFailure);
  if (!nameFailure.empty()) Report("computer name not set: " + nameFailure, jobFile);

  bool result = false;
  if (changed) {
    long long bootMode =
        LeadingNumber(ReadIni("ZEL103", "BootMode", "0", State().WindowsDir + "\\system.ini"));
    auto restart = [&](const char* line) {
      // The run's errors are saved before the restart so that the next run can report them.
      SaveRunErrorsBeforeRestart(jobFile);
      IgnoreErrors([] { sys::EnableShutdownPrivilege(); });
      LogLine(line);
      IgnoreErrors([] { sys::ExitWindows(6, 0xFFFFFFFFu); });
    };
    // With a nonzero BootMode the user decides: only Yes restarts and makes the result true. With
    // 0 the restart begins without asking.
    if (bootMode != 0) {
      IgnoreErrors([&] {
        window.BringToTop();
        window.Hide();
        window.Refresh();
      });
      // A message box that cannot be shown counts as No, so no restart follows.
      int answer = OrDefault<int>(ui::kIdNo, [] {
        return ui::MessageBox(
            "You must shut down and restart your computer before the new settings will take "
            "effect.\r\n\r\nDo you want to restart the comuter now?",
            ui::kYesNo | ui::kExclamation, "VELMORA Project Installation");
      });
      if (answer == ui::kIdYes) {
        restart("PruefenSetzenRechnerName() <<<<< (BootMode=1 -> ExitWindowsEx)");
        result = true;
      }
    } else {
      restart("PruefenSetzenRechnerName() <<<<< (BootMode=0 -> ExitWindowsEx)");
      result = true;
    }
  }
  LogLine("PruefenSetzenRechnerName() <<<<<");
  return result;
}

std::string CarriedNetworkError(const std::string& jobFile) {
  return ReadIni("GLOBAL", "NetworkError", "", jobFile);
}

}  // namespace zel

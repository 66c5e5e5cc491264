// The TCP/IP settings of one network adapter through WMI: choosing the
// adapter, setting it, and saving or applying the network settings file
// vantrixnetcfg.ini. Every line goes into the log without the PID prefix.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/wmi.h"

namespace zel {

// The adapter's Win32_NetworkAdapterConfiguration object. With an empty
// network name the adapter is chosen by CARD_DESCRIPTION and CARD_NETWORK
// of the panel's prefs.ini, or by the panel's base version.
// searched (when given): what the search looked for, as messages name it
// ("network name 'Local Area Connection'", "card description 'Intel'", or
// both).
std::optional<wmi::Object> GetNetworkAdapterConfig(const std::string& logFile,
                                                   const std::string& networkName,
                                                   std::string* searched = nullptr);

// dhcp 1: addresses and DNS servers by DHCP; anything else: the fixed
// addresses (blank-separated, one mask each; an empty mask is
// 255.255.255.0) and gateways with the metric (1 to 9999). Bad addresses
// or a bad metric are refused before the adapter is touched, and a refused
// change puts the previous settings back; when they cannot all be put back
// the failure says so. "" when everything went through; otherwise what
// failed.
std::string SetNetConfigXP(int32_t dhcp, const std::string& ipAddress,
                           const std::string& subnetMask, const std::string& gateway,
                           int16_t metric, const std::string& networkName);

// Writes the adapter's settings into section ACTUAL of file: of each list
// the first IPv4 entry (with the mask or metric at its place).
void getNetConfigToFile(const std::string& networkName, const std::string& file);
// Applies section TARGET of file: addresses, then the computer name.
void setNetConfigFromFile(const std::string& networkName, const std::string& file);

// The value itself when it is null, else its first element.
wmi::Value FirstOrNull(const wmi::Value& value);

// Where the settings file is when none is named: cfg\vantrixnetcfg.ini
// beside the program's folder appl; else in the program's folder.
std::string DefaultNetConfigFile();

}  // namespace zel

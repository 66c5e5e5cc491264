/*
 * Reads and changes an adapter's IPv4 settings through WMI (Win32_NetworkAdapter and
 * Win32_NetworkAdapterConfiguration) and logs every step. GetNetworkAdapterConfig finds the
 * adapter by card description and/or connection name, taking them from prefs.ini or a base-version
 * default when no name is given. SetNetConfigXP checks the addresses first, then switches the
 * adapter to DHCP or to static addresses and gateways, and puts the remembered settings back when
 * a call is refused. getNetConfigToFile writes the current settings to the ACTUAL section of an
 * ini file; setNetConfigFromFile checks that file's TARGET section, applies it through
 * SetNetConfigXP, and sets the computer name. Each public routine runs its work as numbered
 * Procedure steps whose errors go to the log.
 */
#include "network/adapter_config.h"

#include <functional>
#include <vector>

#include "network/addresses.h"
#include "network/computer_name.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/settings.h"

namespace zel {

namespace {

using Line = std::function<void(const std::string&)>;

// Each line is appended to the given log file through LogCommon.
Line LogTo(const std::string& file) {
  return [file](const std::string& text) { LogCommon(text, file); };
}

// A property as the log shows it: a null reads as "".
std::string Text(const wmi::Object& o, const char* name) {
  // An absent, null or empty property reads as "", otherwise its first item.
  auto it = o.props.find(name);
  if (it == o.props.end() || it->second.null || it->second.items.empty()) return "";
  return it->second.items[0];
}

const wmi::Value& Prop(const wmi::Object& o, const char* name) {
  // A static null lets a missing property be returned by reference like a present one.
  static const wmi::Value kNull;
  auto it = o.props.find(name);
  return it == o.props.end() ? kNull : it->second;
}

// WMI booleans may arrive as "True", "1" or "-1".
bool IsTrue(const std::string& v) { return EqualNoCase(v, "True") || v == "1" || v == "-1"; }

std::string Join(const std::vector<std::string>& items, const char* sep = " ") {
  std::string s;
  // The separator goes only between items: {"a","b"} gives "a b".
  for (const std::string& i : items) s += (s.empty() ? "" : sep) + i;
  return s;
}

// What a method call gave: its return value, or why the call itself failed
// (logged by the procedure).
struct Answer {
  std::optional<long> value;
  std::string error;
  // 0 is success, 1 success with a restart of Windows to follow.
  bool Succeeded() const { return value && (*value == 0 || *value == 1); }
  std::string Outcome(const char* method) const {
    return value ? std::string(method) + " returned " + std::to_string(*value)
                 : std::string(method) + " could not be called: " + error;
  }
};

// The method runs inside a Procedure step. A failed call records its error before throwing, so the
// returned Answer then has an error and no value.
Answer Call(Procedure& p, int step, const wmi::Object& config, const char* method,
            const wmi::Values& args) {
  Answer answer;
  p.Step(step, [&] {
    long value = 0;
    if (!wmi::CallMethod(config.path, method, args, value)) {
      answer.error = LastErrorText();
      throw Failure(answer.error);
    }
    answer.value = value;
  });
  return answer;
}

// The settings an adapter had before it was changed.
struct Previous {
  bool dhcp = false;
  // These are parallel lists: masks[i] belongs to ips[i], and metrics[i] belongs to gateways[i].
  std::vector<std::string> ips, masks, gateways, metrics;
};

Previous Remember(const wmi::Object& config) {
  Previous p;
  const wmi::Value& dhcp = Prop(config, "DHCPEnabled");
  // DHCP counts as on only when the property is present, not null, and its first item reads true.
  p.dhcp = !dhcp.null && !dhcp.items.empty() && IsTrue(dhcp.items[0]);
  auto items = [&](const char* name) {
    const wmi::Value& v = Prop(config, name);
    return v.null ? std::vector<std::string>() : v.items;
  };
  // Only the IPv4 entries can be put back (newer systems list IPv6 too).
  std::vector<std::string> ips = items("IPAddress"), masks = items("IPSubnet");
  std::vector<std::string> gateways = items("DefaultIPGateway"),
                           metrics = items("GatewayCostMetric");
  uint32_t a;
  for (size_t i = 0; i < ips.size(); ++i) {
    if (!ParseIPv4(ips[i], a)) continue;
    p.ips.push_back(ips[i]);
    // An address without a matching mask gets 255.255.255.0.
    p.masks.push_back(i < masks.size() ? masks[i] : "255.255.255.0");
  }
  for (size_t i = 0; i < gateways.size(); ++i) {
    if (!ParseIPv4(gateways[i], a)) continue;
    p.gateways.push_back(gateways[i]);
    // A gateway without a metric at its position takes the last listed metric, or "1" when none is
    // listed. For gateways {g1,g2,g3} and metrics {"10"}, each gets "10".
    p.metrics.push_back(i < metrics.size() ? metrics[i] : metrics.empty() ? "1" : metrics.back());
  }
  return p;
}

// Where the first IPv4 entry of a list property is (0 when it has none):
// newer systems list their IPv6 addresses first.
size_t FirstIPv4(const wmi::Value& list) {
  uint32_t a;
  for (size_t i = 0; i < list.items.size(); ++i)
    if (ParseIPv4(list.items[i], a)) return i;
  // This also gives 0 when no entry is IPv4, so EntryAt then reads position 0.
  return 0;
}

// The entry of a list property at position at; FirstOrNull when it has
// none there.
wmi::Value EntryAt(const wmi::Value& list, size_t at) {
  if (!list.null && at < list.items.size()) return wmi::Value::Scalar(list.items[at]);
  // A null list stays null; an empty list makes FirstOrNull throw.
  return FirstOrNull(list);
}

wmi::Values GatewayArgs(const std::vector<std::string>& gateways,
                        const std::vector<std::string>& metrics) {
  // The metrics go along only with a non-empty gateway list; an empty list clears the gateways.
  wmi::Values args{{"DefaultIPGateway", wmi::Value::Array(gateways)}};
  if (!gateways.empty()) args["GatewayCostMetric"] = wmi::Value::Array(metrics);
  return args;
}

// Puts the previous settings back after a refused change, so the adapter
// never keeps half of the new ones. addressChanged: the new address may
// have reached the adapter. False when the adapter could not be put back
// as it was.
bool Restore(Procedure& p, const wmi::Object& config, const Previous& old, bool addressChanged,
             const Line& line) {
  line("SetNetConfigXP() restoring the previous settings (DHCP:" +
       std::string(old.dhcp ? "1" : "0") + " IP:" + Join(old.ips) + " SubnetM:" + Join(old.masks) +
       " Gateway:" + Join(old.gateways) + ")");
  bool ok;
  // An adapter that used DHCP is only switched back to DHCP; its addresses came from DHCP.
  if (old.dhcp) {
    Answer r = Call(p, 110, config, "EnableDHCP", {});
    if (r.value)
      line("SetNetConfigXP() restore .EnableDHCP() returned: " + std::to_string(*r.value));
    ok = r.Succeeded();
  } else {
    // A static adapter without an IPv4 address (a cable unplugged) has none
    // to put back: the new one stays when it got through.
    ok = true;
    // The result is reported as not whole, but the gateways are still set back below.
    if (old.ips.empty() && addressChanged) {
      line(
          "SetNetConfigXP() restore: the adapter had no IPv4 address to put back; it keeps the "
          "new one");
      ok = false;
    }
    if (!old.ips.empty()) {
      Answer r = Call(p, 120, config, "EnableStatic",
                      {{"IPAddress", wmi::Value::Array(old.ips)},
                       {"SubnetMask", wmi::Value::Array(old.masks)}});
      if (r.value)
        line("SetNetConfigXP() restore .EnableStatic(" + Join(old.ips) + ", " + Join(old.masks) +
             ") returned: " + std::to_string(*r.value));
      ok = r.Succeeded();
    }
    // In the static case the old gateways are always set back, even when the list is empty, which
    // clears them.
    Answer g = Call(p, 130, config, "SetGateways", GatewayArgs(old.gateways, old.metrics));
    if (g.value)
      line("SetNetConfigXP() restore .SetGateways(" + Join(old.gateways) + " ," +
           Join(old.metrics) + ") returned: " + std::to_string(*g.value));
    ok = ok && g.Succeeded();
  }
  if (!ok) line("SetNetConfigXP() ERROR the previous settings could not be put back completely");
  return ok;
}

// Names what was searched for the failure text. When both are empty, it names an empty network
// name.
std::string Searched(const std::string& description, const std::string& network) {
  std::string card = "card description '" + description + "'";
  std::string name = "network name '" + network + "'";
  if (!description.empty() && !network.empty()) return card + " and " + name;
  return description.empty() ? name : card;
}

// Appended to the failure text when Restore returned false.
const char kNotWhole[] = "; the previous settings could not be put back completely";

// Accepts one leading sign and digits around trimmed blanks: " -1 " passes, while "1x" and "" do
// not.
bool Digits(const std::string& s) {
  std::string t = Trim(s);
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.erase(0, 1);
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// A null value passes through, an empty list throws Failure, and otherwise the first item is
// returned as a scalar.
wmi::Value FirstOrNull(const wmi::Value& value) {
  if (value.null) return value;
  if (value.items.empty()) throw Failure("Subscript out of range");
  return wmi::Value::Scalar(value.items[0]);
}

std::string DefaultNetConfigFile() {
  std::string dir = files::ProgramDir();
  // A program in "...\appl" uses the sibling cfg folder, so "C:\x\appl" gives
  // "C:\x\cfg\vantrixnetcfg.ini"; 5 is the length of "\appl". Otherwise the file lies beside the
  // program.
  if (EndsWithNoCase(dir, "\\appl"))
    return dir.substr(0, dir.size() - 5) + "\\cfg\\vantrixnetcfg.ini";
  return WithBackslash(dir) + "vantrixnetcfg.ini";
}

std::optional<wmi::Object> GetNetworkAdapterConfig(const std::string& logFile,
                                                   const std::string& networkName,
                                                   std::string* searched) {
  Line line = LogTo(logFile);
  line(">>>>> GetNetworkAdapterConfig(" + networkName + ")");
  Procedure p("GetNetworkAdapterConfig", [&](const std::string& text) {
    line("Error in GetNetworkAdapterConfig(): " + text);
  });

  std::string description, network = networkName;
  // The description and name are read from prefs.ini only when the caller gave no network name; a
  // given name is searched alone.
  p.Step(20, [&] {
    if (!network.empty()) return;
    std::string prefs = State().BrevantPath + "oem\\hmi\\prefs.ini";
    description = ReadIni("NETWORK", "CARD_DESCRIPTION", "", prefs);
    network = ReadIni("NETWORK", "CARD_NETWORK", "", prefs);
    if (description.empty() && network.empty()) {
      std::string base = ReadBaseVersion();
      size_t v5xp = base.find("V5XP");
      // The default name depends on the base version: "Company Network" when "V5XP" appears after
      // its start or it begins with "KRT7-V3", otherwise "Local Area Connection".
      network = (v5xp != std::string::npos && v5xp > 0) || StartsWith(base, "KRT7-V3")
                    ? "Company Network"
                    : "Local Area Connection";
    }
  });
  line("GetNetworkAdapterConfig() Card:'" + description + "' Network:'" + network + "'");
  // This is filled before the search, so the caller can name the search even when no adapter is
  // found.
  if (searched) *searched = Searched(description, network);

  std::optional<wmi::Object> adapter, partial;
  p.Step(40, [&] {
    std::vector<wmi::Object> adapters;
    Check(wmi::Query(
        "SELECT * FROM Win32_NetworkAdapter WHERE NetConnectionStatus Is Not NULL And MACAddress "
        "Is Not NULL",
        adapters));
    // With both criteria, the name must contain the description and the connection ID the network.
    // With only a description, the name must contain it. With only a network, an exact ID match
    // wins, and the first ID that merely contains it is kept as a fallback.
    for (const wmi::Object& a : adapters) {
      std::string name = Text(a, "Name"), id = Text(a, "NetConnectionID");
      line("GetNetworkAdapterConfig() Adapter.Name:" + name + " Adapter.NetConnectionID:" + id);
      if (!description.empty() && !network.empty()) {
        if (ContainsNoCase(name, description) && ContainsNoCase(id, network)) {
          adapter = a;
          break;
        }
      } else if (!description.empty()) {
        if (ContainsNoCase(name, description)) {
          adapter = a;
          break;
        }
      } else if (EqualNoCase(id, network)) {
        adapter = a;
        break;
      } else if (!partial && ContainsNoCase(id, network)) {
        partial = a;
      }
    }
  });
  if (!adapter) adapter = partial;
  if (!adapter) {
    line("GetNetworkAdapterConfig() ERROR NO Adapter FOUND AdapterIndex:-1");
    return std::nullopt;
  }
  // The index from the adapter selects its configuration object in the next query.
  std::string index = Text(*adapter, "Index");
  line("GetNetworkAdapterConfig() Adapter FOUND AdapterIndex:" + index);
  std::optional<wmi::Object> config;
  p.Step(50, [&] {
    std::vector<wmi::Object> configs;
    Check(wmi::Query("Select * From Win32_NetworkAdapterConfiguration where Index =" + index,
                     configs));
    // With no configuration, the step fails and config stays empty, so the caller gets no object.
    if (configs.empty()) throw Failure("Not found");
    config = configs[0];
  });
  line("<<<<< GetNetworkAdapterConfig()");
  return config;
}

// Returns the first failure as text, or "" when every call succeeded.
std::string SetNetConfigXP(int32_t dhcp, const std::string& ipAddress,
                           const std::string& subnetMask, const std::string& gateway,
                           int16_t metric, const std::string& networkName) {
  const std::string log = State().LogFile;
  Line line = LogTo(log);
  line(">>>>> SetNetConfigXP( DHCP:" + std::to_string(dhcp) + " IP:" + ipAddress +
       " SubnetM:" + subnetMask + " Gateway:" + gateway + " Metric:" + std::to_string(metric) +
       " NetworkName:" + networkName + ")");
  std::string failure;
  Procedure p("SetNetConfigXP",
              [&](const std::string& text) { line("ERROR in SetNetConfigXP(): " + text); });
  // Only the first reason is kept; later ones appear only in the log.
  auto fail = [&](const std::string& why) {
    if (failure.empty()) failure = why;
  };

  // Only 1 means DHCP; any other value sets static addresses.
  const bool useDhcp = dhcp == 1;
  std::string mask = subnetMask.empty() ? "255.255.255.0" : subnetMask;
  // Bad addresses never reach the adapter.
  std::string bad = useDhcp ? "" : CheckStaticAddresses(ipAddress, mask, gateway);
  if (bad.empty() && !useDhcp) bad = CheckGatewayMetric(std::to_string(metric), gateway);
  std::optional<wmi::Object> config;
  if (!bad.empty()) {
    line("SetNetConfigXP() ERROR " + bad + "; the adapter is left as it was");
    fail(bad);
  } else {
    std::string searched = "network name '" + networkName + "'";
    p.Step(20, [&] { config = GetNetworkAdapterConfig(log, networkName, &searched); });
    // When the lookup step throws, config stays empty and this failure is reported too.
    if (!config) fail("no network adapter found for " + searched + " (see the log)");
  }

  if (config && useDhcp) {
    Answer r = Call(p, 30, *config, "EnableDHCP", {});
    if (r.value) line("SetNetConfigXP() .EnableDHCP() returned: " + std::to_string(*r.value));
    if (r.Succeeded()) {
      // Without arguments the DNS servers come from DHCP too.
      Answer d = Call(p, 40, *config, "SetDNSServerSearchOrder", {});
      if (d.value)
        line("SetNetConfigXP() .SetDNSServerSearchOrder() returned: " + std::to_string(*d.value));
      if (!d.Succeeded()) fail(d.Outcome("SetDNSServerSearchOrder"));
    } else {
      // The adapter is still as it was; its DNS servers stay with it.
      line("SetNetConfigXP() .EnableDHCP() failed: the DNS servers are left as they were");
      fail(r.Outcome("EnableDHCP"));
    }
  } else if (config) {
    // The settings are taken before EnableStatic, so Restore can put back what the adapter had.
    Previous old = Remember(*config);
    // Several addresses and masks may be given, separated by blanks.
    Answer r = Call(p, 50, *config, "EnableStatic",
                    {{"IPAddress", wmi::Value::Array(SplitBlanks(ipAddress))},
                     {"SubnetMask", wmi::Value::Array(SplitBlanks(mask))}});
    if (r.value)
      line("SetNetConfigXP() .EnableStatic(" + ipAddress + ", " + mask +
           ") returned: " + std::to_string(*r.value));
    if (!r.Succeeded()) {
      // A refusal changes nothing; a call that failed may have.
      const bool whole = Restore(p, *config, old, !r.value, line);
      fail(r.Outcome("EnableStatic") + (whole ? "" : kNotWhole));
    } else {
      Answer g;
      if (!gateway.empty()) {
        g = Call(p, 60, *config, "SetGateways",
                 GatewayArgs(SplitBlanks(gateway), {std::to_string(metric)}));
        if (g.value)
          line("SetNetConfigXP() .SetGateways(" + gateway + " ," + std::to_string(metric) +
               ") returned: " + std::to_string(*g.value));
      } else {
        g = Call(p, 70, *config, "SetGateways", GatewayArgs({}, {}));
        if (g.value)
          line("SetNetConfigXP() .SetGateways(" + gateway +
               ") returned: " + std::to_string(*g.value));
      }
      if (!g.Succeeded()) {
        // EnableStatic succeeded, so the new address has reached the adapter.
        const bool whole = Restore(p, *config, old, true, line);
        fail(g.Outcome("SetGateways") + (whole ? "" : kNotWhole));
      }
    }
  }
  line("<<<<< SetNetConfigXP()");
  return failure;
}

// The procedure logs a failed step and then runs the following ones, so one unreadable property
// does not stop the rest of the file being written.
void getNetConfigToFile(const std::string& networkName, const std::string& fileArg) {
  const std::string log = State().LogFile;
  Line line = LogTo(log);
  std::string file = fileArg.empty() ? DefaultNetConfigFile() : fileArg;
  line(">>>>> getNetConfigToFile(NetworkName:'" + networkName + "' File:'" + file + "')");
  Procedure p("getNetConfigToFile",
              [&](const std::string& text) { line("ERROR in getNetConfigToFile(): " + text); });
  std::optional<wmi::Object> config;
  p.Step(30, [&] { config = GetNetworkAdapterConfig(log, networkName); });
  if (config) {
    auto write = [&](const char* section, const char* key, const std::string& value) {
      Check(WriteIni(section, key, value, file));
    };
    p.Step(40, [&] { write("GLOBAL", "NetworkName", networkName); });
    p.Step(50, [&] {
      wmi::Value dhcp = FirstOrNull(Prop(*config, "DHCPEnabled"));
      // A null DHCPEnabled is written as "1"; an empty list fails this step.
      write("ACTUAL", "DHCPEnabled", dhcp.null || IsTrue(dhcp.items[0]) ? "1" : "0");
    });
    const size_t address = FirstIPv4(Prop(*config, "IPAddress"));
    const size_t gateway = FirstIPv4(Prop(*config, "DefaultIPGateway"));
    // Each key takes a read step and a write step: 60/65, 70/75, 80/85 and 90/95.
    int step = 60;
    for (const char* key : {"IPAddress", "IPSubnet", "GatewayCostMetric", "DefaultIPGateway"}) {
      const bool isMetric = EqualNoCase(key, "GatewayCostMetric");
      const bool ofAddress = EqualNoCase(key, "IPAddress") || EqualNoCase(key, "IPSubnet");
      std::string value;
      p.Step(step, [&] {
        wmi::Value first = EntryAt(Prop(*config, key), ofAddress ? address : gateway);
        if (!first.null) {
          value = first.items[0];
        } else if (!isMetric) {
          throw Failure(std::string(key) + " has no value");
        }
      });
      // A missing metric or a metric of 0 is written as "20".
      if (isMetric && LeadingNumber(value) == 0) value = "20";
      p.Step(step + 5, [&] { write("ACTUAL", key, value); });
      step += 10;
    }
    p.Step(100, [&] {
      std::string host;
      Check(sys::GetComputerName(host));
      // The name is cut at its first NUL character.
      write("ACTUAL", "HostName", host.substr(0, host.find('\0')));
    });
  }
  line("<<<<< getNetConfigToFile()");
}

void setNetConfigFromFile(const std::string& networkNameArg, const std::string& fileArg) {
  const std::string log = State().LogFile;
  Line line = LogTo(log);
  std::string file = fileArg.empty() ? DefaultNetConfigFile() : fileArg;
  // A given network name wins over the file's GLOBAL NetworkName.
  std::string networkName =
      networkNameArg.empty() ? ReadIni("GLOBAL", "NetworkName", "", file) : networkNameArg;
  line(">>>>> setNetConfigFromFile(NetworkName:" + networkName + " File:" + file + ")");

  // An empty or damaged file must not leave the adapter without an address.
  std::string dhcp = ReadIni("TARGET", "DHCPEnabled", "", file);
  std::string ip = ReadIni("TARGET", "IPAddress", "", file);
  std::string mask = ReadIni("TARGET", "IPSubnet", "", file);
  std::string metric = ReadIni("TARGET", "GatewayCostMetric", "", file);
  std::string gateway = ReadIni("TARGET", "DefaultIPGateway", "", file);
  std::string host = ReadIni("TARGET", "HostName", "", file);
  std::string bad;
  if (!OrDefault(false, [&] { return files::FileExists(file); }))
    bad = "the file does not exist";
  else if (!Digits(dhcp))
    bad = "its section TARGET has no DHCPEnabled number";
  else if (LeadingNumber(dhcp) != 1)
    bad = CheckStaticAddresses(ip, mask.empty() ? "255.255.255.0" : mask, gateway);
  // The metric is checked only for a static setting, and the host name only when the file gives
  // one.
  if (bad.empty() && Digits(dhcp) && LeadingNumber(dhcp) != 1)
    bad = CheckGatewayMetric(metric, gateway);
  if (bad.empty() && !host.empty()) bad = CheckComputerName(host);
  if (!bad.empty()) {
    line("setNetConfigFromFile() ERROR " + file + ": " + bad +
         "; the adapter and the computer name are left as they were");
  } else {
    SetNetConfigXP(LeadingInt32(dhcp), ip, mask, gateway, LeadingInt16(metric), networkName);
    // When SetMyComputerName returns true, WriteRebootIni is called.
    if (SetMyComputerName(host, true)) WriteRebootIni();
  }
  line("<<<<< setNetConfigFromFile()");
}

}  // namespace zel

// The Linux bench: one adapter in the test world's adapters.ini.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/posix/world.h"
#include "platform/text.h"
#include "platform/wmi.h"
#include "tests/network/adapter_bench.h"

namespace zel::test {

namespace {

// The constructor writes this text as the whole of adapters.ini, so every bench starts from the
// same single adapter: Index 1, a static address, one gateway with metric 20.
const char kAdapters[] =
    "[LAN]\n"
    "Name=Intel(R) PRO/100 VE Network Connection\n"
    "NetConnectionID=Local Area Connection\n"
    "Index=1\n"
    "MACAddress=00:0C:29:4F:8E:35\n"
    "NetConnectionStatus=2\n"
    "DHCPEnabled=0\n"
    "IPAddress=192.168.0.10\n"
    "IPSubnet=255.255.255.0\n"
    "DefaultIPGateway=192.168.0.1\n"
    "GatewayCostMetric=20\n"
    "DNSServerSearchOrder=192.168.0.1\n";

std::string File() { return world::Folder() + "/adapters.ini"; }

// Sets key of the one adapter (a line of its own; none for an empty value).
std::string WithKey(std::string text, const std::string& key, const std::string& value) {
  // The key is searched with a newline in front, so the "[LAN]" header can never match and
  // "IPAddress" cannot match inside a longer key; only the first such line is removed.
  size_t at = text.find("\n" + key + "=");
  if (at != std::string::npos) text.erase(at + 1, text.find('\n', at + 1) - at);
  // An empty value leaves the key absent, which Setting then reports as "".
  if (!value.empty()) text += key + "=" + value + "\n";
  return text;
}

// Reads the whole file as bytes; a missing file gives "".
std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

AdapterBench::AdapterBench() {
  // Overwriting the file drops any StartFrom changes or FailMethods entries left by an earlier
  // bench; the name and index below match kAdapters.
  std::ofstream(File(), std::ios::binary) << kAdapters;
  networkName_ = "Local Area Connection";
  index_ = "1";
}

AdapterBench::~AdapterBench() = default;

std::string AdapterBench::Setting(const std::string& key) const {
  std::vector<wmi::Object> found;
  // A failed query or no matching row gives "<no adapter>", which differs from "" for a missing or
  // null property.
  if (!wmi::Query("SELECT * FROM Win32_NetworkAdapterConfiguration WHERE Index = " + index_,
                  found) ||
      found.empty())
    return "<no adapter>";
  auto it = found[0].props.find(key);
  if (it == found[0].props.end() || it->second.null) return "";
  std::string joined;
  for (const std::string& item : it->second.items) joined += (joined.empty() ? "" : " ") + item;
  // Only the exact text "True" becomes "1"; any other value becomes "0".
  if (EqualNoCase(key, "DHCPEnabled")) return joined == "True" ? "1" : "0";
  return joined;
}

std::string AdapterBench::Settings() const {
  std::string s;
  // The fixed key order and one "key=value" line each let two snapshots be compared as plain
  // strings.
  for (const char* key :
       {"DHCPEnabled", "IPAddress", "IPSubnet", "DefaultIPGateway", "GatewayCostMetric"})
    s += std::string(key) + "=" + Setting(key) + "\n";
  return s;
}

void AdapterBench::StartFrom(const std::string& dhcp, const std::string& ips,
                             const std::string& masks, const std::string& gateways,
                             const std::string& metrics) {
  // The file is read, edited and written back whole; keys not named here, such as MACAddress, are
  // kept.
  std::string text = ReadHost(File());
  text = WithKey(text, "DHCPEnabled", dhcp);
  text = WithKey(text, "IPAddress", ips);
  text = WithKey(text, "IPSubnet", masks);
  text = WithKey(text, "DefaultIPGateway", gateways);
  text = WithKey(text, "GatewayCostMetric", metrics);
  std::ofstream(File(), std::ios::binary) << text;
}

void AdapterBench::FailNext(const std::string& method, uint32_t code) {
  char entry[64];
  // Gives e.g. "EnableStatic:0x80041001"; snprintf cuts the entry at 63 characters.
  std::snprintf(entry, sizeof entry, "%s:0x%x", method.c_str(), code);
  std::string text = ReadHost(File());
  // The first call adds a FailMethods line; later calls add their entry at the end of that line
  // after a blank.
  size_t at = text.find("FailMethods=");
  if (at == std::string::npos)
    text += std::string("FailMethods=") + entry + "\n";
  else
    text.insert(text.find('\n', at), std::string(" ") + entry);
  std::ofstream(File(), std::ios::binary) << text;
}

std::vector<std::string> AdapterBench::Calls() const {
  std::vector<std::string> calls;
  // The log is reread on each call. For a line containing "] wmi ", the word right after that
  // marker is skipped and the rest of the line is kept as the call.
  std::ifstream in(world::Folder() + "/log/commands.log");
  std::string line;
  while (std::getline(in, line)) {
    size_t wmi = line.find("] wmi ");
    if (wmi == std::string::npos) continue;
    size_t method = line.find(' ', wmi + 6);
    if (method != std::string::npos) calls.push_back(line.substr(method + 1));
  }
  return calls;
}

}  // namespace zel::test

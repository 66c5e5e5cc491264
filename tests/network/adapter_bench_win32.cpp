// The Windows bench under Wine: the first adapter of Wine's own WMI, with
// the WMI stand-in registered for the methods.
#include <memory>

#include "platform/text.h"
#include "platform/wmi.h"
#include "tests/network/adapter_bench.h"
#include "tests/network/wmi_standin.h"

namespace zel::test {

namespace {
std::unique_ptr<WmiStandIn> g_standIn;
}

AdapterBench::AdapterBench() {
  g_standIn = std::make_unique<WmiStandIn>();
  if (!g_standIn->Registered()) {
    why_ = "the WMI stand-in could not be registered: " + g_standIn->Why();
    return;
  }
  std::vector<wmi::Object> adapters;
  // Only adapters that report both a connection status and a MAC address count, and the first row
  // returned is used.
  if (!wmi::Query("SELECT * FROM Win32_NetworkAdapter WHERE NetConnectionStatus Is Not NULL And "
                  "MACAddress Is Not NULL",
                  adapters)) {
    why_ = "Wine's WMI cannot list the network adapters";
    return;
  }
  if (adapters.empty()) {
    why_ = "Wine's WMI lists no network adapter on this machine";
    return;
  }
  const wmi::Object& a = adapters[0];
  auto text = [&](const char* key) {
    auto it = a.props.find(key);
    // A missing or null property gives ""; otherwise only the first list item is used.
    return it == a.props.end() || it->second.null ? std::string() : it->second.items.at(0);
  };
  networkName_ = text("NetConnectionID");
  index_ = text("Index");
}

AdapterBench::~AdapterBench() { g_standIn.reset(); }

std::string AdapterBench::Setting(const std::string& key) const {
  return g_standIn->Setting(index_, key);
}

std::string AdapterBench::Settings() const {
  std::string s;
  for (const char* key :
       {"DHCPEnabled", "IPAddress", "IPSubnet", "DefaultIPGateway", "GatewayCostMetric"})
    s += std::string(key) + "=" + Setting(key) + "\n";
  return s;
}

void AdapterBench::StartFrom(const std::string& dhcp, const std::string& ips,
                             const std::string& masks, const std::string& gateways,
                             const std::string& metrics) {
  // Passes all five values as key/value pairs for this adapter's index.
  g_standIn->StartFrom(index_, {{"DHCPEnabled", dhcp},
                                {"IPAddress", ips},
                                {"IPSubnet", masks},
                                {"DefaultIPGateway", gateways},
                                {"GatewayCostMetric", metrics}});
}

void AdapterBench::FailNext(const std::string& method, uint32_t code) {
  g_standIn->FailNext(method, code);
}

std::vector<std::string> AdapterBench::Calls() const { return g_standIn->Calls(); }

}  // namespace zel::test

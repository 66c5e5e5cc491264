// The network adapter the network tests work on, in both builds. On Linux
// it is an adapter of the test world (adapters.ini); under Wine it is the
// first adapter that Wine's own WMI lists, with the methods answered by the
// WMI stand-in the bench registers (Wine has none of them): the stand-in
// starts from what Wine reports and keeps what the methods change.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel::test {

class AdapterBench {
 public:
  AdapterBench();
  ~AdapterBench();
  AdapterBench(const AdapterBench&) = delete;
  AdapterBench& operator=(const AdapterBench&) = delete;

  // False (with Why()) when there is no adapter to work on.
  bool Available() const { return !networkName_.empty(); }
  const std::string& Why() const { return why_; }
  // The adapter's connection name (NetConnectionID) and its index.
  const std::string& NetworkName() const { return networkName_; }
  const std::string& Index() const { return index_; }

  // A setting of the adapter now: DHCPEnabled ("1"/"0"), IPAddress,
  // IPSubnet, DefaultIPGateway, GatewayCostMetric (list items joined by
  // blanks; "" for none).
  std::string Setting(const std::string& key) const;
  // All five, for comparing before and after.
  std::string Settings() const;
  // The adapter as a test starts from: DHCPEnabled ("1"/"0") and the lists
  // (blank-separated; "" for none).
  void StartFrom(const std::string& dhcp, const std::string& ips, const std::string& masks,
                 const std::string& gateways, const std::string& metrics);
  // The next call of method fails: a code below 0x80000000 is the method's
  // return value, a larger one fails the call itself.
  void FailNext(const std::string& method, uint32_t code);
  // The method calls so far, "Method(Arg={a,b}, ...) -> result", arguments
  // in the order of their names.
  std::vector<std::string> Calls() const;

 private:
  std::string networkName_, index_, why_;
};

}  // namespace zel::test

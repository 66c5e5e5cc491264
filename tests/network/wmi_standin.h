// A stand-in for WMI under Wine, registered over CLSID_WbemLocator for this
// test process while it lives (CoRegisterClassObject), so zelname's own
// WMI code finds it through CoCreateInstance as it would find WMI.
//
// Its connections go to Wine's own WMI (wbemprox.dll, loaded directly):
// every query goes to Wine first. The stand-in adds only what Wine 8 lacks:
//  - Win32_NetworkAdapter has no NetConnectionID: the query results get one,
//    the adapter's Name;
//  - Win32_NetworkAdapterConfiguration has no methods: the stand-in's class
//    declares EnableDHCP, SetDNSServerSearchOrder, EnableStatic and
//    SetGateways with their parameter types, and carries them out on its own
//    copy of each adapter's settings (first taken from Wine's answer; what
//    EnableDHCP puts back); its queries answer an adapter the methods
//    changed as they left it;
//  - semisynchronous calls (GetObject, ExecMethod with a call result) and
//    the waits of their answers and of query results, whose time-outs it
//    records and can let run out.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zel::test {

class WmiStandIn {
 public:
  WmiStandIn();
  ~WmiStandIn();
  WmiStandIn(const WmiStandIn&) = delete;
  WmiStandIn& operator=(const WmiStandIn&) = delete;

  // False (with Why()) when the registration failed.
  bool Registered() const { return cookie_ != 0; }
  const std::string& Why() const { return why_; }

  // A setting of adapter index as the methods left it: DHCPEnabled ("1"/"0")
  // or a list (IPAddress, IPSubnet, DefaultIPGateway, GatewayCostMetric,
  // DNSServerSearchOrder), items joined by blanks.
  std::string Setting(const std::string& index, const std::string& key);
  void FailNext(const std::string& method, uint32_t code);
  // The adapter starts from these settings (keys as Setting names them,
  // lists blank-separated) instead of Wine's; EnableDHCP still gives Wine's.
  void StartFrom(const std::string& index, const std::map<std::string, std::string>& settings);
  // The wait for the next answer of what (a method, "GetObject" or "query")
  // runs out at once, as if WMI had not answered in the time given.
  void TimeOutNext(const std::string& what);
  // The time-outs (ms) the callers gave for every wait so far.
  std::vector<long> Waits() const;
  // The flags of every connection (ConnectServer) so far.
  std::vector<long> ConnectFlags() const;
  // What the provider's proxy security answers to SetBlanket.
  void AnswerBlanketWith(long hr);
  // "Method(Arg={a,b}, ...) -> result" for every call, arguments that were
  // given (not null) in the order of their names.
  std::vector<std::string> Calls() const;
  // The VARIANT types of the last call's arguments, "Name:vt".
  std::vector<std::string> LastArgumentTypes() const;

 private:
  unsigned long cookie_ = 0;
  bool comStarted_ = false;
  std::string why_;
};

}  // namespace zel::test

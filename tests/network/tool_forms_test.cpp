// The network tool forms of the command line, end to end: Main with the
// command line, the log it writes, the adapter's methods and settings
// afterwards, reboot.ini and the settings file.
#include <gtest/gtest.h>

#include "network/adapter_config.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/wmi.h"
#include "startup/globals.h"
#include "main/main.h"
#include "startup/settings.h"
#include "tests/network/adapter_bench.h"
#include "tests/network/log_lines.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

using test::HasLine;
using test::LogLines;

// The settings file that GetNetConfig writes and SetNetConfig reads, in the fixture's c:\cfg
// folder.
const char kFile[] = "c:\\cfg\\net.ini";

class ToolFormsTest : public ::testing::Test {
 protected:
  // c:\net receives system.ini when a computer name is set. reboot.ini is deleted before and after
  // each test, so its existence shows a restart request from the test itself. The test is skipped
  // when the adapter bench is unavailable.
  void SetUp() override {
    ResetState();
    clock::UseVirtualTime(true);
    files::CreateFolder("c:\\cfg");
    files::CreateFolder("c:\\net");
    files::DeleteFile(RebootIni());
    if (!bench.Available()) GTEST_SKIP() << bench.Why();
    name = bench.NetworkName();
    before = bench.Settings();
  }
  void TearDown() override {
    files::DeleteFile(RebootIni());
    clock::UseVirtualTime(false);
    ResetState();
  }
  // Runs the tool form; the lines it logged, without the adapter list
  // (under Wine that is the host's).
  std::vector<std::string> Run(const std::string& line) {
    // Counting the earlier lines first means only this run's lines are returned. The whole line is
    // passed to Main in quotes, as one argument.
    size_t from = LogLines(Log()).size();
    Main("\"" + line + "\"");
    std::vector<std::string> all = LogLines(Log()), out;
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].rfind("GetNetworkAdapterConfig() Adapter.Name:", 0) != 0) out.push_back(all[i]);
    return out;
  }
  std::string Log() { return machine.ReadFile("e:\\temp\\zelname.log"); }
  // reboot.ini lives in the program folder, and WithBackslash keeps the separator before the file
  // name.
  static std::string RebootIni() { return WithBackslash(files::ProgramDir()) + "reboot.ini"; }
  std::string Current() {
    std::string current;
    sys::GetComputerName(current);
    return current;
  }
  // The adapter search for the bench's adapter, as logged.
  std::vector<std::string> Search() {
    // The four lines that a successful search for the bench's adapter logs, with the bench's own
    // index.
    return {">>>>> GetNetworkAdapterConfig(" + name + ")",
            "GetNetworkAdapterConfig() Card:'' Network:'" + name + "'",
            "GetNetworkAdapterConfig() Adapter FOUND AdapterIndex:" + bench.Index(),
            "<<<<< GetNetworkAdapterConfig()"};
  }
  // Flattens the parts in order into one expected log.
  static std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  test::TestMachine machine;
  test::AdapterBench bench;
  std::string name, before;
};

TEST_F(ToolFormsTest, StaticAddressWithDefaultMaskAndNoGateway) {
  // The fields are word, DHCP flag, addresses, masks, gateways, metric and network name. Mask,
  // gateway and metric are left empty here.
  std::string cmd = "SetNetConfigXP|0|10.1.2.3||||" + name;
  EXPECT_EQ(Run(cmd), Join({{"ZELNAME START (CmdLine:'\"" + cmd + "\"')",
                             ">>>>> SetNetConfigXP( DHCP:0 IP:10.1.2.3 SubnetM: Gateway: Metric:0 "
                             "NetworkName:" +
                                 name + ")"},
                            Search(),
                            {"SetNetConfigXP() .EnableStatic(10.1.2.3, 255.255.255.0) returned: 0",
                             "SetNetConfigXP() .SetGateways() returned: 0",
                             "<<<<< SetNetConfigXP()", "ZELNAME END"}}));
  EXPECT_EQ(bench.Calls(),
            (std::vector<std::string>{
                "EnableStatic(IPAddress={10.1.2.3}, SubnetMask={255.255.255.0}) -> 0",
                "SetGateways(DefaultIPGateway={}) -> 0"}));
  EXPECT_EQ(bench.Setting("DHCPEnabled"), "0");
  EXPECT_EQ(bench.Setting("IPAddress"), "10.1.2.3");
  EXPECT_EQ(bench.Setting("IPSubnet"), "255.255.255.0");
  EXPECT_EQ(bench.Setting("DefaultIPGateway"), "");
  EXPECT_FALSE(machine.Exists(RebootIni()));
}

TEST_F(ToolFormsTest, DhcpTwoIsStaticWithGatewaysAndMetric) {
  // A DHCP field of 2 is treated as static. The space-separated lists reach the adapter as arrays,
  // as the recorded calls show.
  std::vector<std::string> lines =
      Run("SetNetConfigXP|2|10.1.2.3 10.1.2.4|255.255.0.0 255.255.0.0|10.1.0.1|30|" + name);
  EXPECT_TRUE(HasLine(lines,
                      "SetNetConfigXP() .EnableStatic(10.1.2.3 10.1.2.4, 255.255.0.0 255.255.0.0) "
                      "returned: 0"));
  EXPECT_TRUE(HasLine(lines, "SetNetConfigXP() .SetGateways(10.1.0.1 ,30) returned: 0"));
  EXPECT_EQ(bench.Calls(), (std::vector<std::string>{"EnableStatic(IPAddress={10.1.2.3,10.1.2.4}, "
                                                     "SubnetMask={255.255.0.0,255.255.0.0}) -> 0",
                                                     "SetGateways(DefaultIPGateway={10.1.0.1}, "
                                                     "GatewayCostMetric={30}) -> 0"}));
  EXPECT_EQ(bench.Setting("IPAddress"), "10.1.2.3 10.1.2.4");
  EXPECT_EQ(bench.Setting("DefaultIPGateway"), "10.1.0.1");
  EXPECT_EQ(bench.Setting("GatewayCostMetric"), "30");
}

TEST_F(ToolFormsTest, DhcpTakesTheDnsServersFromDhcpToo) {
  // DHCP takes both the address and the DNS servers, so two calls follow in this order.
  std::vector<std::string> lines = Run("SetNetConfigXP|1|||||" + name);
  EXPECT_TRUE(HasLine(lines, "SetNetConfigXP() .EnableDHCP() returned: 0"));
  EXPECT_TRUE(HasLine(lines, "SetNetConfigXP() .SetDNSServerSearchOrder() returned: 0"));
  EXPECT_EQ(bench.Calls(),
            (std::vector<std::string>{"EnableDHCP() -> 0", "SetDNSServerSearchOrder() -> 0"}));
  EXPECT_EQ(bench.Setting("DHCPEnabled"), "1");
}

TEST_F(ToolFormsTest, EighthFieldSetsTheComputerNameAndAsksForARestart) {
  // The eighth field sets the name. The change is written to system.ini, to the registry's pending
  // name and to reboot.ini as Reboot=1.
  std::vector<std::string> lines = Run("SetNetConfigXP|1|||||" + name + "|PANEL9");
  EXPECT_TRUE(HasLine(lines, ">>>>> SetMyComputerName(PANEL9, True)"));
  EXPECT_TRUE(HasLine(lines, "SetMyComputerName() SetComputerNameEx() returned:1"));
  EXPECT_TRUE(HasLine(lines, "<<<<< SetMyComputerName() return:True"));
  EXPECT_EQ(ReadIni("GLOBAL", "Reboot", "", RebootIni()), "1");
  EXPECT_EQ(ReadIni("network", "computername", "", "c:\\net\\system.ini"), "PANEL9");
  std::string pending;
  registry::ReadString(registry::Hive::LocalMachine,
                       "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                       "ComputerName", pending);
  // The registry value is compared without case, because only the name itself is checked.
  EXPECT_TRUE(EqualNoCase(pending, "PANEL9")) << pending;
}

TEST_F(ToolFormsTest, TheCurrentNameInOtherCaseIsNoChange) {
  // The current name in lower case counts as no change, so neither reboot.ini nor system.ini is
  // written.
  std::vector<std::string> lines = Run("SetNetConfigXP|1|||||" + name + "|" + Lower(Current()));
  EXPECT_TRUE(HasLine(lines, "<<<<< SetMyComputerName() return:False"));
  EXPECT_FALSE(machine.Exists(RebootIni()));
  EXPECT_FALSE(machine.Exists("c:\\net\\system.ini"));
}

TEST_F(ToolFormsTest, ComputerNamesThatCannotBeAreRefusedBeforeAnyChange) {
  // The bad names are: too long, a blank, a dot, a star, and digits only. Each is refused with one
  // line before SetNetConfigXP is entered, so the valid DHCP fields on the same line change
  // nothing either.
  for (const char* bad : {"PANEL-WITH-A-LONG-NAME", "PANEL 9", "PANEL.9", "PANEL*9", "12345"}) {
    std::vector<std::string> lines = Run("SetNetConfigXP|1|||||" + name + "|" + bad);
    EXPECT_EQ(
        test::LinesStarting(lines, "ZELNAME: computer name '" + std::string(bad) + "'").size(), 1u)
        << bad;
    EXPECT_TRUE(test::LinesStarting(lines, "SetMyComputerName() SetComputerName").empty()) << bad;
    EXPECT_TRUE(test::LinesStarting(lines, ">>>>> SetNetConfigXP").empty()) << bad;
  }
  EXPECT_TRUE(bench.Calls().empty());
  EXPECT_EQ(bench.Settings(), before);
  EXPECT_FALSE(machine.Exists(RebootIni()));
  EXPECT_FALSE(machine.Exists("c:\\net\\system.ini"));
}

TEST_F(ToolFormsTest, SevenFieldsSetTheAdapterWhateverTheWord) {
  // With seven fields the line sets the adapter, although its word is GetNetConfig.
  Run("GetNetConfig|0|10.1.2.3|255.0.0.0|||" + name);
  ASSERT_FALSE(bench.Calls().empty());
  EXPECT_EQ(bench.Calls()[0], "EnableStatic(IPAddress={10.1.2.3}, SubnetMask={255.0.0.0}) -> 0");
}

TEST_F(ToolFormsTest, ShortSetNetConfigXPChangesNothing) {
  // Three fields are too few. The run logs three lines in all, one of which is the refusal.
  std::vector<std::string> lines = Run("SetNetConfigXP|1|" + name);
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(test::LinesStarting(lines, "ZELNAME: SetNetConfigXP needs the fields").size(), 1u);
  EXPECT_TRUE(bench.Calls().empty());
}

TEST_F(ToolFormsTest, AnAdapterNameThatMatchesNothing) {
  // The search logs index -1, and the procedure ends without calling the adapter.
  std::vector<std::string> lines = Run("SetNetConfigXP|0|10.1.2.3||||No Such Network");
  EXPECT_TRUE(HasLine(lines, "GetNetworkAdapterConfig() ERROR NO Adapter FOUND AdapterIndex:-1"));
  EXPECT_TRUE(HasLine(lines, "<<<<< SetNetConfigXP()"));
  EXPECT_TRUE(bench.Calls().empty());
  EXPECT_EQ(bench.Settings(), before);
}

TEST_F(ToolFormsTest, BadAddressesNeverReachTheAdapter) {
  struct Case {
    const char *ip, *mask, *gateway;
  };
  const Case cases[] = {
      {"", "", ""},                                   // no address
      {"10.1.2", "", ""},                             // three parts
      {"10.1.2.300", "", ""},                         // out of range
      {"fe80::1", "", ""},                            // IPv6
      {"10.1.2.3", "255.0.255.0", ""},                // not a mask
      {"10.1.2.3", "255.255.255.0 255.255.0.0", ""},  // two masks, one address
      {"10.1.2.0", "255.255.255.0", ""},              // the network itself
      {"10.1.2.255", "255.255.255.0", ""},            // its broadcast
      {"10.1.2.3", "255.255.255.0", "10.1.2"},        // gateway
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = Run("SetNetConfigXP|0|" + std::string(c.ip) + "|" + c.mask +
                                         "|" + c.gateway + "|20|" + name);
    std::vector<std::string> refused = test::LinesStarting(lines, "SetNetConfigXP() ERROR ");
    // Exactly one ERROR line per case, ending with the note that the adapter is left as it was.
    ASSERT_EQ(refused.size(), 1u) << c.ip << " " << c.mask << " " << c.gateway;
    EXPECT_TRUE(EndsWithNoCase(refused[0], "; the adapter is left as it was")) << refused[0];
  }
  EXPECT_TRUE(bench.Calls().empty());
  EXPECT_EQ(bench.Settings(), before);
}

TEST_F(ToolFormsTest, ARefusedChangePutsThePreviousSettingsBack) {
  struct Case {
    const char* method;
    uint32_t code;
    const char* logged;
  };
  // FailNext makes the next call of the named method fail with the given code. Codes 70 and 71 are
  // logged as return values, while the other two appear as errors with their texts. In every case
  // the adapter must end equal to the snapshot.
  const Case cases[] = {
      {"EnableStatic", 70, "SetNetConfigXP() .EnableStatic(10.9.8.7, 255.255.0.0) returned: 70"},
      {"EnableStatic", 0x8004100C, "ERROR in SetNetConfigXP(): Not supported Line=50"},
      // a wait that ran out is a failure like any other
      {"EnableStatic", wmi::kCallTimedOut,
       "ERROR in SetNetConfigXP(): No answer from WMI within 120 seconds Line=50"},
      {"SetGateways", 71, "SetNetConfigXP() .SetGateways(10.9.0.1 ,20) returned: 71"},
  };
  for (const Case& c : cases) {
    bench.FailNext(c.method, c.code);
    size_t callsBefore = bench.Calls().size();
    std::vector<std::string> lines =
        Run("SetNetConfigXP|0|10.9.8.7|255.255.0.0|10.9.0.1|20|" + name);
    EXPECT_TRUE(HasLine(lines, c.logged)) << c.logged;
    EXPECT_EQ(test::LinesStarting(lines, "SetNetConfigXP() restoring the previous settings").size(),
              1u)
        << c.logged;
    // A single restoring line and no "could not be put back" line: in every case the put-back is
    // whole.
    EXPECT_TRUE(test::LinesStarting(lines, "SetNetConfigXP() ERROR the previous").empty());
    EXPECT_EQ(bench.Settings(), before) << c.logged;
    // After a refused address the new gateway is never set.
    std::vector<std::string> calls = bench.Calls();
    // The method check sits in the loop condition, so for the SetGateways case the loop never
    // runs. rfind at 0 being non-zero means the call does not start with the new gateway.
    for (size_t i = callsBefore; i < calls.size() && std::string(c.method) == "EnableStatic"; ++i)
      EXPECT_NE(calls[i].rfind("SetGateways(DefaultIPGateway={10.9.0.1}", 0), 0u) << calls[i];
  }
}

// From a static adapter, a refused gateway puts its address and gateway
// back through EnableStatic and SetGateways.
TEST_F(ToolFormsTest, ARefusedGatewayPutsAStaticAdapterBack) {
  // Starts from a static adapter with address, mask, gateway and metric 20. These values are what
  // the put-back must restore.
  bench.StartFrom("0", "192.168.0.10", "255.255.255.0", "192.168.0.1", "20");
  const std::string start = bench.Settings();
  ASSERT_NE(start.find("DHCPEnabled=0"), std::string::npos) << start;
  bench.FailNext("SetGateways", 71);
  std::vector<std::string> lines = Run("SetNetConfigXP|0|10.9.8.7|255.255.0.0|10.9.0.1|20|" + name);
  EXPECT_TRUE(HasLine(lines,
                      "SetNetConfigXP() restoring the previous settings (DHCP:0 IP:192.168.0.10 "
                      "SubnetM:255.255.255.0 Gateway:192.168.0.1)"));
  EXPECT_TRUE(HasLine(
      lines, "SetNetConfigXP() restore .EnableStatic(192.168.0.10, 255.255.255.0) returned: 0"));
  // The put-back uses the saved metric 20 as well.
  EXPECT_TRUE(HasLine(lines, "SetNetConfigXP() restore .SetGateways(192.168.0.1 ,20) returned: 0"));
  EXPECT_TRUE(test::LinesStarting(lines, "SetNetConfigXP() ERROR").empty());
  EXPECT_EQ(bench.Settings(), start);
}

// A static adapter without an IPv4 address (a cable unplugged) has none to
// put back: the new address stays, and the log says the put-back is not
// whole instead of calling it restored.
TEST_F(ToolFormsTest, AStaticAdapterWithoutAddressCannotBePutBackWhole) {
  // A static adapter with no address at all, so only the new address can stay after SetGateways is
  // refused.
  bench.StartFrom("0", "", "", "", "");
  bench.FailNext("SetGateways", 71);
  std::vector<std::string> lines = Run("SetNetConfigXP|0|10.1.2.3|255.255.0.0|10.1.0.1|20|" + name);
  EXPECT_TRUE(HasLine(lines, "SetNetConfigXP() .SetGateways(10.1.0.1 ,20) returned: 71"));
  EXPECT_TRUE(HasLine(
      lines, "SetNetConfigXP() restoring the previous settings (DHCP:0 IP: SubnetM: Gateway:)"));
  EXPECT_TRUE(HasLine(lines,
                      "SetNetConfigXP() restore: the adapter had no IPv4 address to put back; it "
                      "keeps the new one"));
  EXPECT_TRUE(HasLine(
      lines, "SetNetConfigXP() ERROR the previous settings could not be put back completely"));
  EXPECT_EQ(bench.Setting("IPAddress"), "10.1.2.3");
  // The new address stays, but the gateway is empty: the new gateway was refused, and the old one
  // was empty.
  EXPECT_EQ(bench.Setting("DefaultIPGateway"), "");

  // A refused address changed nothing: that put-back is whole.
  bench.StartFrom("0", "", "", "", "");
  const std::string start = bench.Settings();
  // Here EnableStatic itself is refused, so nothing changed, and the settings must equal the start
  // without any ERROR line.
  bench.FailNext("EnableStatic", 70);
  lines = Run("SetNetConfigXP|0|10.1.2.3|255.255.0.0|10.1.0.1|20|" + name);
  EXPECT_TRUE(test::LinesStarting(lines, "SetNetConfigXP() ERROR").empty());
  EXPECT_EQ(bench.Settings(), start);
}

// The metric as typed: an empty, zero or too large metric with a gateway
// never reaches the adapter (it would pass EnableStatic and fail
// SetGateways), nor does the computer name of the same line change.
TEST_F(ToolFormsTest, ABadGatewayMetricChangesNothing) {
  // With a gateway given, each metric is refused before SetNetConfigXP or SetMyComputerName is
  // entered, so PANEL9 on the same line is not set either.
  for (const char* metric : {"", "0", "10000", "70000", "-1", "x"}) {
    std::vector<std::string> lines = Run("SetNetConfigXP|0|10.1.2.3|255.255.0.0|10.1.0.1|" +
                                         std::string(metric) + "|" + name + "|PANEL9");
    EXPECT_TRUE(HasLine(lines, "ZELNAME: gateway metric '" + std::string(metric) +
                                   "' is not a number from 1 to 9999; nothing was changed"))
        << metric;
    EXPECT_TRUE(test::LinesStarting(lines, ">>>>> SetNetConfigXP").empty()) << metric;
    EXPECT_TRUE(test::LinesStarting(lines, ">>>>> SetMyComputerName").empty()) << metric;
  }
  // Without a gateway the metric is not used.
  Run("SetNetConfigXP|0|10.1.2.3|255.255.0.0|||" + name);
  EXPECT_EQ(bench.Setting("IPAddress"), "10.1.2.3");
  // The loop made no calls, so the count of 2 is this run's EnableStatic and SetGateways, made
  // despite the empty metric.
  EXPECT_EQ(bench.Calls().size(), 2u);
  EXPECT_FALSE(machine.Exists(RebootIni()));
}

// The procedure refuses a metric out of range itself, whoever calls it.
TEST_F(ToolFormsTest, SetNetConfigXPRefusesAMetricOutOfRange) {
  // Main does not run here, so the log path is set by hand before SetNetConfigXP is called
  // directly.
  State().LogFile = "e:\\temp\\zelname.log";
  for (int16_t metric : {0, -1, 10000}) {
    // SetNetConfigXP returns the failure text, quoting the number as std::to_string writes it (for
    // example '-1').
    std::string failure = SetNetConfigXP(0, "10.1.2.3", "255.255.0.0", "10.1.0.1", metric, name);
    EXPECT_EQ(failure,
              "gateway metric '" + std::to_string(metric) + "' is not a number from 1 to 9999");
  }
  EXPECT_TRUE(bench.Calls().empty());
  EXPECT_EQ(bench.Settings(), before);
}

TEST_F(ToolFormsTest, ARefusedStaticAddressPutsADhcpAdapterBack) {
  // First switches the adapter to DHCP, so the put-back must call EnableDHCP instead of
  // EnableStatic.
  Run("SetNetConfigXP|1|||||" + name);
  const std::string dhcp = bench.Settings();
  ASSERT_NE(dhcp.find("DHCPEnabled=1"), std::string::npos) << dhcp;
  bench.FailNext("EnableStatic", 70);
  std::vector<std::string> lines = Run("SetNetConfigXP|0|10.9.8.7|255.255.0.0|10.9.0.1|20|" + name);
  EXPECT_EQ(
      test::LinesStarting(lines, "SetNetConfigXP() restoring the previous settings (DHCP:1").size(),
      1u);
  EXPECT_TRUE(HasLine(lines, "SetNetConfigXP() restore .EnableDHCP() returned: 0"));
  EXPECT_EQ(bench.Settings(), dhcp);
}

TEST_F(ToolFormsTest, ARefusedDhcpLeavesTheDnsServers) {
  // With EnableDHCP refused with 84, SetDNSServerSearchOrder is never called, so the recorded
  // calls hold only the failed one.
  bench.FailNext("EnableDHCP", 84);
  std::vector<std::string> lines = Run("SetNetConfigXP|1|||||" + name);
  EXPECT_TRUE(HasLine(lines, "SetNetConfigXP() .EnableDHCP() returned: 84"));
  EXPECT_TRUE(HasLine(
      lines, "SetNetConfigXP() .EnableDHCP() failed: the DNS servers are left as they were"));
  EXPECT_EQ(bench.Calls(), (std::vector<std::string>{"EnableDHCP() -> 84"}));
  EXPECT_EQ(bench.Settings(), before);
}

TEST_F(ToolFormsTest, GetNetConfigWritesTheAdaptersSettings) {
  std::vector<std::string> lines = Run("GetNetConfig|" + name + "|" + kFile);
  EXPECT_EQ(lines.front(), "ZELNAME START (CmdLine:'\"GetNetConfig|" + name + "|" + kFile + "\"')");
  EXPECT_TRUE(
      HasLine(lines, ">>>>> getNetConfigToFile(NetworkName:'" + name + "' File:'" + kFile + "')"));
  EXPECT_TRUE(HasLine(lines, "<<<<< getNetConfigToFile()"));
  // Of each list the first IPv4 entry (Wine lists IPv6 addresses first),
  // with the mask or metric at its place.
  auto ipv4At = [](const std::string& list) {
    // Returns the index of the first entry that ParseIPv4 accepts, or 0 when none does.
    std::vector<std::string> items = SplitBlanks(list);
    uint32_t a;
    for (size_t i = 0; i < items.size(); ++i)
      if (ParseIPv4(items[i], a)) return i;
    return size_t(0);
  };
  auto at = [](const std::string& list, size_t i) {
    std::vector<std::string> items = SplitBlanks(list);
    return i < items.size() ? items[i] : items.empty() ? "" : items[0];
  };
  size_t ip = ipv4At(bench.Setting("IPAddress")), gw = ipv4At(bench.Setting("DefaultIPGateway"));
  EXPECT_EQ(ReadIni("GLOBAL", "NetworkName", "", kFile), name);
  EXPECT_EQ(ReadIni("ACTUAL", "DHCPEnabled", "", kFile), bench.Setting("DHCPEnabled"));
  EXPECT_EQ(ReadIni("ACTUAL", "IPAddress", "", kFile), at(bench.Setting("IPAddress"), ip));
  EXPECT_EQ(ReadIni("ACTUAL", "IPSubnet", "", kFile), at(bench.Setting("IPSubnet"), ip));
  EXPECT_EQ(ReadIni("ACTUAL", "DefaultIPGateway", "", kFile),
            at(bench.Setting("DefaultIPGateway"), gw));
  // The metric is taken at the gateway's index. An empty or zero metric is expected in the file as
  // 20.
  std::string metric = at(bench.Setting("GatewayCostMetric"), gw);
  EXPECT_EQ(ReadIni("ACTUAL", "GatewayCostMetric", "", kFile),
            metric.empty() || metric == "0" ? "20" : metric);
  EXPECT_EQ(ReadIni("ACTUAL", "HostName", "", kFile), Current());
  // Reading the settings must not call any adapter method.
  EXPECT_TRUE(bench.Calls().empty());
}

TEST_F(ToolFormsTest, SaveChangeAndRestore) {
  // Saves the current settings under ACTUAL before anything changes.
  Run("GetNetConfig|" + name + "|" + kFile);
  // The saved settings become the target, as the engineering tool does.
  for (const char* key : {"DHCPEnabled", "IPAddress", "IPSubnet", "GatewayCostMetric",
                          "DefaultIPGateway", "HostName"})
    WriteIni("TARGET", key, ReadIni("ACTUAL", key, "", kFile), kFile);
  Run("SetNetConfigXP|0|10.9.8.7|255.255.0.0|10.9.0.1|7|" + name);
  ASSERT_EQ(bench.Setting("IPAddress"), "10.9.8.7");

  // The empty network field makes the run take the name from the file's GLOBAL section, as the
  // logged line with the name shows.
  std::vector<std::string> lines = Run(std::string("SetNetConfig||") + kFile);
  EXPECT_TRUE(
      HasLine(lines, ">>>>> setNetConfigFromFile(NetworkName:" + name + " File:" + kFile + ")"));
  EXPECT_TRUE(HasLine(lines, "<<<<< SetMyComputerName() return:False"));
  EXPECT_TRUE(HasLine(lines, "<<<<< setNetConfigFromFile()"));
  // The saved target restores the snapshot. The host name is unchanged, so SetMyComputerName
  // returns False and no reboot.ini is written.
  EXPECT_EQ(bench.Settings(), before);
  EXPECT_FALSE(machine.Exists(RebootIni()));
}

TEST_F(ToolFormsTest, SetNetConfigAppliesTheTargetAndTheHostName) {
  // A target with a gateway, metric 15 and a new host name: the adapter takes the values, and the
  // name asks for a restart.
  machine.WriteFile(kFile, "[GLOBAL]\r\nNetworkName=" + name +
                               "\r\n[TARGET]\r\nDHCPEnabled=0\r\nIPAddress=10.7.7.7\r\n"
                               "IPSubnet=255.255.255.0\r\nDefaultIPGateway=10.7.7.1\r\n"
                               "GatewayCostMetric=15\r\nHostName=PANEL8\r\n");
  std::vector<std::string> lines = Run(std::string("SetNetConfig||") + kFile);
  EXPECT_TRUE(HasLine(lines, "SetNetConfigXP() .SetGateways(10.7.7.1 ,15) returned: 0"));
  EXPECT_EQ(bench.Setting("IPAddress"), "10.7.7.7");
  EXPECT_EQ(bench.Setting("GatewayCostMetric"), "15");
  EXPECT_TRUE(HasLine(lines, "<<<<< SetMyComputerName() return:True"));
  EXPECT_EQ(ReadIni("GLOBAL", "Reboot", "", RebootIni()), "1");
}

TEST_F(ToolFormsTest, AnEmptyOrDamagedSettingsFileChangesNothing) {
  // The cases are a missing file, an empty file, unreadable bytes, a missing or non-numeric
  // DHCPEnabled, only ACTUAL values, bad addresses, a bad host name, and a gateway without a
  // usable metric.
  const std::string cases[] = {
      "<missing>",
      "",
      std::string("\x01\x02garbage\xff\r\n[TARGET", 18),
      "[TARGET]\r\nIPAddress=10.1.1.1\r\n",                   // no DHCPEnabled
      "[TARGET]\r\nDHCPEnabled=yes\r\n",                      // not a number
      "[ACTUAL]\r\nDHCPEnabled=0\r\nIPAddress=10.1.1.1\r\n",  // only saved values
      "[TARGET]\r\nDHCPEnabled=0\r\nIPAddress=\r\n",          // static without address
      "[TARGET]\r\nDHCPEnabled=0\r\nIPAddress=10.1.1\r\n",    // not IPv4
      "[TARGET]\r\nDHCPEnabled=0\r\nIPAddress=10.1.1.1\r\nIPSubnet=255.0.255.0\r\n",
      "[TARGET]\r\nDHCPEnabled=1\r\nHostName=bad name!\r\n",  // host name
      // a gateway without a usable metric
      "[TARGET]\r\nDHCPEnabled=0\r\nIPAddress=10.1.1.1\r\nDefaultIPGateway=10.1.1.254\r\n",
      "[TARGET]\r\nDHCPEnabled=0\r\nIPAddress=10.1.1.1\r\nDefaultIPGateway=10.1.1.254\r\n"
      "GatewayCostMetric=0\r\n",
  };
  for (const std::string& text : cases) {
    files::DeleteFile(kFile);
    if (text != "<missing>") machine.WriteFile(kFile, text);
    std::vector<std::string> lines = Run("SetNetConfig|" + name + "|" + kFile);
    std::vector<std::string> refused =
        test::LinesStarting(lines, std::string("setNetConfigFromFile() ERROR ") + kFile + ": ");
    // Exactly one ERROR line, prefixed with the file's path, per case.
    ASSERT_EQ(refused.size(), 1u) << text;
    EXPECT_TRUE(
        EndsWithNoCase(refused[0], "; the adapter and the computer name are left as they were"))
        << refused[0];
    EXPECT_TRUE(test::LinesStarting(lines, ">>>>> SetNetConfigXP").empty()) << text;
  }
  // Over all the cases, neither the adapter nor the restart request changed.
  EXPECT_TRUE(bench.Calls().empty());
  EXPECT_EQ(bench.Settings(), before);
  EXPECT_FALSE(machine.Exists(RebootIni()));
}

}  // namespace
}  // namespace zel

// What needs adapters of its own making, so only the Linux worlds can give
// it: the adapter selection among several adapters, the world's method
// results, the settings file's default place and the registry set-up of
// Windows NT 4.0 panels.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "network/adapter_config.h"
#include "network/computer_name.h"
#include "panel/ermzeldir.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/posix/world.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/wmi.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "tests/network/log_lines.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

using test::HasLine;

// Three adapters; the last has no MAC address, so the search never sees it.
const char kAdapters[] =
    "[A]\nName=Intel(R) PRO/1000 MT\nNetConnectionID=Local Area Connection\nIndex=7\n"
    "MACAddress=00:01\nNetConnectionStatus=2\nDHCPEnabled=1\nIPAddress=192.168.5.20\n"
    "IPSubnet=255.255.255.0\nDNSServerSearchOrder=192.168.5.1\n"
    "LeaseIPAddress=192.168.5.20\nLeaseIPSubnet=255.255.255.0\n"
    "[B]\nName=Realtek RTL8139 Family\nNetConnectionID=Local Area Connection 2\nIndex=9\n"
    "MACAddress=00:02\nNetConnectionStatus=7\nDHCPEnabled=0\nIPAddress=10.0.0.5\n"
    "IPSubnet=255.0.0.0\nDefaultIPGateway=10.0.0.1\nGatewayCostMetric=1\n"
    "[C]\nName=Intel Wireless\nNetConnectionID=Company Network\nIndex=11\n"
    "NetConnectionStatus=2\n";

class WorldAdaptersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    std::ofstream(world::Folder() + "/adapters.ini") << kAdapters;
  }
  void TearDown() override { ResetState(); }
  std::vector<std::string> Lines() {
    return test::LogLines(machine.ReadFile("e:\\temp\\zelname.log"));
  }
  // The index of the adapter the search takes; "none" without one.
  std::string Found(const std::string& networkName) {
    std::optional<wmi::Object> config = GetNetworkAdapterConfig(State().LogFile, networkName);
    if (!config) return "none";
    return config->props["Index"].items.at(0);
  }
  test::TestMachine machine;
};

// Each case rewrites prefs.ini's NETWORK section and c:\basevers.txt before the search, so nothing
// carries over from the case before; with adapter C unlisted, the search only chooses between A
// (index 7) and B (index 9).
TEST_F(WorldAdaptersTest, SelectionRules) {
  struct Case {
    const char* networkName;
    const char* prefs;     // the NETWORK section's CARD_ keys
    const char* basevers;  // first line of c:\basevers.txt
    const char* index;
  };
  // Traced on kAdapters: a name matching a NetConnectionID in full, in any case, wins; otherwise
  // the first adapter whose NetConnectionID contains the name, so "Local Area" takes A before B.
  // CARD_DESCRIPTION matches a part of Name and CARD_NETWORK a part of NetConnectionID, and both
  // must hold: Intel with "Connection 2" fits neither A nor B. With nothing given, the default
  // depends on basevers: only a first line starting with V5XP keeps A.
  const Case cases[] = {
      {"local area connection 2", "", "", "9"},  // the exact name wins
      {"Local Area", "", "", "7"},               // else the first that holds it
      {"AREA CONNECTION 2", "", "", "9"},
      {"Company Network", "", "", "none"},  // no MAC address: never listed
      {"Nowhere", "", "", "none"},
      {"", "CARD_DESCRIPTION=intel", "", "7"},
      {"", "CARD_DESCRIPTION=REALTEK", "", "9"},
      {"", "CARD_DESCRIPTION=Intel\r\nCARD_NETWORK=Connection 2", "", "none"},
      {"", "CARD_DESCRIPTION=rtl\r\nCARD_NETWORK=connection", "", "9"},
      {"", "CARD_NETWORK=Local Area Connection 2", "", "9"},
      {"", "", "", "7"},                  // Local Area Connection
      {"", "", "KRT7-V3 04.02", "none"},  // Company Network
      {"", "", "PANEL V5XP 01", "none"},
      {"", "", "V5XP at the start", "7"},
      {"Local Area Connection 2", "CARD_DESCRIPTION=Intel", "", "9"},  // the name alone
  };
  // The same prefs.ini and basevers paths are rewritten every round.
  for (const Case& c : cases) {
    machine.WriteFile("f:\\oem\\hmi\\prefs.ini", std::string("[NETWORK]\r\n") + c.prefs + "\r\n");
    files::DeleteFile("c:\\basevers.txt");
    // An empty basevers field means the file stays deleted, not that it exists empty.
    if (*c.basevers) machine.WriteFile("c:\\basevers.txt", std::string(c.basevers) + "\r\n");
    // The streamed fields name the failing case, since all cases share one test.
    EXPECT_EQ(Found(c.networkName), c.index)
        << c.networkName << "|" << c.prefs << "|" << c.basevers;
  }
}

// The log shows every listed adapter in the order the world gives them, each with its Name and
// NetConnectionID, before the result line.
TEST_F(WorldAdaptersTest, TheSearchLogsEveryAdapterItLooksAt) {
  EXPECT_EQ(Found("Local Area Connection 2"), "9");
  std::vector<std::string> lines = Lines();
  // Adapter C never appears here because it has no MAC address and is not listed.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       ">>>>> GetNetworkAdapterConfig(Local Area Connection 2)",
                       "GetNetworkAdapterConfig() Card:'' Network:'Local Area Connection 2'",
                       "GetNetworkAdapterConfig() Adapter.Name:Intel(R) PRO/1000 MT "
                       "Adapter.NetConnectionID:Local Area Connection",
                       "GetNetworkAdapterConfig() Adapter.Name:Realtek RTL8139 Family "
                       "Adapter.NetConnectionID:Local Area Connection 2",
                       "GetNetworkAdapterConfig() Adapter FOUND AdapterIndex:9",
                       "<<<<< GetNetworkAdapterConfig()"}));
  // Found("") with only CARD_DESCRIPTION set searches by description alone; Broadcom matches no
  // Name, so the log reports index -1.
  machine.WriteFile("f:\\oem\\hmi\\prefs.ini", "[NETWORK]\r\nCARD_DESCRIPTION=Broadcom\r\n");
  EXPECT_EQ(Found(""), "none");
  // Lines() reads the whole log, so HasLine also sees the lines of the first search.
  EXPECT_TRUE(HasLine(Lines(), "GetNetworkAdapterConfig() Card:'Broadcom' Network:''"));
  EXPECT_TRUE(HasLine(Lines(), "GetNetworkAdapterConfig() ERROR NO Adapter FOUND AdapterIndex:-1"));
}

// The world answers method calls on adapter B like WMI: CallMethod succeeds whenever the method
// runs and hands back the method's return value, and it fails only for an unknown object, method,
// class or query.
TEST_F(WorldAdaptersTest, MethodResultsOfTheWorld) {
  struct Case {
    const char* method;
    wmi::Values args;
    long result;
  };
  using wmi::Value;
  // Traced by case: a three-part address gives 70, a mask with a gap gives 66, and two addresses
  // for one mask give 68. An empty address list gives 70, a three-part gateway gives 71, six
  // gateways give 69 and a metric of 10000 gives 68. A single valid gateway with metric 3 gives 0.
  const Case cases[] = {
      {"EnableStatic",
       {{"IPAddress", Value::Array({"10.1.1.1"})}, {"SubnetMask", Value::Array({"255.0.0.0"})}},
       0},
      {"EnableStatic",
       {{"IPAddress", Value::Array({"10.1.1"})}, {"SubnetMask", Value::Array({"255.0.0.0"})}},
       70},
      {"EnableStatic",
       {{"IPAddress", Value::Array({"10.1.1.1"})}, {"SubnetMask", Value::Array({"255.0.255.0"})}},
       66},
      {"EnableStatic",
       {{"IPAddress", Value::Array({"10.1.1.1", "10.1.1.2"})},
        {"SubnetMask", Value::Array({"255.0.0.0"})}},
       68},
      {"EnableStatic", {{"IPAddress", Value::Array({})}}, 70},
      {"SetGateways", {{"DefaultIPGateway", Value::Array({"10.1.1"})}}, 71},
      {"SetGateways",
       {{"DefaultIPGateway",
         Value::Array({"1.1.1.1", "1.1.1.2", "1.1.1.3", "1.1.1.4", "1.1.1.5", "1.1.1.6"})}},
       69},
      {"SetGateways",
       {{"DefaultIPGateway", Value::Array({"10.1.1.2"})},
        {"GatewayCostMetric", Value::Array({"10000"})}},
       68},
      {"SetGateways",
       {{"DefaultIPGateway", Value::Array({"10.1.1.2"})},
        {"GatewayCostMetric", Value::Array({"3"})}},
       0},
      {"SetDNSServerSearchOrder", {}, 0},
      {"EnableDHCP", {}, 0},
  };
  // The cases run in order on the same adapter, so the final EnableDHCP acts on whatever the
  // earlier calls left.
  for (const Case& c : cases) {
    // Starting at -1 lets a call that never sets result show up as a mismatch.
    long result = -1;
    EXPECT_TRUE(
        wmi::CallMethod("Win32_NetworkAdapterConfiguration.Index=9", c.method, c.args, result))
        << c.method;
    EXPECT_EQ(result, c.result) << c.method;
  }
  // EnableDHCP took the adapter's lease... of which adapter B has none.
  std::vector<wmi::Object> found;
  ASSERT_TRUE(wmi::Query("SELECT * FROM Win32_NetworkAdapterConfiguration WHERE Index = 9", found));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].props["DHCPEnabled"].items, std::vector<std::string>{"True"});
  EXPECT_EQ(found[0].props["IPAddress"].items, std::vector<std::string>{"0.0.0.0"});
  EXPECT_TRUE(found[0].props["DefaultIPGateway"].null);

  // Each failure sets LastErrorText: no adapter 99, an unknown method, an unknown class, and a
  // query cut short after FROM.
  long result = 0;
  EXPECT_FALSE(
      wmi::CallMethod("Win32_NetworkAdapterConfiguration.Index=99", "EnableDHCP", {}, result));
  EXPECT_EQ(LastErrorText(), "Not found");
  EXPECT_FALSE(wmi::CallMethod("Win32_NetworkAdapterConfiguration.Index=9", "Reboot", {}, result));
  EXPECT_EQ(LastErrorText(), "Invalid method");
  EXPECT_FALSE(wmi::Query("SELECT * FROM Win32_Printer", found));
  EXPECT_EQ(LastErrorText(), "Invalid class");
  EXPECT_FALSE(wmi::Query("SELECT Name FROM", found));
  EXPECT_EQ(LastErrorText(), "Invalid query");
}

TEST_F(WorldAdaptersTest, SavedDhcpAdapterWithoutGateway) {
  machine.WriteFile("c:\\net.ini", "");
  getNetConfigToFile("Local Area Connection", "c:\\net.ini");
  EXPECT_EQ(ReadIni("ACTUAL", "DHCPEnabled", "", "c:\\net.ini"), "1");
  EXPECT_EQ(ReadIni("ACTUAL", "IPAddress", "", "c:\\net.ini"), "192.168.5.20");
  EXPECT_EQ(ReadIni("ACTUAL", "DefaultIPGateway", "<none>", "c:\\net.ini"), "");
  EXPECT_EQ(ReadIni("ACTUAL", "GatewayCostMetric", "", "c:\\net.ini"), "20");
  EXPECT_EQ(ReadIni("ACTUAL", "HostName", "", "c:\\net.ini"), "PANEL1");
  EXPECT_TRUE(
      HasLine(Lines(), "ERROR in getNetConfigToFile(): DefaultIPGateway has no value Line=90"));
}

// Newer systems (and Wine) list IPv6 addresses first; only IPv4 ones are
// saved or put back.
TEST_F(WorldAdaptersTest, IPv6EntriesAreSkipped) {
  // This replaces the fixture's adapters with one adapter listing IPv6 entries before IPv4 ones.
  // FailMethods makes the world answer EnableStatic with 70, which drives SetNetConfigXP into its
  // restore path.
  std::ofstream(world::Folder() + "/adapters.ini")
      << "[V6]\nName=eth0\nNetConnectionID=LAN\nIndex=4\nMACAddress=02\nNetConnectionStatus=2\n"
         "DHCPEnabled=0\nIPAddress=fd00::2 fe80::1%4 192.0.2.2\nIPSubnet=64 64 255.255.255.0\n"
         "DefaultIPGateway=fe80::1 192.0.2.1\nGatewayCostMetric=1 25\n"
         "FailMethods=EnableStatic:70\n";
  getNetConfigToFile("LAN", "c:\\net.ini");
  EXPECT_EQ(ReadIni("ACTUAL", "IPAddress", "", "c:\\net.ini"), "192.0.2.2");
  EXPECT_EQ(ReadIni("ACTUAL", "IPSubnet", "", "c:\\net.ini"), "255.255.255.0");
  EXPECT_EQ(ReadIni("ACTUAL", "DefaultIPGateway", "", "c:\\net.ini"), "192.0.2.1");
  EXPECT_EQ(ReadIni("ACTUAL", "GatewayCostMetric", "", "c:\\net.ini"), "25");

  State().LogFile = "e:\\temp\\zelname.log";
  // A non-empty return is SetNetConfigXP's error text. The restore lines show it put back the
  // saved IPv4 values, and those calls returned 0.
  EXPECT_NE(SetNetConfigXP(0, "10.1.1.1", "255.0.0.0", "", 20, "LAN"), "");
  EXPECT_TRUE(HasLine(
      Lines(), "SetNetConfigXP() restore .EnableStatic(192.0.2.2, 255.255.255.0) returned: 0"));
  EXPECT_TRUE(HasLine(Lines(), "SetNetConfigXP() restore .SetGateways(192.0.2.1 ,25) returned: 0"));
}

// DefaultNetConfigFile follows ProgramDir. For c:\Vantrix\appl the file goes into the sibling cfg
// folder, c:\Vantrix\cfg\vantrixnetcfg.ini. For c:\RunOEM\Seq it sits in that folder itself.
TEST_F(WorldAdaptersTest, TheSettingsFileLivesBesideAppl) {
  world::SetWorldValue("Machine", "ProgramDir", "c:\\Vantrix\\appl");
  EXPECT_EQ(DefaultNetConfigFile(), "c:\\Vantrix\\cfg\\vantrixnetcfg.ini");
  // The folders are made first so getNetConfigToFile, given an empty path, can write the default
  // file.
  files::CreateFolder("c:\\Vantrix");
  files::CreateFolder("c:\\Vantrix\\cfg");
  getNetConfigToFile("Local Area Connection 2", "");
  EXPECT_EQ(ReadIni("ACTUAL", "IPAddress", "", "c:\\Vantrix\\cfg\\vantrixnetcfg.ini"), "10.0.0.5");
  world::SetWorldValue("Machine", "ProgramDir", "c:\\RunOEM\\Seq");
  EXPECT_EQ(DefaultNetConfigFile(), "c:\\RunOEM\\Seq\\vantrixnetcfg.ini");
}

// SetMyComputerName returns false while the Tcpip Parameters key is missing. Once the key exists,
// it writes Hostname there and records the name as pending.
TEST_F(WorldAdaptersTest, SetComputerNameWritesTheTcpipHostname) {
  const std::string tcpip = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
  EXPECT_FALSE(SetMyComputerName("", false));
  EXPECT_TRUE(HasLine(Lines(), "<<<<< SetMyComputerName() return:False"));
  registry::CreateKey(registry::Hive::LocalMachine, tcpip);
  EXPECT_TRUE(SetMyComputerName("PANEL7", false));
  EXPECT_TRUE(HasLine(Lines(), "SetMyComputerName() SetComputerName() returned:1"));
  std::string host;
  EXPECT_TRUE(registry::ReadString(registry::Hive::LocalMachine, tcpip, "Hostname", host));
  EXPECT_EQ(host, "PANEL7");
  EXPECT_EQ(world::StateValue("PendingComputerName"), "PANEL7");
  // The name takes effect at the next start.
  world::Boot();
  std::string name;
  sys::GetComputerName(name);
  EXPECT_EQ(name, "PANEL7");
}

// Windows NT 4.0 has no WMI: the card's TCP/IP values go into the registry.
TEST_F(WorldAdaptersTest, NtPanelsGetTheRegistryValues) {
  world::SetWorldValue("Machine", "Major", "4");
  world::SetWorldValue("Machine", "Minor", "0");
  State().WindowsDir = "e:\\winnt";
  const std::string card = "SYSTEM\\CurrentControlSet\\Services\\E100B1\\Parameters\\Tcpip";
  const std::string dhcp = "SYSTEM\\CurrentControlSet\\Services\\DHCP";
  registry::CreateKey(registry::Hive::LocalMachine, card);
  registry::CreateKey(registry::Hive::LocalMachine, dhcp);
  // With a static address, IPAddress and DefaultGateway are stored as multi-string values and
  // EnableDHCP as 0, and the DHCP service's Start becomes 4.
  machine.WriteFile("f:\\oem\\hmi\\prefs.ini",
                    "[NETWORK]\r\nAKTIV=1\r\nIPAddress=10.2.3.4\r\nSubnetMask=255.255.0.0\r\n"
                    "DefaultGateway=10.2.0.1\r\n");
  ErmZelDir window;
  EXPECT_FALSE(window.PruefenSetzenRechnerName());
  registry::Value v;
  ASSERT_TRUE(registry::ReadValue(registry::Hive::LocalMachine, card, "IPAddress", v));
  EXPECT_EQ(v.type, registry::Type::MultiString);
  EXPECT_EQ(v.items, std::vector<std::string>{"10.2.3.4"});
  ASSERT_TRUE(registry::ReadValue(registry::Hive::LocalMachine, card, "DefaultGateway", v));
  EXPECT_EQ(v.items, std::vector<std::string>{"10.2.0.1"});
  ASSERT_TRUE(registry::ReadValue(registry::Hive::LocalMachine, card, "EnableDHCP", v));
  EXPECT_EQ(v.number, 0u);
  ASSERT_TRUE(registry::ReadValue(registry::Hive::LocalMachine, dhcp, "Start", v));
  EXPECT_EQ(v.number, 4u);
  EXPECT_FALSE(window.GetBool("lblError", "Visible"));

  // A card the panel does not have is reported, and nothing is written.
  machine.WriteFile("f:\\oem\\hmi\\prefs.ini",
                    "[NETWORK]\r\nAKTIV=1\r\nEnableDHCP=1\r\nNETWORKCARD=EL90XBC\r\n");
  EXPECT_FALSE(window.PruefenSetzenRechnerName());
  EXPECT_TRUE(window.GetBool("lblError", "Visible"));
  EXPECT_NE(window.Get("lblError", "Text").find("the network card 'EL90XBC' has no key"),
            std::string::npos);
  EXPECT_FALSE(registry::KeyExists(registry::Hive::LocalMachine,
                                   "SYSTEM\\CurrentControlSet\\Services\\EL90XBC"));
  ASSERT_TRUE(registry::ReadValue(registry::Hive::LocalMachine, dhcp, "Start", v));
  EXPECT_EQ(v.number, 2u);
}

}  // namespace
}  // namespace zel

// The Windows build against Wine's own WMI, without the stand-in: what the
// queries give, and that Wine's answers to the methods (it has none of
// them) come out as the log lines of the network procedures.
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <oleauto.h>
// clang-format on

#include <memory>

#include "network/adapter_config.h"
#include "panel/ermzeldir.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/wmi.h"
#include "startup/globals.h"
#include "tests/network/log_lines.h"
#include "tests/network/wmi_standin.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

using test::HasLine;
using test::LinesStarting;

const char kAdapters[] =
    "SELECT * FROM Win32_NetworkAdapter WHERE NetConnectionStatus Is Not NULL And MACAddress Is "
    "Not NULL";

std::string Text(const wmi::Object& o, const char* key) {
  auto it = o.props.find(key);
  return it == o.props.end() || it->second.null || it->second.items.empty() ? ""
                                                                            : it->second.items[0];
}

class WineWmiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    ASSERT_TRUE(wmi::Query(kAdapters, adapters)) << LastErrorText();
    if (adapters.empty()) GTEST_SKIP() << "Wine's WMI lists no network adapter on this machine";
    adapter = adapters[0];
    // Wine has no NetConnectionID: the card's description finds it.
    machine.WriteFile("f:\\oem\\hmi\\prefs.ini",
                      "[NETWORK]\r\nCARD_DESCRIPTION=" + Text(adapter, "Name") + "\r\n");
  }
  void TearDown() override { ResetState(); }
  std::vector<std::string> Lines() {
    return test::LogLines(machine.ReadFile("e:\\temp\\zelname.log"));
  }

  test::TestMachine machine;
  std::vector<wmi::Object> adapters;
  wmi::Object adapter;
};

TEST_F(WineWmiTest, TheQueriesRunThroughWinesWmi) {
  for (const wmi::Object& a : adapters) {
    EXPECT_EQ(a.path.rfind("Win32_NetworkAdapter.", 0), 0u) << a.path;
    for (const char* key : {"Name", "Index", "MACAddress", "NetConnectionStatus"})
      EXPECT_FALSE(Text(a, key).empty()) << key;
  }
  std::vector<wmi::Object> configs;
  ASSERT_TRUE(wmi::Query(
      "Select * From Win32_NetworkAdapterConfiguration where Index =" + Text(adapter, "Index"),
      configs));
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(configs[0].path, "Win32_NetworkAdapterConfiguration.Index=" + Text(adapter, "Index"));
  std::string dhcp = Text(configs[0], "DHCPEnabled");
  EXPECT_TRUE(dhcp == "True" || dhcp == "False") << dhcp;
  EXPECT_TRUE(configs[0].props["IPAddress"].null || configs[0].props["IPAddress"].array);

  // A class Wine lacks: no objects, or a refusal with WMI's own text.
  if (wmi::Query("SELECT * FROM Win32_NoSuchClass", configs))
    EXPECT_TRUE(configs.empty());
  else
    EXPECT_EQ(LastErrorText().rfind("Error ", 0), std::string::npos) << LastErrorText();
}

TEST_F(WineWmiTest, TheSearchFindsWinesAdapterByItsDescription) {
  std::optional<wmi::Object> config = GetNetworkAdapterConfig(State().LogFile, "");
  ASSERT_TRUE(config);
  EXPECT_EQ(Text(*config, "Index"), Text(adapter, "Index"));
  std::vector<std::string> lines = Lines();
  EXPECT_TRUE(
      HasLine(lines, "GetNetworkAdapterConfig() Card:'" + Text(adapter, "Name") + "' Network:''"));
  EXPECT_TRUE(HasLine(lines, "GetNetworkAdapterConfig() Adapter.Name:" + Text(adapter, "Name") +
                                 " Adapter.NetConnectionID:" + Text(adapter, "NetConnectionID")));
  EXPECT_TRUE(HasLine(
      lines, "GetNetworkAdapterConfig() Adapter FOUND AdapterIndex:" + Text(adapter, "Index")));
}

// Each method call ends in its "returned" line or in the error line of its
// step; the run goes on to its end line.
TEST_F(WineWmiTest, WinesAnswersToTheMethodsAreLogged) {
  struct Case {
    int32_t dhcp;
    const char* returned;
    int step;
  };
  const Case cases[] = {
      {1, "SetNetConfigXP() .EnableDHCP() returned: ", 30},
      {0, "SetNetConfigXP() .EnableStatic(10.1.2.3, 255.255.0.0) returned: ", 50}};
  for (const Case& c : cases) {
    size_t from = Lines().size();
    std::string failure = SetNetConfigXP(c.dhcp, "10.1.2.3", "255.255.0.0", "", 20, "");
    std::vector<std::string> all = Lines();
    std::vector<std::string> lines(all.begin() + static_cast<long>(from), all.end());
    std::vector<std::string> returned = LinesStarting(lines, c.returned);
    std::vector<std::string> errors = LinesStarting(lines, "ERROR in SetNetConfigXP(): ");
    std::string line = " Line=" + std::to_string(c.step);
    bool erred = !errors.empty() && EndsWithNoCase(errors[0], line);
    EXPECT_TRUE(returned.size() == 1 || erred) << c.returned;
    if (erred) {
      // Wine 8 has no methods: WMI's own text, not a bare number.
      EXPECT_EQ(errors[0].find("Error "), std::string::npos) << errors[0];
      EXPECT_FALSE(failure.empty());
    }
    EXPECT_EQ(lines.back(), "<<<<< SetNetConfigXP()");
  }
}

TEST_F(WineWmiTest, TheInstallationReportsWhatWineRefuses) {
  machine.WriteFile("f:\\oem\\hmi\\prefs.ini",
                    "[NETWORK]\r\nAKTIV=1\r\nEnableDHCP=1\r\n"
                    "CARD_DESCRIPTION=" +
                        Text(adapter, "Name") + "\r\n");
  ErmZelDir window;
  EXPECT_FALSE(window.PruefenSetzenRechnerName());
  std::vector<std::string> lines = Lines();
  if (!LinesStarting(lines, "ERROR in SetNetConfigXP(): ").empty()) {
    EXPECT_TRUE(window.GetBool("lblError", "Visible"));
    EXPECT_NE(window.Get("lblError", "Text")
                  .find("PruefenSetzenRechnerName: network settings not "
                        "applied: EnableDHCP could not be called"),
              std::string::npos)
        << window.Get("lblError", "Text");
  }
  EXPECT_EQ(lines.back(), "PruefenSetzenRechnerName() <<<<<");
}

// With the stand-in the arguments arrive with the types the method
// declares: string arrays, and the metric as an array of 32-bit integers
// (how WMI carries uint16).
TEST_F(WineWmiTest, ArgumentsHaveTheDeclaredTypes) {
  test::WmiStandIn standIn;
  ASSERT_TRUE(standIn.Registered()) << standIn.Why();
  EXPECT_EQ(SetNetConfigXP(0, "10.1.2.3", "255.255.0.0", "10.1.0.1", 25, ""), "");
  EXPECT_EQ(standIn.LastArgumentTypes(),
            (std::vector<std::string>{"DefaultIPGateway:" + std::to_string(VT_ARRAY | VT_BSTR),
                                      "GatewayCostMetric:" + std::to_string(VT_ARRAY | VT_I4)}));
  EXPECT_EQ(standIn.Setting(Text(adapter, "Index"), "GatewayCostMetric"), "25");
}

}  // namespace
}  // namespace zel

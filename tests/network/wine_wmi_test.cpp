// The Windows build against Wine's own WMI, without the stand-in: what the
// queries give, and that Wine's answers to the methods (it has none of
// them) come out as the log lines of the network procedures.
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemcli.h>
// clang-format on

#include <memory>

#include "network/adapter_config.h"
#include "panel/ermzeldir.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/wmi.h"
#include "startup/globals.h"
#include "main/main.h"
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

  // A class Wine 8 lacks: a query that answers no object (Windows would
  // refuse it; either way no adapter is found).
  EXPECT_TRUE(wmi::Query("SELECT * FROM Win32_NoSuchClass", configs)) << LastErrorText();
  EXPECT_TRUE(configs.empty());
  EXPECT_EQ(LastErrorCode(), 0u);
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

// Wine 8 has none of the methods: each call ends in the error line of its
// step with WMI's own text, the failure says so, and the run goes on to its
// end line.
TEST_F(WineWmiTest, WinesAnswersToTheMethodsAreLogged) {
  struct Case {
    int32_t dhcp;
    const char *method, *returned;
    int step;
  };
  const Case cases[] = {
      {1, "EnableDHCP", "SetNetConfigXP() .EnableDHCP() returned", 30},
      {0, "EnableStatic", "SetNetConfigXP() .EnableStatic(10.1.2.3, 255.255.0.0) returned", 50}};
  for (const Case& c : cases) {
    size_t from = Lines().size();
    std::string failure = SetNetConfigXP(c.dhcp, "10.1.2.3", "255.255.0.0", "", 20, "");
    std::vector<std::string> all = Lines();
    std::vector<std::string> lines(all.begin() + static_cast<long>(from), all.end());
    std::vector<std::string> errors = LinesStarting(lines, "ERROR in SetNetConfigXP(): ");
    ASSERT_FALSE(errors.empty()) << c.method;
    EXPECT_EQ(errors[0],
              "ERROR in SetNetConfigXP(): Invalid method Line=" + std::to_string(c.step));
    EXPECT_TRUE(LinesStarting(lines, c.returned).empty()) << c.method;
    EXPECT_EQ(failure.rfind(std::string(c.method) + " could not be called: Invalid method", 0), 0u)
        << failure;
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
  EXPECT_TRUE(HasLine(lines, "ERROR in SetNetConfigXP(): Invalid method Line=30"));
  EXPECT_TRUE(window.GetBool("lblError", "Visible"));
  EXPECT_NE(window.Get("lblError", "Text")
                .find("PruefenSetzenRechnerName: network settings not "
                      "applied: EnableDHCP could not be called: Invalid method"),
            std::string::npos)
      << window.Get("lblError", "Text");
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

// No wait for WMI is endless: every query result and every answer of
// GetObject and ExecMethod is waited for with the same bounded time-out.
TEST_F(WineWmiTest, EveryWaitForWmiIsBounded) {
  test::WmiStandIn standIn;
  ASSERT_TRUE(standIn.Registered()) << standIn.Why();
  EXPECT_EQ(SetNetConfigXP(0, "10.1.2.3", "255.255.0.0", "10.1.0.1", 25, ""), "");
  ASSERT_EQ(standIn.Calls().size(), 2u);
  std::vector<long> waits = standIn.Waits();
  // Each method: its class, then its answer; and the two queries' results.
  EXPECT_GE(waits.size(), 2 * standIn.Calls().size() + 2);
  for (long w : waits) EXPECT_EQ(w, static_cast<long>(wmi::kCallTimeoutMs));
  // Each connection gives up within WMI's own maximum (two minutes).
  ASSERT_FALSE(standIn.ConnectFlags().empty());
  for (long flags : standIn.ConnectFlags())
    EXPECT_EQ(flags & WBEM_FLAG_CONNECT_USE_MAX_WAIT, WBEM_FLAG_CONNECT_USE_MAX_WAIT);
}

// A wait that runs out fails the call like any other failure: logged with
// its step, the previous settings put back, the failure handed back.
TEST_F(WineWmiTest, AWaitThatRunsOutIsAFailure) {
  struct Case {
    const char *what, *logged, *failure;
  };
  const Case cases[] = {
      {"SetGateways", "ERROR in SetNetConfigXP(): No answer from WMI within 120 seconds Line=60",
       "SetGateways could not be called: No answer from WMI within 120 seconds"},
      {"GetObject", "ERROR in SetNetConfigXP(): No answer from WMI within 120 seconds Line=50",
       "EnableStatic could not be called: No answer from WMI within 120 seconds"},
      {"query", "Error in GetNetworkAdapterConfig(): No answer from WMI within 120 seconds Line=40",
       "no network adapter found for card description"},
  };
  for (const Case& c : cases) {
    test::WmiStandIn standIn;
    ASSERT_TRUE(standIn.Registered()) << standIn.Why();
    standIn.StartFrom(Text(adapter, "Index"), {{"DHCPEnabled", "0"},
                                               {"IPAddress", "192.168.0.10"},
                                               {"IPSubnet", "255.255.255.0"},
                                               {"DefaultIPGateway", "192.168.0.1"},
                                               {"GatewayCostMetric", "20"}});
    standIn.TimeOutNext(c.what);
    size_t from = Lines().size();
    std::string failure = SetNetConfigXP(0, "10.1.2.3", "255.255.0.0", "10.1.0.1", 25, "");
    std::vector<std::string> all = Lines();
    std::vector<std::string> lines(all.begin() + static_cast<long>(from), all.end());
    EXPECT_TRUE(HasLine(lines, c.logged)) << c.what;
    EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << c.what << ": " << failure;
    EXPECT_EQ(standIn.Setting(Text(adapter, "Index"), "IPAddress"), "192.168.0.10") << c.what;
    EXPECT_EQ(lines.back(), "<<<<< SetNetConfigXP()");
  }
}

// The proxy security that cannot be set fails the call instead of being
// ignored.
TEST_F(WineWmiTest, AProxyBlanketThatIsRefusedFailsTheCall) {
  test::WmiStandIn standIn;
  ASSERT_TRUE(standIn.Registered()) << standIn.Why();
  standIn.AnswerBlanketWith(E_ACCESSDENIED);
  std::vector<wmi::Object> found;
  EXPECT_FALSE(wmi::Query(kAdapters, found));
  EXPECT_EQ(LastErrorCode(), static_cast<uint32_t>(E_ACCESSDENIED));
  standIn.AnswerBlanketWith(S_OK);
  EXPECT_TRUE(wmi::Query(kAdapters, found)) << LastErrorText();
}

// Step 7 of the start: the program's message filter for outgoing COM calls
// is in place before a run mode starts (a busy server is retried).
TEST(ComCalls, TheStartRegistersTheMessageFilter) {
  test::TestMachine machine;
  ResetState();
  IMessageFilter* before = nullptr;
  CoRegisterMessageFilter(nullptr, &before);  // none from an earlier test
  if (before) before->Release();
  Main("Standalone");
  EXPECT_NE(machine.ReadFile("e:\\temp\\zelname.log").find("ZELNAME END (Standalone)"),
            std::string::npos);
  IMessageFilter* filter = nullptr;
  ASSERT_EQ(CoRegisterMessageFilter(nullptr, &filter), S_OK);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->RetryRejectedCall(nullptr, 1000, SERVERCALL_RETRYLATER), 100u);
  filter->Release();
  ResetState();
}

std::vector<std::string> g_boxes;
int RecordBox(const std::string& prompt, int, const std::string& title) {
  g_boxes.push_back(title + ": " + prompt);
  return ui::kIdOk;
}

// The program's start-up registers its message filter for outgoing COM
// calls: a busy server is retried for ten minutes, then the user is told
// and the call is given up; a call pending for ten minutes tells the user
// once.
TEST(ComCalls, TheProgramsMessageFilter) {
  ASSERT_TRUE(SetUpComCalls()) << LastErrorText();
  IMessageFilter* ours = nullptr;
  ASSERT_EQ(CoRegisterMessageFilter(nullptr, &ours), S_OK);
  ASSERT_NE(ours, nullptr);
  g_boxes.clear();
  ui::SetMessageBoxHook(RecordBox);
  const DWORD giveUp = static_cast<DWORD>(-1);
  EXPECT_EQ(ours->RetryRejectedCall(nullptr, 1000, SERVERCALL_RETRYLATER), 100u);
  EXPECT_EQ(ours->RetryRejectedCall(nullptr, 599999, SERVERCALL_RETRYLATER), 100u);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(ours->RetryRejectedCall(nullptr, 600000, SERVERCALL_RETRYLATER), giveUp);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"VELMORA: Server Problem with COM-Connection !!!!"});
  EXPECT_EQ(ours->RetryRejectedCall(nullptr, 10, SERVERCALL_REJECTED), giveUp);

  g_boxes.clear();
  EXPECT_EQ(ours->MessagePending(nullptr, 1000, PENDINGTYPE_TOPLEVEL),
            static_cast<DWORD>(PENDINGMSG_WAITDEFPROCESS));
  EXPECT_TRUE(g_boxes.empty());
  for (DWORD elapsed : {600000u, 700000u})
    EXPECT_EQ(ours->MessagePending(nullptr, elapsed, PENDINGTYPE_TOPLEVEL),
              static_cast<DWORD>(PENDINGMSG_WAITDEFPROCESS));
  EXPECT_EQ(g_boxes, std::vector<std::string>{"VELMORA: Request Problem with COM-Connection !!!!"});
  ui::SetMessageBoxHook(nullptr);
  CoRegisterMessageFilter(ours, nullptr);
  ours->Release();
}

}  // namespace
}  // namespace zel

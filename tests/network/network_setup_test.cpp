// The network set-up of a project installation (the NETWORK section of
// prefs.ini, the computer name and its restart), alone and inside the
// installation run.
#include <gtest/gtest.h>

#include <memory>

#include "copyjobs/copy_jobs.h"
#include "panel/ermzeldir.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "tests/network/adapter_bench.h"
#include "tests/network/log_lines.h"
#include "tests/support/panel_fixture.h"

namespace zel {
namespace {

using test::HasLine;

// The panel's prefs.ini. Its NETWORK section drives PruefenSetzenRechnerName in every test here,
// and each write replaces the whole file.
const char kPrefs[] = "f:\\oem\\hmi\\prefs.ini";

// Records every message box as "title: prompt" and returns the preset answer, so a test can check
// the restart question and choose yes or no without a real dialog. The answer starts as no.
class AnsweringView : public ui::View {
 public:
  int answer = ui::kIdNo;
  std::vector<std::string> boxes;
  int MessageBox(const std::string& prompt, int style, const std::string& title) override {
    boxes.push_back(title + ": " + prompt);
    return answer;
  }
};

// SetUp skips the whole test when the adapter bench is unavailable. Otherwise it keeps the bench's
// network name, the adapter settings from before the test (later compared to prove nothing
// changed) and the current computer name in lower case.
class NetworkSetupTest : public test::PanelTest {
 protected:
  NetworkSetupTest() : PanelTest(&view) {}
  void SetUp() override {
    PanelTest::SetUp();
    if (!bench.Available()) GTEST_SKIP() << bench.Why();
    name = bench.NetworkName();
    before = bench.Settings();
    std::string current;
    // sameName differs from the real name only in case, and the tests expect that to count as no
    // new name.
    sys::GetComputerName(current);
    sameName = Lower(current);
  }
  // Writes GLOBAL with a language list, then NETWORK with the given lines. Keys such as
  // ComuterName are used exactly as the code under test reads them.
  void Prefs(const std::string& network) {
    machine.WriteFile(kPrefs, "[GLOBAL]\r\nSprachkennungen=gr\r\n[NETWORK]\r\n" + network);
    // The panel's language folder: a project job without files installs
    // without an error of its own.
    machine.WriteFile("f:\\oem\\language\\re_gr.ini", "[HSoftkeyTexts]\r\nHSK1=Start\r\n");
  }
  // Boot mode 0 restarts at once on a new name, and boot mode 1 asks first, as the tests below
  // expect.
  void BootMode(const std::string& mode) {
    machine.WriteFile("e:\\winnt\\system.ini", "[ZEL103]\r\nBootMode=" + mode + "\r\n");
  }
  // Reads the log afresh on each call, so a call made after an action sees that action's lines.
  std::vector<std::string> Lines() {
    return test::LogLines(machine.ReadFile("e:\\temp\\zelname.log"));
  }
  // A restart is detected only through one of these two end lines. A restart under any other boot
  // mode would not be seen here.
  bool Restarted() {
    return HasLine(Lines(), "PruefenSetzenRechnerName() <<<<< (BootMode=0 -> ExitWindowsEx)") ||
           HasLine(Lines(), "PruefenSetzenRechnerName() <<<<< (BootMode=1 -> ExitWindowsEx)");
  }
  // Init with its end (the end timer runs at once without errors).
  void RunInit() {
    // Load starts Init, and the loop pumps events for 1000 rounds of 10 ms so its timers can run.
    // The ProgramEnd thrown when the run ends is swallowed, so the test goes on to inspect the log
    // and files left behind.
    try {
      window->Load();
      for (int i = 0; i < 1000; ++i) {
        ui::DoEvents();
        clock::SleepMs(10);
      }
    } catch (const ProgramEnd&) {
    }
  }

  test::AdapterBench bench;
  AnsweringView view;
  std::string name, before, sameName;
};

TEST_F(NetworkSetupTest, WithoutANetworkSectionNothingChanges) {
  // The three inputs are: no prefs.ini, no NETWORK section, and AKTIV=0 with other keys set. Each
  // must return false (no restart) and must not touch the adapter.
  for (const char* prefs :
       {"<none>", "[GLOBAL]\r\nSprachkennungen=gr\r\n",
        "[NETWORK]\r\nAKTIV=0\r\nIPAddress=10.1.2.3\r\nComuterName=PANEL9\r\n"}) {
    files::DeleteFile(kPrefs);
    if (std::string(prefs) != "<none>") machine.WriteFile(kPrefs, prefs);
    EXPECT_FALSE(window->PruefenSetzenRechnerName()) << prefs;
  }
  // The NETWORK-AKTIV=0 end line is expected for the missing and the inactive section alike.
  EXPECT_TRUE(HasLine(Lines(), "PruefenSetzenRechnerName() <<<<< (NETWORK-AKTIV=0)"));
  EXPECT_TRUE(bench.Calls().empty());
  EXPECT_FALSE(window->GetBool("lblError", "Visible"));
}

// The static values reach SetNetConfigXP with an empty NetworkName, while the adapter search logs
// the CARD_NETWORK value. SetMyComputerName returns False for the same name, so nothing restarts.
TEST_F(NetworkSetupTest, AddressesApplyAndTheSameNameNeedsNoRestart) {
  Prefs(
      "AKTIV=1\r\nEnableDHCP=0\r\nIPAddress=10.1.2.3\r\nSubnetMask=255.255.0.0\r\n"
      "DefaultGateway=10.1.0.1\r\nMetric=5\r\nCARD_NETWORK=" +
      name + "\r\nComuterName=" + sameName + "\r\n");
  EXPECT_FALSE(window->PruefenSetzenRechnerName());
  std::vector<std::string> lines = Lines();
  EXPECT_TRUE(HasLine(lines,
                      ">>>>> SetNetConfigXP( DHCP:0 IP:10.1.2.3 SubnetM:255.255.0.0 "
                      "Gateway:10.1.0.1 Metric:5 NetworkName:)"));
  EXPECT_TRUE(HasLine(lines, "GetNetworkAdapterConfig() Card:'' Network:'" + name + "'"));
  EXPECT_TRUE(HasLine(lines, ">>>>> SetMyComputerName(" + sameName + ", True)"));
  EXPECT_TRUE(HasLine(lines, "<<<<< SetMyComputerName() return:False"));
  // The last line must be the plain end line, with neither the restart nor an error suffix.
  EXPECT_EQ(lines.back(), "PruefenSetzenRechnerName() <<<<<");
  EXPECT_EQ(bench.Setting("IPAddress"), "10.1.2.3");
  EXPECT_EQ(bench.Setting("DefaultIPGateway"), "10.1.0.1");
  EXPECT_EQ(bench.Setting("GatewayCostMetric"), "5");
  EXPECT_FALSE(Restarted());
  EXPECT_FALSE(window->GetBool("lblError", "Visible")) << Errors();
}

TEST_F(NetworkSetupTest, DhcpIgnoresTheAddresses) {
  Prefs("AKTIV=1\r\nEnableDHCP=1\r\nIPAddress=10.1.2.3\r\nCARD_NETWORK=" + name + "\r\n");
  EXPECT_FALSE(window->PruefenSetzenRechnerName());
  EXPECT_TRUE(HasLine(Lines(),
                      ">>>>> SetNetConfigXP( DHCP:1 IP:0.0.0.0 SubnetM:0.0.0.0 Gateway: "
                      "Metric:20 NetworkName:)"));
  EXPECT_EQ(bench.Calls(),
            (std::vector<std::string>{"EnableDHCP() -> 0", "SetDNSServerSearchOrder() -> 0"}));
  EXPECT_EQ(bench.Setting("DHCPEnabled"), "1");
}

// In boot mode 0 a new name returns true and restarts without any message box.
TEST_F(NetworkSetupTest, ANewNameRestartsAtOnceInBootModeZero) {
  Prefs("AKTIV=1\r\nEnableDHCP=1\r\nCARD_NETWORK=" + name + "\r\nComuterName=PANEL9\r\n");
  BootMode("0");
  EXPECT_TRUE(window->PruefenSetzenRechnerName());
  EXPECT_TRUE(HasLine(Lines(), "<<<<< SetMyComputerName() return:True"));
  EXPECT_TRUE(Restarted());
  EXPECT_TRUE(view.boxes.empty());
}

// In boot mode 1 the question comes first. No returns false, hides the window and does not
// restart. A second call answered Yes still sees the name as new and restarts.
TEST_F(NetworkSetupTest, OtherBootModesAskFirst) {
  Prefs("AKTIV=1\r\nEnableDHCP=1\r\nCARD_NETWORK=" + name + "\r\nComuterName=PANEL9\r\n");
  BootMode("1");
  window->Show();
  view.answer = ui::kIdNo;
  EXPECT_FALSE(window->PruefenSetzenRechnerName());
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0],
            "VELMORA Project Installation: You must shut down and restart your computer before "
            "the new settings will take effect.\r\n\r\nDo you want to restart the comuter now?");
  EXPECT_FALSE(window->Visible());
  EXPECT_FALSE(Restarted());

  // The name is still a new one (it takes effect at the next start).
  view.answer = ui::kIdYes;
  EXPECT_TRUE(window->PruefenSetzenRechnerName());
  EXPECT_TRUE(HasLine(Lines(), "PruefenSetzenRechnerName() <<<<< (BootMode=1 -> ExitWindowsEx)"));
}

// Each failure must appear in the error label with the method's prefix, and also in the job file's
// NetworkError key. The cases are: bad address, unknown network, unknown card, empty metric with a
// gateway, and bad name.
TEST_F(NetworkSetupTest, FailuresGoIntoTheErrorBoxAndTheJob) {
  struct Case {
    std::string prefs, shown;
  };
  const Case cases[] = {
      {"AKTIV=1\r\nIPAddress=10.1.2\r\nCARD_NETWORK=" + name + "\r\n",
       "PruefenSetzenRechnerName: network settings not applied: IP address '10.1.2' is not an "
       "IPv4 address"},
      {"AKTIV=1\r\nIPAddress=10.1.2.3\r\nCARD_NETWORK=No Such Network\r\n",
       "PruefenSetzenRechnerName: network settings not applied: no network adapter found for "
       "network name 'No Such Network' (see the log)"},
      {"AKTIV=1\r\nIPAddress=10.1.2.3\r\nCARD_DESCRIPTION=No Such Card\r\n",
       "PruefenSetzenRechnerName: network settings not applied: no network adapter found for "
       "card description 'No Such Card' (see the log)"},
      {"AKTIV=1\r\nIPAddress=10.1.2.3\r\nDefaultGateway=10.1.0.1\r\nMetric=\r\nCARD_NETWORK=" +
           name + "\r\n",
       "PruefenSetzenRechnerName: network settings not applied: gateway metric '' is not a "
       "number from 1 to 9999"},
      {"AKTIV=1\r\nEnableDHCP=1\r\nCARD_NETWORK=" + name + "\r\nComuterName=bad name\r\n",
       "PruefenSetzenRechnerName: computer name not set: computer name 'bad name' holds "
       "characters other than letters, digits, '-' and '_'"},
  };
  for (const Case& c : cases) {
    // A window and a job of its own: each case must make the box visible.
    window = std::make_unique<ErmZelDir>();
    // Clears ProgressForm, so each fresh window starts without the previous case's form.
    State().ProgressForm = nullptr;
    // Each case writes a new PROJECT job, so NetworkError holds only this case's text.
    machine.WriteFile(kJobFile, "[GLOBAL]\r\nTyp=PROJECT\r\n");
    Prefs(c.prefs);
    ASSERT_FALSE(window->GetBool("lblError", "Visible"));
    EXPECT_FALSE(window->PruefenSetzenRechnerName());
    EXPECT_TRUE(window->GetBool("lblError", "Visible")) << c.shown;
    EXPECT_NE(Errors().find(c.shown), std::string::npos) << Errors();
    // substr(26) drops "PruefenSetzenRechnerName: " (24 characters plus ": "). For example, the
    // first case leaves "network settings not applied: IP address ...". rfind at 0 then requires
    // NetworkError to begin with that text.
    EXPECT_EQ(ReadIni("GLOBAL", "NetworkError", "", kJobFile).rfind(c.shown.substr(26), 0), 0u)
        << ReadIni("GLOBAL", "NetworkError", "", kJobFile);
  }
  // The bad name is found before the adapter is touched.
  EXPECT_TRUE(bench.Calls().empty());
  // The settings equal the first snapshot, so none of the five cases changed the adapter.
  EXPECT_EQ(bench.Settings(), before);
}

// A static adapter without an IPv4 address cannot be put back whole after a
// refused gateway: the red box says so, not only the method's answer.
TEST_F(NetworkSetupTest, APutBackThatIsNotWholeIsInTheErrorBox) {
  machine.WriteFile(kJobFile, "[GLOBAL]\r\nTyp=PROJECT\r\n");
  // The fields are DHCP flag, address, mask, gateway and metric. A static adapter with all of them
  // empty has no address to restore after the refused SetGateways.
  bench.StartFrom("0", "", "", "", "");
  bench.FailNext("SetGateways", 71);
  Prefs(
      "AKTIV=1\r\nIPAddress=10.1.2.3\r\nSubnetMask=255.255.0.0\r\nDefaultGateway=10.1.0.1\r\n"
      "Metric=20\r\nCARD_NETWORK=" +
      name + "\r\n");
  EXPECT_FALSE(window->PruefenSetzenRechnerName());
  EXPECT_TRUE(window->GetBool("lblError", "Visible"));
  // The label must carry both SetGateways' code and the note that the put-back is incomplete.
  EXPECT_NE(Errors().find("PruefenSetzenRechnerName: network settings not applied: SetGateways "
                          "returned 71; the previous settings could not be put back completely"),
            std::string::npos)
      << Errors();
  EXPECT_TRUE(HasLine(
      Lines(), "SetNetConfigXP() ERROR the previous settings could not be put back completely"));
}

// The installation run: a project job without files, with the panel's
// network section.
TEST_F(NetworkSetupTest, AFailedNetworkSetUpIsNoSilentDone) {
  machine.WriteFile(kJobFile, "[GLOBAL]\r\nTyp=PROJECT\r\nOnlyAddOnJobs=0\r\n");
  // Stamps the job file with the current clock time before Init reads it.
  files::SetModifiedTime(kJobFile, clock::NowFileTime());
  Prefs("AKTIV=1\r\nIPAddress=10.1.2.300\r\nCARD_NETWORK=" + name + "\r\n");
  RunInit();
  std::vector<std::string> lines = Lines();
  EXPECT_TRUE(window->GetBool("lblError", "Visible"));
  EXPECT_NE(Errors().find("network settings not applied: IP address '10.1.2.300'"),
            std::string::npos)
      << Errors();
  // Init's end line records that the error label was visible. The job file is still removed, as
  // for a clean run.
  EXPECT_TRUE(HasLine(lines, "Init() <<<<< (lblError.Visible=true)"));
  EXPECT_FALSE(machine.Exists(kJobFile));  // done and cleaned up all the same
  EXPECT_EQ(bench.Settings(), before);
}

TEST_F(NetworkSetupTest, ANewNameEndsTheRunWithTheJobKept) {
  machine.WriteFile(kJobFile, "[GLOBAL]\r\nTyp=PROJECT\r\nOnlyAddOnJobs=0\r\n");
  files::SetModifiedTime(kJobFile, clock::NowFileTime());
  // The same bad address as the previous test, now with a new name in boot mode 0, so Init ends in
  // a restart.
  Prefs("AKTIV=1\r\nIPAddress=10.1.2.300\r\nCARD_NETWORK=" + name + "\r\nComuterName=PANEL9\r\n");
  BootMode("0");
  RunInit();
  EXPECT_TRUE(HasLine(Lines(), "Init() <<<<< (PruefenSetzenRechnerName=1)"));
  EXPECT_EQ(ReadIni("GLOBAL", "Typ", "", kJobFile), "PROJECT");
  // The kept job is switched to OnlyAddOnJobs=1, and the saved NetworkError and InstallErrors=1
  // carry the failure over the restart.
  EXPECT_EQ(ReadIni("GLOBAL", "OnlyAddOnJobs", "", kJobFile), "1");
  EXPECT_NE(ReadIni("GLOBAL", "NetworkError", "", kJobFile).find("IP address '10.1.2.300'"),
            std::string::npos);
  const std::string saved = ReadIni("GLOBAL", "InstallErrors", "", kJobFile);
  EXPECT_EQ(saved, "1");

  // The run after the restart reports it again instead of ending clean,
  // and counts it once.
  window = std::make_unique<ErmZelDir>();
  // A fresh window and state. Only the log path and the Windows folder are set back, so the log
  // and system.ini are found again.
  ResetState();
  State().LogFile = "e:\\temp\\zelname.log";
  State().WindowsDir = "e:\\winnt";
  RunInit();
  EXPECT_TRUE(window->GetBool("lblError", "Visible"));
  EXPECT_NE(Errors().find("PruefenSetzenRechnerName: network settings not applied: IP address "
                          "'10.1.2.300'"),
            std::string::npos)
      << Errors();
  EXPECT_TRUE(HasLine(Lines(), "Init() <<<<< (lblError.Visible=true)"));
  EXPECT_FALSE(machine.Exists(kJobFile));
  // Every log line that mentions InstallErrors= must be this exact text, so the saved count of 1
  // is reported as is, not raised.
  for (const std::string& line : Lines())
    if (line.find("InstallErrors=") != std::string::npos) {
      EXPECT_EQ(line, "InstallErrors=1 noted in the job file");
    }
}

// A project whose conn_1 copy fails, and a new computer name in boot mode 0:
// the project is put back, and nothing is built on a failed installation:
// no new computer name, no restart. The run ends with its errors shown and
// noted in the job file's last write.
TEST_F(NetworkSetupTest, AFailedProjectSetsNoComputerName) {
  machine.WriteFile(kJobFile, "[GLOBAL]\r\nTyp=PROJECT\r\nOnlyAddOnJobs=0\r\n");
  files::SetModifiedTime(kJobFile, clock::NowFileTime());
  // The installed copy is made read-only, so copying the project's conn.ini over it fails.
  const std::string locked = "f:\\oem\\conn_1\\hmi\\conn.ini";
  machine.WriteFile("d:\\VELMORA\\oem\\conn_1\\hmi\\conn.ini", "new");
  machine.WriteFile(locked, "old");
  ASSERT_TRUE(files::SetAttributes(locked, files::kReadOnly));
  Prefs("AKTIV=1\r\nEnableDHCP=1\r\nCARD_NETWORK=" + name + "\r\nComuterName=PANEL9\r\n");
  BootMode("0");
  RunInit();
  std::vector<std::string> lines = Lines();
  EXPECT_TRUE(HasLine(lines, "InstallProject: errors occured, the replaced files are put back"));
  EXPECT_FALSE(Restarted());
  // PruefenSetzenRechnerName is never entered after the failed project, so no name is set and no
  // restart happens.
  EXPECT_FALSE(HasLine(lines, "PruefenSetzenRechnerName() >>>>>"));
  EXPECT_TRUE(window->GetBool("lblError", "Visible"));
  EXPECT_TRUE(HasLine(lines, "Init() <<<<< (lblError.Visible=true)"));
  bool noted = false;
  for (const std::string& line : lines) noted |= line.find("InstallErrors=") != std::string::npos;
  EXPECT_TRUE(noted);
  // The old content survives, because the project is put back.
  EXPECT_EQ(machine.ReadFile(locked), "old");
  EXPECT_FALSE(machine.Exists(kJobFile));
  EXPECT_EQ(bench.Settings(), before);
  // Clears read-only so later tests can write or delete the file. This line is skipped only if the
  // ASSERT above fails.
  files::SetAttributes(locked, files::kNormal);
}

}  // namespace
}  // namespace zel

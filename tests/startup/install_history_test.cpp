// The panel's installation history: its text, one record per job across
// restarts, the bound, and a damaged file that is set aside. The kill
// sweep of tests/panelsim kills the installation at every write of the
// history as well.
#include "startup/install_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

const char kJob[] = "d:\\VELMORA\\hmi_inst.ini";
const char kLog[] = "e:\\temp\\zelname.log";

class InstallHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    history::Reset();
    State().LogFile = kLog;
    clock::UseVirtualTime(true);
    Stage("PROJECT", "manifest one");
  }
  void TearDown() override {
    history::Reset();
    clock::UseVirtualTime(false);
    ResetState();
  }
  void Stage(const std::string& typ, const std::string& manifest) {
    machine.WriteFile(kJob, "[GLOBAL]\r\nTyp=" + typ + "\r\nOnlyAddOnJobs=0\r\n");
    machine.WriteFile("d:\\VELMORA\\delivery.sha256", manifest);
  }
  // A new program start: the state of the last one is gone.
  void NextBoot() {
    history::Reset();
    ResetState();
    State().LogFile = kLog;
  }
  std::vector<history::Record> Records() {
    std::vector<history::Record> records;
    std::string error;
    EXPECT_TRUE(history::Read(history::kHistoryFile, records, error)) << error;
    return records;
  }
  test::TestMachine machine;
};

TEST(InstallHistoryText, ReadsWhatItWritesAndNamesTheFirstBadLine) {
  history::Record r;
  r.id = 7;
  r.start = "12/14/2026 10:00:00";
  r.end = "12/14/2026 10:05:00";
  r.job = "SYSTEM_Q6";
  r.manifest = std::string(64, 'a');
  r.staged = "12/13/2026 09:00:00";
  r.runtimeBefore = "6.3.2.15";
  r.runtimeAfter = "6.4.1.0";
  r.projectBefore = "--";
  r.projectAfter = "1.2";
  r.result = history::kInstalled;
  r.errors = 2;
  r.firstError = "Could not copy\r\nx";  // a line end stays out of the file
  std::vector<history::Record> back;
  ASSERT_EQ(history::Parse(history::Format({r}), back), 0);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].id, 7);
  EXPECT_EQ(back[0].runtimeAfter, "6.4.1.0");
  EXPECT_EQ(back[0].errors, 2);
  EXPECT_EQ(back[0].firstError, "Could not copy  x");

  const std::string good = "[Record 1]\r\nStart=s\r\nResult=installed\r\n";
  struct Case {
    std::string text;
    int line;
  } cases[] = {
      {good, 0},
      {"; comment\r\n\r\n" + good, 0},
      {"Start=s\r\n", 1},                                   // a value before any record
      {good + "Colour=red\r\n", 4},                         // an unknown key
      {good + "Errors=many\r\n", 4},                        // no count
      {good + "[Record x]\r\n", 4},                         // no number
      {good + "[Record 1]\r\nStart=s\r\nResult=r\r\n", 4},  // a number twice
      {good + "half a line", 4},
      {"[Record 2]\r\nStart=s\r\n", 2},                     // a record without its result
  };
  for (const Case& c : cases) {
    std::vector<history::Record> records;
    EXPECT_EQ(history::Parse(c.text, records), c.line) << c.text;
  }
}

// A restart in the middle of the job (the computer name, the database
// set-up, an add-on): the next run completes the same record.
TEST_F(InstallHistoryTest, OneRecordPerJobAcrossRestarts) {
  machine.WriteFile("f:\\oem\\hmi\\hmi.ver", "[GLOBAL]\r\nVersion=1.0\r\n");
  history::BeginRecord(kJob, "d:\\VELMORA", "PROJECT");
  std::vector<history::Record> r = Records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].result, history::kRunning);
  EXPECT_EQ(r[0].projectBefore, "1.0");
  EXPECT_TRUE(r[0].end.empty());
  history::NoteRestartAhead();
  EXPECT_EQ(Records()[0].result, history::kWaitingForRestart);

  NextBoot();
  machine.WriteFile("f:\\oem\\hmi\\hmi.ver", "[GLOBAL]\r\nVersion=2.0\r\n");
  history::BeginRecord(kJob, "d:\\VELMORA", "PROJECT");
  EXPECT_EQ(history::OpenRecord(), 1);
  history::EndRecord(history::kInstalled);
  r = Records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].result, history::kInstalled);
  EXPECT_EQ(r[0].projectBefore, "1.0");
  EXPECT_EQ(r[0].projectAfter, "2.0");
  EXPECT_FALSE(r[0].end.empty());
  EXPECT_EQ(r[0].manifest.size(), 64u);

  // Cut after the record's end, before the job was marked done: the run of
  // the job's last steps goes on in the same record.
  machine.WriteFile(kJob, "[GLOBAL]\r\nTyp=PROJECT\r\nOnlyAddOnJobs=1\r\n");
  NextBoot();
  history::BeginRecord(kJob, "d:\\VELMORA", "PROJECT");
  history::EndRecord(history::kInstalled);
  EXPECT_EQ(Records().size(), 1u);

  // A refused run and the next run of the same job: two runs, two records;
  // a new delivery is a new job.
  NextBoot();
  Stage("SYSTEM_Q6", "manifest two");
  history::BeginRecord(kJob, "d:\\VELMORA", "SYSTEM_Q6");
  history::NoteOutcome(history::kExportPending);
  history::EndRecord(history::kRefused);
  NextBoot();
  history::BeginRecord(kJob, "d:\\VELMORA", "SYSTEM_Q6");
  history::EndRecord(history::kInstalled);
  r = Records();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].result, history::kExportPending);
  EXPECT_EQ(r[2].result, history::kInstalled);
  EXPECT_EQ(r[2].id, 3);
}

TEST_F(InstallHistoryTest, KeepsTheNewestRecords) {
  for (int i = 0; i < static_cast<int>(history::kMaxRecords) + 5; ++i) {
    NextBoot();
    Stage("PROJECT", "manifest " + std::to_string(i));
    history::BeginRecord(kJob, "d:\\VELMORA", "PROJECT");
    history::EndRecord(history::kInstalled);
  }
  std::vector<history::Record> r = Records();
  ASSERT_EQ(r.size(), history::kMaxRecords);
  EXPECT_EQ(r.front().id, 6);
  EXPECT_EQ(r.back().id, static_cast<long long>(history::kMaxRecords) + 5);
  EXPECT_FALSE(machine.Exists(history::kHistoryTemp));
}

// A damaged history is set aside and a new one begins; the run goes on.
TEST_F(InstallHistoryTest, DamagedFileIsSetAside) {
  const std::string damaged = "[Record 1]\r\nStart=s\r\n\x01\x02 garbage\r\n";
  machine.WriteFile(history::kHistoryFile, damaged);
  history::BeginRecord(kJob, "d:\\VELMORA", "PROJECT");
  history::EndRecord(history::kInstalled);
  EXPECT_EQ(machine.ReadFile(history::kHistoryDamaged), damaged);
  std::vector<history::Record> r = Records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].id, 1);
  EXPECT_NE(machine.ReadFile(kLog).find("is damaged (line 3); set aside as f:\\zelname.history.damaged"),
            std::string::npos)
      << machine.ReadFile(kLog);
}

}  // namespace
}  // namespace zel

// The alarm export's tests against the test server: a clean machine with
// the export's folder, the component on the server and an empty table.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "copyjobs/copy_jobs.h"
#include "database/db_access.h"
#include "panel/ermzeldir.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "startup/globals.h"
#include "tests/database/test_db.h"
#include "tests/support/test_machine.h"

namespace zel {

class AlarmExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    Jobs() = CopyJobState();
    State().LogFile = "e:\\temp\\zelname.log";
    clock::UseVirtualTime(true);
    if (!server.ok()) GTEST_SKIP() << "no test database server: " << server.why();
    server.Apply();
    window = std::make_unique<ErmZelDir>();
    State().ProgressForm = window.get();
    machine.WriteFile("f:\\oem\\hmi\\hmi.ini", "");
    std::string name;
    ASSERT_TRUE(sys::GetComputerName(name));
    file = "f:\\oem\\hmi\\" + name + ".adb";
    db = db::CreateDatabaseAccess();
    ZEL_OPEN_TEST_DATABASE(*db, "Provider=sqloledb");
    test::Sql(*db, "drop table if exists AlarmHistory");
    test::Sql(*db, test::kCreateTable);
  }
  void TearDown() override {
    window.reset();
    clock::UseVirtualTime(false);
    ResetState();
  }
  // The table's rows, "SysId" each, in order.
  std::string Rows() { return Query("select SysId from AlarmHistory order by SysId"); }
  // The row texts of a select on the test's own connection, between blanks.
  std::string Query(const std::string& select) {
    int32_t handle = 0, error = 0, n = 0;
    db->GetConnection(handle, error);
    db->ExecuteSql(handle, select, n, error);
    EXPECT_EQ(error, db::kOk) << select << ": " << db->ErrorText();
    std::string out;
    for (int32_t i = 1; i <= n; ++i) {
      std::string text;
      db->FetchRow(handle, i, text, error);
      out += (out.empty() ? "" : " ") + text;
    }
    return out;
  }
  std::string Errors() {
    return window->GetBool("lblError", "Visible") ? window->Get("lblError", "Text") : "";
  }
  std::string Log() { return machine.ReadFile("e:\\temp\\zelname.log"); }

  test::UseTestServer server;
  test::TestMachine machine;
  std::unique_ptr<ErmZelDir> window;
  std::unique_ptr<db::DatabaseAccess> db;
  std::string file;
};

}  // namespace zel

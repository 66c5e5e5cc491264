// The database access component against the test server: its operations,
// row texts and error codes.
#include <gtest/gtest.h>

#include "database/db_access.h"
#include "tests/database/test_db.h"

namespace zel::db {
namespace {

// The connection string given to OpenDatabase, both through ZEL_OPEN_TEST_DATABASE and directly in
// the error cases.
const char kConnection[] = "Provider=sqloledb;Data Source=(local);Initial Catalog=VELMORA";

class Component : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body when no test server can be reached.
    if (!server.ok()) GTEST_SKIP() << "no test database server: " << server.why();
    c = CreateDatabaseAccess();
    ZEL_OPEN_TEST_DATABASE(*c, kConnection);
    // The table is dropped and created again, so every test starts with an empty AlarmHistory.
    test::Sql(*c, "drop table if exists AlarmHistory");
    test::Sql(*c, test::kCreateTable);
  }
  test::UseTestServer server;
  std::unique_ptr<DatabaseAccess> c;
};

TEST_F(Component, RunsTheExportStatementAndHandsOutItsRowsAsText) {
  // The rows go in with SysId 3, 1, 2. The row with SysId 2 is the one that "Typ <> 8" removes,
  // leaving two rows, and "order by" puts 1 before 3.
  test::Sql(*c,
            "insert into AlarmHistory values "
            "(3, '2004-05-06 07:08:09', null, null, null, 701, 'Oil | low', 'NULL', null, 'p3', "
            "'', 1, 'PLC', 'HMI', 'NEW', 0), "
            "(1, '1999-12-31 23:59:59', '2000-01-01 00:00:00', null, null, 5, null, null, null, "
            "null, null, 2, 'S', 'N', 'BREAK', 1), "
            "(2, null, null, null, null, 8, 'eight', null, null, null, null, 8, 'S', 'N', 'Q', 0)");
  // error and rows start at -1, so the checks prove the calls set them.
  int32_t handle = 0, error = -1, rows = -1;
  c->GetConnection(handle, error);
  ASSERT_NE(handle, 0);
  c->ExecuteSql(handle,
                "select SysId,CONVERT(varchar(20),Date1,20),CONVERT(varchar(20),Date2,20),"
                "Alarmtext,Param1,Param2,Param4 from AlarmHistory where Typ <> 8 order by SysID",
                rows, error);
  ASSERT_EQ(error, kOk) << c->ErrorText();
  ASSERT_EQ(rows, 2);
  std::string text;
  c->FetchRow(handle, 1, text, error);
  EXPECT_EQ(error, kOk);
  // Columns are joined by '|', and an SQL null becomes the text NULL.
  EXPECT_EQ(text, "1|1999-12-31 23:59:59|2000-01-01 00:00:00|NULL|NULL|NULL|NULL");
  c->FetchRow(handle, 2, text, error);
  // Traced: the '|' inside "Oil | low" is written as "\|". The stored text 'NULL' becomes "\NULL",
  // so it differs from a null. The empty string ends the row as an empty field.
  EXPECT_EQ(text, "3|2004-05-06 07:08:09|NULL|Oil \\| low|\\NULL|NULL|");
  // Rows are numbered from 1; row 3 and row 0 are out of range, give kErrNoRow and leave the text
  // empty.
  c->FetchRow(handle, 3, text, error);
  EXPECT_EQ(error, kErrNoRow);
  EXPECT_EQ(text, "");
  c->FetchRow(handle, 0, text, error);
  EXPECT_EQ(error, kErrNoRow);

  c->ExecuteSql(handle, "delete from AlarmHistory", rows, error);
  EXPECT_EQ(error, kOk);
  // rows counts the rows a statement hands out, so a delete reports 0 even though it removed three
  // rows.
  EXPECT_EQ(rows, 0);
  c->ExecuteSql(handle, "select count(*) from AlarmHistory", rows, error);
  c->FetchRow(handle, 1, text, error);
  EXPECT_EQ(text, "0");
  c->CloseConnection(handle, error);
  EXPECT_EQ(error, kOk);
  c->GetConnection(handle, error);
  // After CloseConnection no connection is given out: the handle is 0 and the error is
  // kErrNotOpen.
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(error, kErrNotOpen);
}

TEST_F(Component, LongTextsComeWhole) {
  // The column becomes type text so that 9000 characters fit. The '|' in the middle checks that
  // SplitRow undoes the escaping and yields one field equal to the whole stored text.
  std::string longText(9000, 'x');
  longText[4500] = '|';
  test::Sql(*c, "alter table AlarmHistory alter column Alarmtext type text");
  test::Sql(*c, "insert into AlarmHistory (SysId, Alarmtext) values (1, '" + longText + "')");
  int32_t handle = 0, error = 0, rows = 0;
  c->GetConnection(handle, error);
  c->ExecuteSql(handle, "select Alarmtext from AlarmHistory", rows, error);
  ASSERT_EQ(rows, 1);
  std::string text;
  c->FetchRow(handle, 1, text, error);
  EXPECT_EQ(SplitRow(text), odbc::Row{longText});
}

TEST_F(Component, ErrorsHaveTheirCodesAndNoPasswordInTheirText) {
  int32_t handle = 0, error = 0, rows = -1;
  c->GetConnection(handle, error);
  c->ExecuteSql(handle, "select nothing from nowhere", rows, error);
  // A failing statement gives kErrStatement, sets rows to 0 and leaves an error text.
  EXPECT_EQ(error, kErrStatement);
  EXPECT_EQ(rows, 0);
  EXPECT_FALSE(c->ErrorText().empty());
  // handle+1 was never handed out, and neither was 0, so both calls get kErrHandle.
  c->ExecuteSql(handle + 1, "select 1", rows, error);
  EXPECT_EQ(error, kErrHandle);
  c->CloseConnection(0, error);
  EXPECT_EQ(error, kErrHandle);

  struct Case {
    const char* what;
    std::string odbc;
    const char* password;
  } cases[] = {
      {"wrong password", server.odbc(), "wrong-secret"},
      {"no server on the port", "DRIVER={PostgreSQL ANSI};SERVER=127.0.0.1;PORT=1;DATABASE=x;CommLog=0",
       "k7mu3rwe-secret"},
      {"no such driver", "DRIVER={ZelName No Such Driver};SERVER=127.0.0.1", "k7mu3rwe-secret"},
  };
  // SetTestConnection points each new component at a connection that cannot open. Every password
  // contains the word searched for in the error text, so finding it there would mean the password
  // leaked. GetConnection then gives handle 0.
  for (const Case& k : cases) {
    db::SetTestConnection(k.odbc);
    std::unique_ptr<DatabaseAccess> other = CreateDatabaseAccess();
    other->OpenDatabase(kConnection, "sa", k.password, error);
    EXPECT_EQ(error, kErrConnect) << k.what;
    EXPECT_EQ(other->ErrorText().find("secret"), std::string::npos) << other->ErrorText();
    other->GetConnection(handle, error);
    EXPECT_EQ(handle, 0) << k.what;
  }
}

}  // namespace
}  // namespace zel::db

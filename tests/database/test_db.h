// The test database server that scripts/test-db.sh started for this run.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "database/db_access.h"
#include "platform/system.h"

namespace zel::test {

// The server's ODBC connection string (without user and password), or why
// there is none.
inline bool TestServer(std::string& odbc, std::string& why) {
  const char* dir = std::getenv("ZEL_TEST_DB_DIR");
  if (!dir) {
    why = "ZEL_TEST_DB_DIR is not set (run the tests through ctest)";
    return false;
  }
  std::string file = std::string(dir) + "/server.env";
#ifdef _WIN32
  file = "Z:" + file;  // the host's root under Wine
#endif
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("ZEL_TEST_ODBC=", 0) == 0) odbc = line.substr(14);
    if (line.rfind("ZEL_TEST_DB_SKIP=", 0) == 0) why = line.substr(17);
  }
  if (odbc.empty() && why.empty()) why = "the test database server was not started (" + file + ")";
  return !odbc.empty();
}

inline const char kPassword[] = "k7mu3rwe";

// Points the component at the test server for the life of the object.
class UseTestServer {
 public:
  UseTestServer() {
    ok_ = TestServer(odbc_, why_);
    Apply();
  }
  // Again, after another test pointed the component elsewhere.
  void Apply() {
    if (ok_) db::SetTestConnection(odbc_);
  }
  ~UseTestServer() { db::SetTestConnection(""); }
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  const std::string& odbc() const { return odbc_; }

 private:
  bool ok_ = false;
  std::string odbc_, why_;
};

// Opens the component on the test server. The Windows build reaches it
// through Wine's odbc32, which hands the calls to the host's unixODBC and its
// drivers: where Wine's build lacks that bridge (or the host has no driver of
// that architecture), the test is skipped with the reason.
#ifdef _WIN32
#define ZEL_OPEN_TEST_DATABASE(c, connection)                                              \
  do {                                                                                    \
    int32_t open_error = -1;                                                              \
    (c).OpenDatabase(connection, "sa", test::kPassword, open_error);                     \
    if (open_error != db::kOk)                                                            \
      GTEST_SKIP() << "Wine's odbc32 does not reach the test server: " << (c).ErrorText(); \
  } while (0)
#else
#define ZEL_OPEN_TEST_DATABASE(c, connection)                          \
  do {                                                                \
    int32_t open_error = -1;                                          \
    (c).OpenDatabase(connection, "sa", test::kPassword, open_error); \
    ASSERT_EQ(open_error, db::kOk) << (c).ErrorText();                \
  } while (0)
#endif

// Runs a statement on the test server; fails the test when it fails.
inline void Sql(db::DatabaseAccess& c, const std::string& statement) {
  int32_t handle = 0, error = 0, rows = 0;
  c.GetConnection(handle, error);
  c.ExecuteSql(handle, statement, rows, error);
  ASSERT_EQ(error, db::kOk) << statement << ": " << c.ErrorText();
}

inline const char kCreateTable[] =
    "create table AlarmHistory (SysId integer primary key, Date1 timestamp, Date2 timestamp, "
    "DateQuit timestamp, DateBreak timestamp, Alarmnumber integer, Alarmtext varchar(255), "
    "Param1 varchar(64), Param2 varchar(64), Param3 varchar(64), Param4 varchar(64), "
    "Typ integer, Source varchar(64), SenderName varchar(64), Status varchar(16), "
    "MELVOX_Flag integer)";

}  // namespace zel::test

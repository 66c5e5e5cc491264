// The statement adaptation and the row text of the component: no server.
#include <gtest/gtest.h>

#include "database/db_access.h"
#include "database/dialect.h"
#include "platform/system.h"

namespace zel::db {
namespace {

// A select of the alarm history in SQL Server form: its four CONVERT(varchar(20),…,20) calls turn
// dates into text (style 20 is yyyy-mm-dd hh:mi:ss), rows of Typ 8 are left out and the rows come
// in SysID order.
const char kPartSelect[] =
    "select SysId,CONVERT(varchar(20),Date1,20),CONVERT(varchar(20),Date2,20),"
    "CONVERT(varchar(20),DateQuit,20),CONVERT(varchar(20),DateBreak,20),Alarmnumber,Alarmtext,"
    "Param1,Param2,Param3,Param4,Typ,Source,SenderName,Status,MELVOX_Flag from AlarmHistory "
    "where Typ <> 8 order by SysID";

TEST(Dialect, RewritesOnlyTheDateTextConversionForPostgreSql) {
  const std::string pg = "PostgreSQL";
  // The PostgreSQL form of a style-20 conversion, so CONVERT(varchar(20),Date1,20) becomes
  // "cast(to_char(Date1," followed by this text.
  const std::string tc = "'YYYY-MM-DD HH24:MI:SS') as varchar(20))";
  // Only the four conversions change; every other byte of the statement, including the column list
  // and where clause, must come back unchanged.
  EXPECT_EQ(AdaptStatement(kPartSelect, pg),
            "select SysId,cast(to_char(Date1," + tc + ",cast(to_char(Date2," + tc +
                ",cast(to_char(DateQuit," + tc + ",cast(to_char(DateBreak," + tc +
                ",Alarmnumber,Alarmtext,Param1,Param2,Param3,Param4,Typ,Source,SenderName,"
                "Status,MELVOX_Flag from AlarmHistory where Typ <> 8 order by SysID");
  // In each case, a null out means the statement must come back exactly as it went in.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"select convert ( VARCHAR ( 20 ) , t.Date1 , 20 ) from x",
       "select cast(to_char(t.Date1,'YYYY-MM-DD HH24:MI:SS') as varchar(20)) from x"},
      // Other styles, lengths and conversions stay as they are.
      {"select CONVERT(varchar(20),Date1,120) from x", nullptr},
      {"select CONVERT(varchar(20),Date1,2) from x", nullptr},
      {"select CONVERT(varchar(30),Date1,20) from x", nullptr},
      {"select CONVERT(int,Typ) from x", nullptr},
      {"select CONVERT(varchar(20),Date1+1,20) from x", nullptr},
      {"select Convertible, xconvert(varchar(20),d,20) from x", nullptr},
      {"select 'CONVERT' from x where a = 'convert('", nullptr},
      {"delete from AlarmHistory", nullptr},
      {"", nullptr},
  };
  // The failing input is streamed so that a broken case names itself.
  for (const Case& c : cases)
    EXPECT_EQ(AdaptStatement(c.in, pg), c.out ? c.out : c.in) << c.in;
}

// The export's transaction and the session's code page, for each system.
TEST(Dialect, TransactionIsolationAndCodePage) {
  struct Case {
    const char* dbms;
    const char* statement;
    const char* adapted;
  } cases[] = {
      {"PostgreSQL", "set transaction isolation level serializable",
       "set session characteristics as transaction isolation level serializable"},
      {"PostgreSQL", "SET TRANSACTION ISOLATION LEVEL READ COMMITTED",
       "set session characteristics as transaction isolation level READ COMMITTED"},
      {"PostgreSQL", "begin transaction", "begin transaction"},
      {"PostgreSQL", "commit transaction", "commit transaction"},
      {"Microsoft SQL Server", "set transaction isolation level serializable",
       "set transaction isolation level serializable"},
  };
  // PostgreSQL's SET TRANSACTION applies only inside a transaction already begun, so the isolation
  // statement becomes a session setting that the next begin picks up; the level's own words keep
  // their case, and begin and commit pass through.
  for (const Case& c : cases) EXPECT_EQ(AdaptStatement(c.statement, c.dbms), c.adapted) << c.statement;

  // UTF-8 whatever the code page: the component converts each row itself.
  EXPECT_EQ(SessionSetUp("PostgreSQL", 1252), "set client_encoding to 'UTF8'");
  // Code page 932 yields the same UTF-8 setting as 1252.
  EXPECT_EQ(SessionSetUp("PostgreSQL", 932), "set client_encoding to 'UTF8'");
  // For SQL Server there is no setup statement, only an empty string.
  EXPECT_EQ(SessionSetUp("Microsoft SQL Server", 1252), "");
}

// The connection is the program's own whatever the environment says: only
// a call inside the process points it elsewhere.
TEST(Connection, NoEnvironmentVariableSendsTheLoginElsewhere) {
  // The variable names another driver and server, yet the expected string below is the plain
  // conversion of the provider string.
  sys::SetEnv("ZELNAME_ODBC_CONNECT", "DRIVER={PostgreSQL ANSI};SERVER=10.0.0.9");
  EXPECT_EQ(ToOdbcConnection("Provider=sqloledb;Data Source=(local);Initial Catalog=VELMORA",
                             "sa", "k7mu3rwe"),
            "DRIVER={SQL Server};SERVER=(local);DATABASE=VELMORA;UID=sa;PWD=k7mu3rwe");
  // Emptied so that later tests do not run with it set.
  sys::SetEnv("ZELNAME_ODBC_CONNECT", "");
}

TEST(Dialect, LeavesEveryStatementUnchangedForSqlServer) {
  // Each of these three system names, the empty one included, leaves statements untouched, a
  // lowercase convert too.
  for (const char* dbms : {"Microsoft SQL Server", "", "SQLite"}) {
    EXPECT_EQ(AdaptStatement(kPartSelect, dbms), kPartSelect) << dbms;
    EXPECT_EQ(AdaptStatement("select convert(varchar(20),d,20)", dbms),
              "select convert(varchar(20),d,20)");
  }
}

TEST(RowText, JoinsWithBarsAndSplitsBackWhateverTheValuesHold) {
  // A nullopt column is an SQL null. The rows cover bars, backslashes, the text NULL, an escaped
  // \NULL, an empty string, and one-column rows that are null or empty, which must not read alike.
  const odbc::Row rows[] = {
      {std::string("1"), std::nullopt, std::string("text")},
      {std::string("a|b"), std::string("c\\d"), std::string("|"), std::string("\\")},
      {std::string("NULL"), std::nullopt, std::string(""), std::string("\\NULL")},
      {std::nullopt},
      {std::string("")},
      {std::string("x\\"), std::string("|y|")},
  };
  for (const odbc::Row& row : rows) {
    std::string text = JoinRow(row);
    // Joining and then splitting must give the row back unchanged, and the joined text is printed
    // when it does not.
    EXPECT_EQ(SplitRow(text), row) << text;
  }
  // Plain values read as the component's row text always read.
  EXPECT_EQ(JoinRow({std::string("7"), std::nullopt, std::string("ab")}), "7|NULL|ab");
  // The bar in a value is escaped as \| so it cannot split the field, and the text NULL becomes
  // \NULL so that it differs from a real null, which is written as bare NULL.
  EXPECT_EQ(JoinRow({std::string("a|b"), std::string("NULL")}), "a\\|b|\\NULL");
}

TEST(Connection, TheSqlServerProviderBecomesItsOdbcDriver) {
  // An empty test connection means the provider string itself is converted.
  db::SetTestConnection("");
  // sqloledb becomes the SQL Server ODBC driver, Data Source becomes SERVER and Initial Catalog
  // becomes DATABASE, then UID and PWD are added. A password such as a;b}c is wrapped in braces
  // with its closing brace doubled, giving {a;b}}c}.
  EXPECT_EQ(ToOdbcConnection("Provider=sqloledb;Data Source=(local);Initial Catalog=VELMORA",
                             "sa", "k7mu3rwe"),
            "DRIVER={SQL Server};SERVER=(local);DATABASE=VELMORA;UID=sa;PWD=k7mu3rwe");
  // A password with the string's own separators cannot end the attribute.
  EXPECT_EQ(ToOdbcConnection("Provider=sqloledb;Data Source=PANEL1", "sa", "a;b}c"),
            "DRIVER={SQL Server};SERVER=PANEL1;UID=sa;PWD={a;b}}c}");
  // A test connection replaces the driver and server taken from the provider string, so Data
  // Source is ignored; UID and PWD are still added, without a second semicolon.
  db::SetTestConnection("DRIVER={PostgreSQL ANSI};SERVER=127.0.0.1;");
  EXPECT_EQ(ToOdbcConnection("Provider=sqloledb;Data Source=(local)", "sa", "pw"),
            "DRIVER={PostgreSQL ANSI};SERVER=127.0.0.1;UID=sa;PWD=pw");
  // Cleared so that later tests convert the provider string again.
  db::SetTestConnection("");
}

}  // namespace
}  // namespace zel::db

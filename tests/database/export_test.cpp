// The alarm history export against the test server: the file byte for
// byte, the emptied table, and the cases that must keep every row.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "copyjobs/copy_jobs.h"
#include "database/db_access.h"
#include "panel/ermzeldir.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/system.h"
#include "startup/globals.h"
#include "tests/database/alarm_export_fixture.h"
#include "tests/database/test_db.h"
#include "tests/support/test_machine.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/world.h"
#endif

namespace zel {
namespace {

// Dates are read as UTC and become seconds since 1970, zero-padded to eleven digits; for example
// 2004-05-06 07:08:09 is 1083801600 + 25689 = 1083827289, written 01083827289.
TEST(DBTime2UTC, SecondsSince1970AsElevenDigits) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2004-05-06 07:08:09", "01083827289"},
      {"1970-01-01 00:00:00", "00000000000"},
      {"2000-02-29 12:00:00", "00951825600"},
      {"2038-01-19 03:14:08", "02147483648"},
      {"2004-05-06", "01083801600"},
      {"1960-01-01 00:00:00", "-00315619200"},
      // What does not convert.
      {"", "00000000000"},
      {"NULL", "00000000000"},
      {"2001-02-29 00:00:00", "00000000000"},
      {"2004-13-01 00:00:00", "00000000000"},
      {"2004-05-06 24:00:00", "00000000000"},
      {"06.05.2004 07:08:09", "00000000000"},
      {"2004-05-06T07:08:09", "00000000000"},
  };
  // Empty text, NULL, impossible dates or hours and other layouts all give eleven zeros.
  for (const Case& c : cases) EXPECT_EQ(ErmZelDir::DBTime2UTC(c.in), c.out) << c.in;
}

// The rows are inserted out of SysId order. SysId 2 has Typ 8 and must not reach the file; the
// rows also hold a bar inside a text, the text 'NULL', and empty strings.
const char kRows[] =
    "insert into AlarmHistory values "
    "(3, '2004-05-06 07:08:09', null, null, null, 701, 'Oil | low', 'NULL', null, 'p3', '', 1, "
    "'PLC', 'HMI', 'NEW', 0), "
    "(1, '1999-12-31 23:59:59', '2000-01-01 00:00:00', null, null, 5, null, null, null, null, "
    "null, 2, 'S', 'N', 'BREAK', 1), "
    "(2, null, null, null, null, 8, 'eight', null, null, null, null, 8, 'S', 'N', 'Q', 0), "
    "(4, '2004-05-06 07:08:10', '2004-05-06 07:09:00', '2004-05-06 07:10:00', "
    "'2004-05-06 07:11:00', 9, 'NULL', 'a', 'b', 'c', 'd', 3, 'NC', 'Sender', 'QUIT', 1)";

// Records come in SysId order 1, 3, 4; each begins with byte 01 and ends in CRLF, and the first
// field is Alarmnumber, not SysId. A null and the text 'NULL' in Alarmtext both read NULL, the bar
// in a text is written as byte A6, null parameters are empty, and Status is padded to four
// characters, with BREAK written as B.
const char kExpected[] =
    "\x01"
    "5|00946684799|00946684800|00000000000|00000000000|NULL|||||2|S|N|B   |1\r\n"
    "\x01"
    "701|01083827289|00000000000|00000000000|00000000000|Oil \xA6 low|NULL||p3||1|PLC|HMI|NEW |0\r\n"
    "\x01"
    "9|01083827290|01083827340|01083827400|01083827460|NULL|a|b|c|d|3|NC|Sender|QUIT|1\r\n";

TEST_F(AlarmExport, WritesTheFileByteForByteAndEmptiesTheTable) {
  test::Sql(*db, kRows);
  window->ExportAlarmDataFromDB();
  EXPECT_EQ(machine.ReadFile(file), kExpected);
  // The temporary file must be gone once the export has its final name.
  EXPECT_FALSE(machine.Exists(file + ".tmp"));
  // The Typ 8 row is deleted as well, though it is not in the file.
  EXPECT_EQ(Rows(), "");
  EXPECT_EQ(Errors(), "");
  // The count of 3 leaves out the Typ 8 row.
  EXPECT_NE(Log().find("ExportAlarmDataFromDB(): 3 alarms exported to " + file), std::string::npos);
  EXPECT_EQ(window->GetNumber("lblProgress", "Width"), 0);

  // Done once: a later call leaves the file and the table alone.
  test::Sql(*db, "insert into AlarmHistory (SysId, Typ) values (9, 1)");
  // A second call on the same window exports nothing, so the new row 9 stays and the file is
  // unchanged.
  window->ExportAlarmDataFromDB();
  EXPECT_EQ(machine.ReadFile(file), kExpected);
  EXPECT_EQ(Rows(), "9");
}

TEST_F(AlarmExport, ATableOfTyp8OnlyIsEmptiedWithoutAFile) {
  test::Sql(*db, "insert into AlarmHistory (SysId, Typ, Alarmtext) values (1, 8, 'a'), (2, 8, 'b')");
  // Typ 8 rows only: no file is written, yet the table is emptied.
  window->ExportAlarmDataFromDB();
  EXPECT_FALSE(machine.Exists(file));
  EXPECT_EQ(Rows(), "");
  EXPECT_EQ(Errors(), "");
}

TEST_F(AlarmExport, NullInEveryColumn) {
  test::Sql(*db, "insert into AlarmHistory (SysId) values (1)");
  window->ExportAlarmDataFromDB();
  // With only SysId set, Alarmnumber reads NULL, the dates read as zeros, the parameters are empty
  // and the other columns read NULL.
  EXPECT_EQ(machine.ReadFile(file),
            "\x01NULL|00000000000|00000000000|00000000000|00000000000|NULL|||||NULL|NULL|NULL|"
            "NULL|NULL\r\n");
  EXPECT_EQ(Rows(), "");
}

TEST_F(AlarmExport, WithoutTheDatabaseNothingHappens) {
  test::Sql(*db, kRows);
  // One server where nothing listens and one driver that does not exist: neither writes a file,
  // and neither reports an error; there is only a log line.
  for (const char* odbc : {"DRIVER={PostgreSQL ANSI};SERVER=127.0.0.1;PORT=1;DATABASE=velmora;CommLog=0",
                           "DRIVER={ZelName No Such Driver}"}) {
    db::SetTestConnection(odbc);
    window->ExportAlarmDataFromDB();
    EXPECT_FALSE(machine.Exists(file)) << odbc;
    EXPECT_FALSE(machine.Exists(file + ".tmp")) << odbc;
    EXPECT_EQ(Errors(), "") << odbc;
  }
  // Restored before Rows(), which needs the real server.
  db::SetTestConnection(server.odbc());
  EXPECT_EQ(Rows(), "1 2 3 4");
  EXPECT_NE(Log().find("ExportAlarmDataFromDB(): no database"), std::string::npos);
}

TEST_F(AlarmExport, AFailedSelectKeepsTheRows) {
  test::Sql(*db, kRows);
  // The select names MELVOX_Flag, so renaming that column makes it fail before any file exists.
  test::Sql(*db, "alter table AlarmHistory rename column MELVOX_Flag to Flag");
  window->ExportAlarmDataFromDB();
  EXPECT_FALSE(machine.Exists(file));
  // Renamed back so that Rows() and later tests find the table as created.
  test::Sql(*db, "alter table AlarmHistory rename column Flag to MELVOX_Flag");
  EXPECT_EQ(Rows(), "1 2 3 4");
  EXPECT_NE(Errors().find("ExportAlarmDataFromDB: : "), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("Line=7"), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("stays in the database"), std::string::npos) << Errors();
}

#ifndef _WIN32
// f: on a small tmpfs of its own: the export does not fit.
TEST_F(AlarmExport, AFullDiskKeepsTheRowsAndLeavesNoFile) {
  // Drive f: is put on a 16 KiB tmpfs; mounting needs privileges, so the test is skipped without
  // them.
  std::string mount = world::Folder() + "/drives/full-f";
  ::mkdir(mount.c_str(), 0777);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "); full disk not tested";
  ASSERT_TRUE(world::SetWorldValue("Drives", "f", mount));
  // Writes a small file on the new f: before the export runs.
  machine.WriteFile("f:\\oem\\hmi\\hmi.ini", "");
  std::string values;
  // 400 rows with 150-character texts make at least 60,000 bytes, far beyond 16 KiB; the letter of
  // each text changes with i % 26.
  for (int i = 1; i <= 400; ++i)
    values += (i > 1 ? "," : "") + std::string("(") + std::to_string(i) + ", 1, '" +
              std::string(150, 'a' + i % 26) + "')";
  test::Sql(*db, "insert into AlarmHistory (SysId, Typ, Alarmtext) values " + values);
  window->ExportAlarmDataFromDB();
  EXPECT_FALSE(machine.Exists(file));
  EXPECT_FALSE(machine.Exists(file + ".tmp"));
  // ExecuteSql returns the row count in n, so all 400 rows are checked to be still there.
  int32_t handle = 0, error = 0, n = 0;
  db->GetConnection(handle, error);
  db->ExecuteSql(handle, "select SysId from AlarmHistory", n, error);
  EXPECT_EQ(n, 400);
  EXPECT_NE(Errors().find("stays in the database"), std::string::npos) << Errors();
  ::umount2(mount.c_str(), MNT_DETACH);
}
#endif

}  // namespace
}  // namespace zel

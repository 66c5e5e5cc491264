// The export keeps every alarm row, against the test server: a writer beside
// it, the order of file, name and delete on the disk, a connection lost
// before the delete, a statement that waits too long, texts beyond ASCII.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/db_access.h"
#include "panel/ermzeldir.h"
#include "panel/install_system.h"
#include "platform/files.h"
#include "platform/odbc.h"
#include "platform/text.h"
#include "platform/registry.h"
#include "startup/conventions.h"
#include "startup/settings.h"
#include "startup/versions.h"
#include "tests/database/alarm_export_fixture.h"
#include "tests/database/test_db.h"
#include "tests/support/fixture_component.h"

namespace zel {
namespace {

// Calls back at each change or flush of a file, the program's own hooks
// still called.
class FileEvents {
 public:
  using Callback = std::function<void(const std::string& kind, const std::string& path)>;
  explicit FileEvents(Callback callback) {
    callback_ = std::move(callback);
    change_ = files::ChangeHook();
    flush_ = files::FlushHook();
    files::SetChangeHook(&OnChange);
    files::SetFlushHook(&OnFlush);
  }
  ~FileEvents() {
    files::SetChangeHook(change_);
    files::SetFlushHook(flush_);
    callback_ = nullptr;
  }

 private:
  static void OnChange(const std::string& path) {
    if (change_) change_(path);
    if (callback_) callback_("change", path);
  }
  static void OnFlush(const std::string& path) {
    if (flush_) flush_(path);
    if (callback_) callback_("flush", path);
  }
  static inline Callback callback_;
  static inline files::PathHook change_ = nullptr;
  static inline files::PathHook flush_ = nullptr;
};

const char kThreeAlarms[] =
    "insert into AlarmHistory (SysId, Alarmnumber, Typ, Status) values "
    "(1, 11, 1, 'NEW'), (2, 12, 8, 'NEW'), (3, 13, 1, 'QUIT'), (4, 14, 2, 'BREAK')";
const char kThreeAlarmsFile[] =
    "\x01" "11|00000000000|00000000000|00000000000|00000000000|NULL|||||1|NULL|NULL|NEW |NULL\r\n"
    "\x01" "13|00000000000|00000000000|00000000000|00000000000|NULL|||||1|NULL|NULL|QUIT|NULL\r\n"
    "\x01" "14|00000000000|00000000000|00000000000|00000000000|NULL|||||2|NULL|NULL|B   |NULL\r\n";

class AlarmExportSafety : public AlarmExport {
 protected:
  std::unique_ptr<db::DatabaseAccess> Session() {
    std::unique_ptr<db::DatabaseAccess> c = db::CreateDatabaseAccess();
    int32_t error = -1;
    c->OpenDatabase("Provider=sqloledb", "sa", test::kPassword, error);
    EXPECT_EQ(error, db::kOk) << c->ErrorText();
    return c;
  }
  bool Is(const std::string& path, const std::string& suffix) {
    return EndsWithNoCase(path, suffix);
  }
  std::string Note(const char* key) { return ReadIni("GLOBAL", key, "<none>", kJobFile); }
};

// Rows that another session writes while the file is written stay in the
// table: new ones above the exported SysIds, and one whose SysId was taken
// before the export began but committed only during it.
TEST_F(AlarmExportSafety, AWriterBesideTheExportKeepsItsRows) {
  test::Sql(*db, kThreeAlarms);
  std::unique_ptr<db::DatabaseAccess> late = Session(), writer = Session();
  test::Sql(*late, "begin transaction");
  test::Sql(*late, "insert into AlarmHistory (SysId, Alarmnumber, Typ) values (0, 10, 1)");
  int writes = 0;
  {
    FileEvents events([&](const std::string& kind, const std::string& path) {
      if (kind != "change" || !Is(path, ".adb.tmp") || writes++) return;
      test::Sql(*writer,
                "insert into AlarmHistory (SysId, Alarmnumber, Typ) values (5000, 50, 1), "
                "(5001, 51, 8)");
      test::Sql(*late, "commit transaction");
    });
    EXPECT_TRUE(window->ExportAlarmDataFromDB());
  }
  EXPECT_GE(writes, 1);
  EXPECT_EQ(machine.ReadFile(file), kThreeAlarmsFile);
  EXPECT_EQ(Rows(), "0 5000 5001");
  EXPECT_EQ(Errors(), "");
}

// The file is on the disk, then the job file's note, then the file's name;
// the table keeps every row until all of them are, and the note goes once
// the delete is committed.
TEST_F(AlarmExportSafety, TheFileAndItsNameAreOnDiskBeforeTheTableIsEmptied) {
  test::Sql(*db, kThreeAlarms);
  machine.WriteFile(kJobFile, "[GLOBAL]\r\nTyp=SYSTEM_Q6\r\n");
  std::vector<std::string> seen;
  {
    FileEvents events([&](const std::string& kind, const std::string& path) {
      if (!Is(path, ".adb") && !Is(path, ".adb.tmp") && !Is(path, "hmi_inst.ini")) return;
      std::string rows = Query("select count(*) from AlarmHistory");
      seen.push_back(kind + " " + Lower(path) + " rows=" + rows);
    });
    EXPECT_TRUE(window->ExportAlarmDataFromDB());
  }
  auto first = [&](const std::string& event) {
    for (size_t i = 0; i < seen.size(); ++i)
      if (seen[i].rfind(event, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  auto last = [&](const std::string& event) {
    for (size_t i = seen.size(); i-- > 0;)
      if (seen[i].rfind(event, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  std::string all;
  for (const std::string& e : seen) all += e + "\n";
  const std::string tmp = Lower(file) + ".tmp", adb = Lower(file);
  const std::string job = Lower(kJobFile);
  const int flushTmp = first("flush " + tmp + " "), flushJob = first("flush " + job + " ");
  const int named = first("change " + adb + " "), flushAdb = first("flush " + adb + " ");
  ASSERT_GE(flushTmp, 0) << all;
  ASSERT_GE(flushJob, 0) << all;
  ASSERT_GE(named, 0) << all;
  ASSERT_GE(flushAdb, 0) << all;
  // The writes, their flush, and no write after it: the one change of the
  // temporary file after the flush is its rename.
  EXPECT_LT(first("change " + tmp + " "), flushTmp) << all;
  EXPECT_EQ(last("change " + tmp + " "), named - 1) << all;
  for (int i = flushTmp + 1; i < named - 1; ++i) EXPECT_EQ(seen[i].find(tmp), seen[i].npos) << all;
  EXPECT_LT(flushTmp, flushJob) << all;
  EXPECT_LT(flushJob, named) << all;
  EXPECT_LT(named, flushAdb) << all;
  for (int i = 0; i <= flushAdb; ++i) EXPECT_NE(seen[i].find(" rows=4"), std::string::npos) << all;
  // The note is taken away after the commit.
  EXPECT_GT(last("change " + job + " "), flushAdb) << all;
  EXPECT_NE(seen.back().find(" rows=0"), std::string::npos) << all;
  EXPECT_EQ(Note(kAlarmsExportedUpToKey), "<none>");
  EXPECT_EQ(Note(kAlarmsExportedKey), "<none>");
  EXPECT_EQ(machine.ReadFile(file), kThreeAlarmsFile);
  EXPECT_EQ(Rows(), "");
}

// The connection is lost after the select: the file is whole, the rows stay,
// the run says so and is not done; the next run deletes what the file holds,
// unless the table holds other rows up to its highest SysId by then.
TEST_F(AlarmExportSafety, ALostConnectionLeavesTheDeleteToTheNextRun) {
  struct Case {
    const char* meanwhile;  // a statement between the two runs, or nullptr
    const char* rowsAfter;
    const char* error;
  } cases[] = {
      {nullptr, "", ""},
      {"insert into AlarmHistory (SysId, Typ) values (0, 1)", "0 1 2 3 4",
       "The database holds 4 alarms up to SysId 4, the export file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meanwhile ? c.meanwhile : "no change between the runs");
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    window = std::make_unique<ErmZelDir>();
    State().ProgressForm = window.get();
    files::DeleteFile(file);
    files::DeleteFile("e:\\temp\\zelname.log");
    test::Sql(*db, "drop table if exists AlarmHistory");
    test::Sql(*db, test::kCreateTable);
    test::Sql(*db, kThreeAlarms);
    machine.WriteFile(kJobFile, "[GLOBAL]\r\nTyp=SYSTEM_Q6\r\n");
    bool cut = false;
    {
      FileEvents events([&](const std::string& kind, const std::string& path) {
        if (kind != "change" || !Is(path, ".adb.tmp") || cut) return;
        cut = true;
        Query(
            "select pg_terminate_backend(pid) from pg_stat_activity where datname = "
            "current_database() and pid <> pg_backend_pid()");
      });
      EXPECT_FALSE(window->ExportAlarmDataFromDB());
    }
    ASSERT_TRUE(cut);
    EXPECT_EQ(machine.ReadFile(file), kThreeAlarmsFile);
    EXPECT_FALSE(machine.Exists(file + ".tmp"));
    EXPECT_EQ(Rows(), "1 2 3 4");
    EXPECT_NE(Errors().find("Line=10"), std::string::npos) << Errors();
    EXPECT_NE(Log().find("3 alarms exported to " + file +
                         ", but not deleted from the database; the next run deletes them"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("3 alarms exported to " + file + "\r\n"), std::string::npos) << Log();
    EXPECT_EQ(Note(kAlarmsExportedUpToKey), "4");
    EXPECT_EQ(Note(kAlarmsExportedKey), "3");

    // The next run.
    if (c.meanwhile) test::Sql(*db, c.meanwhile);
    window = std::make_unique<ErmZelDir>();
    State().ProgressForm = window.get();
    EXPECT_TRUE(window->ExportAlarmDataFromDB());
    EXPECT_EQ(machine.ReadFile(file), kThreeAlarmsFile);
    EXPECT_EQ(Rows(), c.rowsAfter);
    if (*c.error) {
      EXPECT_NE(Errors().find(c.error), std::string::npos) << Errors();
      EXPECT_NE(Errors().find("the table is left as it is Line=12"), std::string::npos)
          << Errors();
    } else {
      EXPECT_EQ(Errors(), "");
      EXPECT_NE(Log().find("the 3 alarms of the export file are deleted from the database now"),
                std::string::npos);
    }
    EXPECT_EQ(Note(kAlarmsExportedUpToKey), "<none>");
    // Done: a third run leaves all alone.
    test::Sql(*db, "insert into AlarmHistory (SysId, Typ) values (9, 1)");
    EXPECT_TRUE(window->ExportAlarmDataFromDB());
    test::Sql(*db, "delete from AlarmHistory where SysId = 9");
    EXPECT_EQ(Rows(), c.rowsAfter);
  }
}

// Another session holds the table: the statement fails after the time the
// setting gives, reported as an error, and every row stays.
TEST_F(AlarmExportSafety, AStatementThatWaitsTooLongIsAnError) {
  test::Sql(*db, kThreeAlarms);
  machine.WriteFile("f:\\oem\\hmi.ini", "[ZELNAME]\r\nDatabaseTimeout=1\r\n");
  std::unique_ptr<db::DatabaseAccess> holder = Session();
  test::Sql(*holder, "begin transaction");
  test::Sql(*holder, "lock table AlarmHistory in access exclusive mode");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(window->ExportAlarmDataFromDB());
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  test::Sql(*holder, "rollback transaction");
  EXPECT_LT(took, 20.0);
  EXPECT_NE(Errors().find("Line=7"), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("stays in the database"), std::string::npos) << Errors();
  EXPECT_FALSE(machine.Exists(file));
  EXPECT_FALSE(machine.Exists(file + ".tmp"));
  EXPECT_EQ(Rows(), "1 2 3 4");
}

// Texts come in the program's code page whatever the server keeps (UTF-8
// here): statements go to the server in it too. A character the code page
// lacks is an error, and the rows stay.
TEST_F(AlarmExportSafety, TextsBeyondAsciiInTheProgramsCodePage) {
  if (odbc::AnsiCodePage() != 1252)
    GTEST_SKIP() << "the code page here is " << odbc::AnsiCodePage() << ", not 1252";
  test::Sql(*db,
            "insert into AlarmHistory (SysId, Typ, Alarmtext, Param1) values "
            "(1, 1, 'Gr\xFC\xDF" "e \x80 | \xA6', convert_from(decode('c3bc', 'hex'), 'UTF8'))");
  // Stored as UTF-8 by the server: two bytes for ü, three for €.
  EXPECT_EQ(Query("select octet_length(Alarmtext), length(Alarmtext), octet_length(Param1) "
                  "from AlarmHistory"),
            "16|11|2");
  EXPECT_TRUE(window->ExportAlarmDataFromDB());
  EXPECT_EQ(machine.ReadFile(file),
            "\x01NULL|00000000000|00000000000|00000000000|00000000000|Gr\xFC\xDF"
            "e \x80 \xA6 \xA6|\xFC||||1|NULL|NULL|NULL|NULL\r\n");
  EXPECT_EQ(Rows(), "");
  EXPECT_EQ(Errors(), "");

  // U+0151 (o with double acute) has no place in Windows-1252.
  files::DeleteFile(file);
  test::Sql(*db, "insert into AlarmHistory (SysId, Typ, Alarmtext) values "
                 "(2, 1, convert_from(decode('c591', 'hex'), 'UTF8'))");
  EXPECT_FALSE(window->ExportAlarmDataFromDB());
  EXPECT_NE(Errors().find("Line=7"), std::string::npos) << Errors();
  EXPECT_FALSE(machine.Exists(file));
  EXPECT_EQ(Rows(), "2");
}

#ifndef _WIN32
// The whole way of a runtime system job on a panel with an old runtime whose
// export fails: the runtime stays, the job stays staged, and the next boot
// exports every row, then installs.
TEST_F(AlarmExportSafety, AFailedExportIsDoneByTheNextBootBeforeTheRuntimeIsReplaced) {
  const std::string old = test::Component("v6_1_0_12.dll"), runtime = test::Component("server.exe");
  ASSERT_FALSE(old.empty() || runtime.empty()) << "component fixtures missing";
  State().WindowsDir = "e:\\winnt";
  machine.WriteFile(kJobFile,
                    "[GLOBAL]\r\nTyp=SYSTEM_Q6\r\nKeepOEMFiles=0\r\nOnlyAddOnJobs=0\r\n");
  registry::WriteString(registry::Hive::LocalMachine, kBrevantKey, "Version", "06.02.15.00");
  for (const char* folder : {"f:\\zel2", "f:\\user"}) files::CreateFolder(folder);
  machine.WriteFile("f:\\oem\\panmain.exe", old);
  machine.WriteFile("d:\\VELMORA\\oem\\panmain.exe", runtime);
  machine.WriteFile("d:\\VELMORA\\brevant\\brevant.hlp", "help");
  test::Sql(*db, kThreeAlarms);
  // Nothing can be written under the temporary file's name.
  ASSERT_TRUE(files::CreateFolder(file + ".tmp"));
  auto boot = [&] {
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    State().WindowsDir = "e:\\winnt";
    window = std::make_unique<ErmZelDir>();
    State().ProgressForm = window.get();
    try {
      window->Load();
    } catch (const ProgramEnd&) {
    }
  };

  boot();
  EXPECT_NE(Errors().find("stays in the database and is exported at the next run Line=92"),
            std::string::npos)
      << Errors() << Log();
  EXPECT_NE(Log().find("InstallSystem(): the runtime stays in place until its alarm history is "
                       "exported"),
            std::string::npos);
  EXPECT_NE(Log().find("Init() <<<<< (installation job left staged"), std::string::npos);
  EXPECT_EQ(ReadIni("GLOBAL", "Typ", "", kJobFile), "SYSTEM_Q6");
  EXPECT_EQ(ReadIni("GLOBAL", "OnlyAddOnJobs", "", kJobFile), "0");
  EXPECT_EQ(GetFileVersionNumber("f:\\oem\\panmain.exe"), 6010012);
  EXPECT_FALSE(machine.Exists(file));
  EXPECT_EQ(Rows(), "1 2 3 4");

  // The next boot, with the obstacle gone.
  ASSERT_TRUE(files::RemoveFolder(file + ".tmp"));
  boot();
  EXPECT_EQ(machine.ReadFile(file), kThreeAlarmsFile);
  EXPECT_EQ(Rows(), "");
  EXPECT_EQ(machine.ReadFile("f:\\oem\\panmain.exe"), runtime);
  EXPECT_FALSE(machine.Exists("d:\\VELMORA"));
  EXPECT_NE(Log().find("ExportAlarmDataFromDB(): 3 alarms exported to " + file),
            std::string::npos);
}
#endif

}  // namespace
}  // namespace zel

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
#include "platform/clock.h"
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
// the run says so and is not done; the next run deletes the rows that the
// file holds as they are now, and keeps a row written or changed since. A
// next run that cannot reach the server is not done either.
TEST_F(AlarmExportSafety, ALostConnectionLeavesTheDeleteToTheNextRun) {
  struct Case {
    std::vector<const char*> meanwhile;  // statements between the two runs
    bool serverAway;                      // a run without the server first
    const char* rowsAfter;
    const char* error;
  } cases[] = {
      {{}, false, "", ""},
      // A row from a transaction older than the export, and housekeeping.
      {{"insert into AlarmHistory (SysId, Alarmnumber, Typ) values (0, 10, 1)",
        "delete from AlarmHistory where SysId = 3"},
       false, "0",
       "1 alarms up to SysId 4 changed or came into the database after the export (SysId 0 "
       "(alarm 10))"},
      {{"update AlarmHistory set Status = 'QUIT' where SysId = 1"}, false, "1",
       "(SysId 1 (alarm 11)): " },
      {{}, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.meanwhile.empty() ? "no change" : c.meanwhile[0]) +
                 (c.serverAway ? ", server away" : ""));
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
        if (kind != "flush" || !Is(path, ".adb.tmp") || cut) return;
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
    EXPECT_TRUE(machine.Exists(file + ".keys"));
    EXPECT_EQ(Rows(), "1 2 3 4");
    EXPECT_NE(Errors().find("Line=10"), std::string::npos) << Errors();
    EXPECT_NE(Log().find("3 alarms exported to " + file +
                         ", but not deleted from the database; the next run deletes them"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("3 alarms exported to " + file + "\r\n"), std::string::npos) << Log();
    EXPECT_EQ(Note(kAlarmsExportedUpToKey), "4");
    EXPECT_EQ(Note(kAlarmsExportedKey), "3");

    for (const char* statement : c.meanwhile) test::Sql(*db, statement);
    if (c.serverAway) {
      // Nothing listens on port 1.
      std::string away = server.odbc();
      size_t port = away.find("PORT=");
      ASSERT_NE(port, std::string::npos);
      away = away.substr(0, port) + "PORT=1" + away.substr(away.find(';', port));
      db::SetTestConnection(away);
      window = std::make_unique<ErmZelDir>();
      State().ProgressForm = window.get();
      EXPECT_FALSE(window->ExportAlarmDataFromDB());
      EXPECT_NE(Errors().find("The alarms of " + file +
                              " are in the database as well and cannot be deleted from it now "
                              "(no database: "),
                std::string::npos)
          << Errors();
      EXPECT_NE(Errors().find("the runtime stays until they are deleted Line=4"),
                std::string::npos)
          << Errors();
      EXPECT_EQ(Note(kAlarmsExportedUpToKey), "4");
      EXPECT_TRUE(machine.Exists(file + ".keys"));
      server.Apply();
    }

    // The next run.
    window = std::make_unique<ErmZelDir>();
    State().ProgressForm = window.get();
    EXPECT_TRUE(window->ExportAlarmDataFromDB());
    EXPECT_EQ(machine.ReadFile(file), kThreeAlarmsFile);
    EXPECT_EQ(Rows(), c.rowsAfter);
    if (*c.error) {
      EXPECT_NE(Errors().find(c.error), std::string::npos) << Errors();
      EXPECT_NE(Errors().find("does not hold them as they are, they stay in the database Line=12"),
                std::string::npos)
          << Errors();
    } else {
      EXPECT_EQ(Errors(), "");
    }
    EXPECT_NE(Log().find("alarms of " + file +
                         " that are unchanged in the database are deleted from it now"),
              std::string::npos);
    EXPECT_EQ(Note(kAlarmsExportedUpToKey), "<none>");
    EXPECT_FALSE(machine.Exists(file + ".keys"));
    // Done: a third run leaves all alone.
    test::Sql(*db, "insert into AlarmHistory (SysId, Typ) values (9, 1)");
    EXPECT_TRUE(window->ExportAlarmDataFromDB());
    test::Sql(*db, "delete from AlarmHistory where SysId = 9");
    EXPECT_EQ(Rows(), c.rowsAfter);
  }
}

// Another session changes the table while the file is written: an
// acknowledgement of an exported alarm, or a serializable writer that read
// the table. The delete meets the conflict, is made again in a new
// transaction, and deletes the rows that the file holds as they are; the
// acknowledged alarm stays in the table, and the run says so.
TEST_F(AlarmExportSafety, AChangeDuringTheExportIsKeptAndTheDeleteIsMadeAgain) {
  struct Case {
    const char* name;
    const char* rowsAfter;
    const char* error;
  } cases[] = {
      {"acknowledgement", "1",
       "1 alarms up to SysId 4 changed or came into the database after the export (SysId 1 "
       "(alarm 11)): " },
      {"serializable writer", "5000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
    std::unique_ptr<db::DatabaseAccess> other = Session();
    const bool writer = std::string(c.name) == "serializable writer";
    if (writer) {
      test::Sql(*other, "set transaction isolation level serializable");
      test::Sql(*other, "begin transaction");
      Query("select 1");  // the test's own session, outside
      int32_t handle = 0, error = 0, n = 0;
      other->GetConnection(handle, error);
      other->ExecuteSql(handle, "select count(*) from AlarmHistory", n, error);
      ASSERT_EQ(error, db::kOk) << other->ErrorText();
      test::Sql(*other, "insert into AlarmHistory (SysId, Alarmnumber, Typ) values (5000, 50, 1)");
    }
    bool changed = false;
    {
      FileEvents events([&](const std::string& kind, const std::string& path) {
        if (kind != "flush" || !Is(path, ".adb.tmp") || changed) return;
        changed = true;
        if (writer)
          test::Sql(*other, "commit transaction");
        else
          test::Sql(*other,
                    "update AlarmHistory set Status = 'QUIT', DateQuit = '2004-05-06 07:08:09' "
                    "where SysId = 1");
      });
      EXPECT_TRUE(window->ExportAlarmDataFromDB());
    }
    ASSERT_TRUE(changed);
    EXPECT_EQ(machine.ReadFile(file), kThreeAlarmsFile);
    EXPECT_EQ(Rows(), c.rowsAfter);
    EXPECT_NE(Log().find("the delete met another session's change ([40001]"), std::string::npos)
        << Log();
    if (*c.error) {
      EXPECT_NE(Errors().find(c.error), std::string::npos) << Errors();
    } else {
      EXPECT_EQ(Errors(), "");
    }
    EXPECT_EQ(Note(kAlarmsExportedUpToKey), "<none>");
    EXPECT_FALSE(machine.Exists(file + ".keys"));
  }
}

// The server stops answering (its backend stopped) in the middle of the
// export: the wait ends after DatabaseTimeout seconds of the program's
// clock, with an error; the file is whole and its delete is left to the
// next run, which makes it.
TEST_F(AlarmExportSafety, AServerThatStopsAnsweringEndsTheWait) {
  test::Sql(*db, kThreeAlarms);
  machine.WriteFile("f:\\oem\\hmi.ini", "[ZELNAME]\r\nDatabaseTimeout=2\r\n");
  machine.WriteFile(kJobFile, "[GLOBAL]\r\nTyp=SYSTEM_Q6\r\n");
  std::string stopped;
  uint64_t before = 0;
  {
    FileEvents events([&](const std::string& kind, const std::string& path) {
      if (kind != "flush" || !Is(path, ".adb.tmp") || !stopped.empty()) return;
      // The export's backend: the one other session of the database.
      stopped = Query(
          "select pid from pg_stat_activity where datname = current_database() and "
          "pid <> pg_backend_pid() and backend_type = 'client backend'");
      test::Sql(*db, "copy (select 1) to program 'kill -STOP " + stopped + "'");
      before = clock::NowMs();
    });
    EXPECT_FALSE(window->ExportAlarmDataFromDB());
  }
  ASSERT_FALSE(stopped.empty());
  ASSERT_EQ(stopped.find(' '), std::string::npos) << stopped;
  const uint64_t waited = clock::NowMs() - before;
  test::Sql(*db, "select pg_terminate_backend(" + stopped + ")");
  test::Sql(*db, "copy (select 1) to program 'kill -CONT " + stopped + "'");
  EXPECT_GE(waited, 2000u);
  EXPECT_LT(waited, 4000u);
  EXPECT_NE(Errors().find("the database server did not answer within 2 seconds; the "
                          "connection is given up Line=10"),
            std::string::npos)
      << Errors();
  EXPECT_EQ(machine.ReadFile(file), kThreeAlarmsFile);
  EXPECT_EQ(Note(kAlarmsExportedUpToKey), "4");

  window = std::make_unique<ErmZelDir>();
  State().ProgressForm = window.get();
  EXPECT_TRUE(window->ExportAlarmDataFromDB());
  EXPECT_EQ(Rows(), "");
  EXPECT_EQ(Errors(), "");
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
// here): statements go to the server in it too. A row with a character the
// code page lacks stays in the table, and the others go; a character 1
// inside a text does not start a record.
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

  // U+0151 (o with double acute) has no place in Windows-1252: that row
  // stays in the table, is named, and the others are exported and deleted.
  files::DeleteFile(file);
  test::Sql(*db, "insert into AlarmHistory (SysId, Alarmnumber, Typ, Alarmtext) values "
                 "(2, 22, 1, convert_from(decode('c591', 'hex'), 'UTF8')), (3, 33, 1, 'ok'), "
                 "(4, 44, 1, 'x' || chr(1) || 'y')");
  EXPECT_TRUE(window->ExportAlarmDataFromDB());
  EXPECT_EQ(machine.ReadFile(file),
            "\x01" "33|00000000000|00000000000|00000000000|00000000000|ok|||||1|NULL|NULL|NULL|NULL\r\n"
            "\x01" "44|00000000000|00000000000|00000000000|00000000000|x y|||||1|NULL|NULL|NULL|NULL\r\n");
  EXPECT_EQ(Rows(), "2");
  EXPECT_NE(Errors().find("1 alarms have texts that code page 1252 cannot hold (SysId 2 (alarm "
                          "22)): they are not in " + file + " and stay in the database Line=93"),
            std::string::npos)
      << Errors();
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
  // The rest of what a Q6 delivery must hold.
  for (const char* name : {"hmi.ini", "keys.ini", "netnames.ini", "netnames.org"})
    machine.WriteFile(std::string("d:\\VELMORA\\oem\\") + name, "[GLOBAL]\r\n");
  for (const char* name : {"panel.nsk", "regie.plc", "zel.plc"})
    machine.WriteFile(std::string("d:\\VELMORA\\oem\\") + name, name);
  machine.WriteFile("d:\\VELMORA\\oem\\baudrate.reg", "REGEDIT4\r\n");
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
  EXPECT_NE(Errors().find("The alarm history (3 alarms) was not exported, and no file of it was "
                          "kept; it stays in the database and is exported at the next run Line=92"),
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

// ExportAlarmDataFromDB: the alarm history of an old runtime's database
// into f:\oem\hmi\<computer name>.adb, before the runtime is replaced.
//
// The file is the export's marker: it is written under a temporary name,
// written through to the disk and renamed (written through as well) only
// when every row is in it, and the table is emptied only after that, so a
// failed or interrupted export keeps the rows in the database and the next
// run exports them again.
//
// Only what was exported is deleted. Select and delete run in one
// serializable transaction, and the delete is bounded by the highest SysId
// in the file: SQL Server keeps a writer's new rows out of the range the
// select has read until the commit, PostgreSQL's delete sees only the rows
// of the select's snapshot, and the bound keeps a delete that a lost
// connection left for the next run off the rows written since.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "copyjobs/copy_jobs.h"
#include "database/db_access.h"
#include "panel/ermzeldir.h"
#include "panel/install_system.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/settings.h"

namespace zel {

const char* const kAlarmsExportedUpToKey = "AlarmsExportedUpTo";
const char* const kAlarmsExportedKey = "AlarmsExported";

namespace {

const char* const kConnection = "Provider=sqloledb;Data Source=(local);Initial Catalog=VELMORA";
const char* const kSelect =
    "select SysId,CONVERT(varchar(20),Date1,20),CONVERT(varchar(20),Date2,20),"
    "CONVERT(varchar(20),DateQuit,20),CONVERT(varchar(20),DateBreak,20),Alarmnumber,Alarmtext,"
    "Param1,Param2,Param3,Param4,Typ,Source,SenderName,Status,MELVOX_Flag from AlarmHistory "
    "where Typ <> 8 or Typ is null order by SysID";
// A row without Typ is no Typ 8 row: it is exported too, since the table is
// emptied afterwards.
const char* const kIsolation = "set transaction isolation level serializable";
const char* const kBegin = "begin transaction";
const char* const kCommit = "commit transaction";
const char* const kRollback = "rollback transaction";
// Seconds a statement may take (section ZELNAME of f:\oem\hmi.ini): a
// session that holds a lock on the table must not hold up the boot.
const char* const kTimeoutKey = "DatabaseTimeout";
const int32_t kDefaultTimeout = 60;
// What is written to the file at a time.
const size_t kChunk = 64 * 1024;

// A value as a field of the file: the file has no escapes, so a "|" would
// shift the fields after it and a line end would split the record; they are
// written as a broken bar and a blank.
std::string FieldText(const std::string& value) {
  std::string out = value;
  for (char& c : out) {
    if (c == '|') c = '\xA6';
    else if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

std::string TextOf(const std::optional<std::string>& v) { return v ? FieldText(*v) : "NULL"; }

bool Number(const std::string& s, size_t at, size_t digits, int& value) {
  if (at + digits > s.size()) return false;
  value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// Days from 1970-01-01 to a date of the Gregorian calendar.
long long DaysFromEpoch(int y, int m, int d) {
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The rows exported, deleted from the table: those up to the highest SysId
// in the file, and the rows of Typ 8, which are never exported.
std::string DeleteStatement(long long upTo, bool any) {
  return any ? "delete from AlarmHistory where SysId <= " + std::to_string(upTo) + " or Typ = 8"
             : std::string("delete from AlarmHistory where Typ = 8");
}

int32_t StatementTimeout() {
  long long v = OrDefault(0LL, [] {
    return LeadingNumber(ReadIni("ZELNAME", kTimeoutKey, "", "f:\\oem\\hmi.ini"));
  });
  return v > 0 && v <= 86400 ? static_cast<int32_t>(v) : kDefaultTimeout;
}

// The export's note in the job file while its file is complete and its rows
// may still be in the table: the highest SysId and the number of rows in
// the file. Written through before the file takes its name.
bool JobFileThere() { return OrDefault(false, [] { return files::FileExists(kJobFile); }); }

void WriteExportNote(long long upTo, int32_t rows) {
  Check(profile::WriteString("GLOBAL", kAlarmsExportedUpToKey, std::to_string(upTo), kJobFile));
  Check(profile::WriteString("GLOBAL", kAlarmsExportedKey, std::to_string(rows), kJobFile));
  Check(files::FlushFile(kJobFile));
}

void ClearExportNote() {
  IgnoreErrors([] {
    profile::WriteString("GLOBAL", kAlarmsExportedUpToKey, std::nullopt, kJobFile);
    profile::WriteString("GLOBAL", kAlarmsExportedKey, std::nullopt, kJobFile);
  });
}

}  // namespace

std::string ErmZelDir::DBTime2UTC(const std::string& dbTime) {
  const std::string zero = "00000000000";
  // yyyy-mm-dd hh:mi:ss, as CONVERT style 20 gives it.
  std::string t = dbTime;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  int y, mo, d, h = 0, mi = 0, s = 0;
  if (t.size() != 10 && t.size() != 19) return zero;
  if (!Number(t, 0, 4, y) || t[4] != '-' || !Number(t, 5, 2, mo) || t[7] != '-' ||
      !Number(t, 8, 2, d))
    return zero;
  if (t.size() == 19 && (t[10] != ' ' || !Number(t, 11, 2, h) || t[13] != ':' ||
                         !Number(t, 14, 2, mi) || t[16] != ':' || !Number(t, 17, 2, s)))
    return zero;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 100 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return zero;
  if (d > kDays[mo - 1] + (mo == 2 && LeapYear(y) ? 1 : 0)) return zero;
  long long seconds = DaysFromEpoch(y, mo, d) * 86400LL + h * 3600LL + mi * 60LL + s;
  char buf[32];
  std::snprintf(buf, sizeof buf, seconds < 0 ? "-%011lld" : "%011lld",
                seconds < 0 ? -seconds : seconds);
  return buf;
}

namespace {

// A transaction of the export on the component's connection.
class ExportTransaction {
 public:
  ExportTransaction(db::DatabaseAccess& c, int32_t handle, Procedure& p)
      : c_(c), handle_(handle), p_(p) {}
  ~ExportTransaction() {
    if (open_) IgnoreErrors([&] { Run(kRollback); });
  }
  // Runs a statement as step `line`; its rows, or -1 when it failed.
  int32_t Step(int line, const std::string& statement) {
    int32_t rows = -1;
    p_.Step(line, [&] { rows = Run(statement); });
    return rows;
  }
  bool Begin(int line) {
    open_ = Step(line, kIsolation) >= 0 && Step(line, kBegin) >= 0;
    return open_;
  }
  bool Commit(int line) {
    open_ = false;
    return Step(line, kCommit) >= 0;
  }

 private:
  int32_t Run(const std::string& statement) {
    int32_t rows = 0, error = db::kOk;
    c_.ExecuteSql(handle_, statement, rows, error);
    if (error != db::kOk) throw Failure(c_.ErrorText());
    return rows;
  }
  db::DatabaseAccess& c_;
  int32_t handle_;
  Procedure& p_;
  bool open_ = false;
};

// The delete that a lost connection left to this run: the rows up to the
// noted SysId, when the table holds just as many of them as the file (or
// none, deleted before the note could go).
bool FinishExportDelete(db::DatabaseAccess& c, int32_t handle, Procedure& p,
                        const std::string& path, long long upTo, long long exported) {
  ExportTransaction t(c, handle, p);
  if (!t.Begin(12)) return false;
  int32_t left = t.Step(12, "select SysId from AlarmHistory where SysId <= " +
                                std::to_string(upTo) + " and (Typ <> 8 or Typ is null)");
  if (left < 0) return false;
  if (left != 0 && left != exported) {
    p.Fail(12, "The database holds " + std::to_string(left) + " alarms up to SysId " +
                   std::to_string(upTo) + ", the export file " + path + " " +
                   std::to_string(exported) + "; the table is left as it is");
    ClearExportNote();
    return true;
  }
  if (t.Step(10, DeleteStatement(upTo, true)) < 0 || !t.Commit(10)) return false;
  ClearExportNote();
  LogLine("ExportAlarmDataFromDB(): the " + std::to_string(exported) +
          " alarms of the export file are deleted from the database now");
  return true;
}

}  // namespace

bool ErmZelDir::ExportAlarmDataFromDB() {
  Procedure p("ExportAlarmDataFromDB: ");
  std::string path;
  p.Step(1, [&] {
    std::string name;
    Check(sys::GetComputerName(name));
    name = name.substr(0, name.find('\0'));
    path = "f:\\oem\\hmi\\" + name + ".adb";
  });
  if (path.empty()) return false;
  bool done = false;
  p.Step(2, [&] { done = files::FileExists(path); });
  long long notedUpTo = -1, noted = 0;
  if (done) {
    // Done before; unless its delete is still to be made.
    IgnoreErrors([&] {
      std::string upTo = ReadIni("GLOBAL", kAlarmsExportedUpToKey, "", kJobFile);
      if (upTo.empty()) return;
      notedUpTo = std::stoll(upTo);
      noted = LeadingNumber(ReadIni("GLOBAL", kAlarmsExportedKey, "0", kJobFile));
    });
    if (notedUpTo < 0) return true;
  }

  std::unique_ptr<db::DatabaseAccess> component =
      OrDefault(std::unique_ptr<db::DatabaseAccess>(), [] { return db::CreateDatabaseAccess(); });
  if (!component) return true;
  component->SetTimeout(StatementTimeout());
  int32_t error = db::kOk;
  {
    std::string password = DatabaseAdminPassword();
    component->OpenDatabase(kConnection, "sa", password, error);
    std::fill(password.begin(), password.end(), '\0');
  }
  if (error != db::kOk) {
    LogLine("ExportAlarmDataFromDB(): no database (" + component->ErrorText() + ")");
    if (done)
      LogLine("ExportAlarmDataFromDB(): the alarms of " + path +
              " stay in the database as well");
    return true;
  }
  int32_t handle = 0;
  component->GetConnection(handle, error);
  if (handle == 0) return true;
  if (done) {
    bool finished = FinishExportDelete(*component, handle, p, path, notedUpTo, noted);
    p.Step(11, [&] { component->CloseConnection(handle, error); });
    return finished;
  }

  p.Step(6, [&] {
    Set("lblInfo1", "Caption", "Exporting alarmdata from database");
    Set("lblInfo2", "Caption", "Please wait......");
    Refresh();
  });
  ExportTransaction transaction(*component, handle, p);
  int32_t n = transaction.Begin(7) ? transaction.Step(7, kSelect) : -1;
  const bool selected = n >= 0;
  if (!selected) n = 0;

  // Complete only when every row went into the file, and the file was
  // written through and renamed to its name.
  const std::string temporary = path + ".tmp";
  bool complete = selected;
  int32_t written = 0;
  long long upTo = 0;
  if (selected && n > 0) {
    p.Step(81, [&] {
      SetBool("lblProgress", "Visible", true);
      SetBool("Label4", "Visible", true);
      Jobs().ProgressTotal = n;
      UpdateProgress(0);
    });
    complete = p.Step(82, [&] {
      if (files::FileExists(temporary)) Check(files::DeleteFile(temporary));
    });
    std::string chunk;
    bool writable = complete;
    auto flush = [&](int line) {
      if (chunk.empty() || !writable) return;
      if (!p.Step(line, [&] { Check(files::Append(temporary, chunk)); })) {
        writable = false;
        complete = false;
      }
      chunk.clear();
    };
    for (int32_t i = 1; i <= n && writable; ++i) {
      bool rowDone = p.Step(83, [&] {
        std::string text;
        component->FetchRow(handle, i, text, error);
        if (error != db::kOk) throw Failure(component->ErrorText());
        odbc::Row c = db::SplitRow(text);
        if (c.size() != 16)
          throw Failure("row " + std::to_string(i) + " has " + std::to_string(c.size()) +
                        " columns instead of 16");
        long long sysId = 0;
        if (!c[0] || c[0]->empty() ||
            c[0]->find_first_not_of("-0123456789") != std::string::npos)
          throw Failure("row " + std::to_string(i) + " has no SysId");
        sysId = std::stoll(*c[0]);
        std::string status = TextOf(c[14]);
        if (status == "NEW") status = "NEW ";
        else if (status == "BREAK") status = "B   ";
        std::string record = "\x01" + TextOf(c[5]);
        for (int k = 1; k <= 4; ++k) record += "|" + DBTime2UTC(c[k].value_or(""));
        record += "|" + TextOf(c[6]);
        for (int k = 7; k <= 10; ++k) record += "|" + (c[k] ? FieldText(*c[k]) : "");
        record += "|" + TextOf(c[11]) + "|" + TextOf(c[12]) + "|" + TextOf(c[13]) + "|" + status +
                  "|" + TextOf(c[15]) + "\r\n";
        chunk += record;
        if (written == 0 || sysId > upTo) upTo = sysId;
      });
      if (rowDone) ++written;
      else complete = false;
      if (chunk.size() >= kChunk) flush(84);
      IgnoreErrors([&] { UpdateProgress(i); });
      IgnoreErrors([] { ui::DoEvents(); });
    }
    flush(84);
    // On the disk before its name says it is complete, and the name before
    // the table is emptied.
    if (complete) complete = p.Step(85, [&] { Check(files::FlushFile(temporary)); });
    if (complete && JobFileThere())
      complete = p.Step(86, [&] { WriteExportNote(upTo, written); });
    if (complete) {
      complete = p.Step(90, [&] { Check(files::MoveFileThrough(temporary, path, false)); });
      if (!complete) ClearExportNote();
    }
    if (!complete) IgnoreErrors([&] { files::DeleteFile(temporary); });
  }
  p.Step(91, [&] {
    SetBool("lblProgress", "Visible", false);
    SetBool("Label4", "Visible", false);
    SetNumber("lblProgress", "Width", 0);
  });
  bool safe = complete;
  if (complete) {
    bool deleted =
        transaction.Step(10, DeleteStatement(upTo, written > 0)) >= 0 && transaction.Commit(10);
    if (deleted) {
      if (written > 0) ClearExportNote();
      LogLine("ExportAlarmDataFromDB(): " + std::to_string(written) + " alarms exported" +
              (n > 0 ? " to " + path : ""));
    } else if (written > 0) {
      // The file is whole; the rows in it are deleted by the next run.
      LogLine("ExportAlarmDataFromDB(): " + std::to_string(written) + " alarms exported to " +
              path + ", but not deleted from the database; the next run deletes them");
      safe = false;
    }
  } else {
    p.Fail(92, "The alarm history was not exported completely (" + std::to_string(written) +
                   " of " + std::to_string(n) +
                   " alarms); it stays in the database and is exported at the next run");
  }
  p.Step(11, [&] { component->CloseConnection(handle, error); });
  return safe;
}

}  // namespace zel

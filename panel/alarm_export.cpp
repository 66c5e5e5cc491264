// ExportAlarmDataFromDB: the alarm history of an old runtime's database
// into f:\oem\hmi\<computer name>.adb, before the runtime is replaced.
//
// The file is the export's marker: it is written under a temporary name,
// written through to the disk and renamed (written through as well) only
// when every row is in it, and the table is emptied only after that, so a
// failed or interrupted export keeps the rows in the database and the next
// run exports them again.
//
// Only what the file holds is deleted. The rows stream from the server
// into the file; beside it the key list "<file>.keys" holds each exported
// row's SysId and a digest of its columns. Select and delete run in one
// serializable transaction, the delete taking the SysId ranges of the
// exported rows (a row the file does not hold splits a range): on SQL
// Server the select's key-range locks keep writers out until the commit,
// on PostgreSQL the delete sees the select's snapshot and a row changed
// since fails the transaction. A delete that fails (a changed row, a lost
// connection) is made again from the key list, in a new transaction or by
// the next run: each row whose SysId and digest are still those of the
// list goes, a row changed or written since stays.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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
const char* const kColumns =
    "select SysId,CONVERT(varchar(20),Date1,20),CONVERT(varchar(20),Date2,20),"
    "CONVERT(varchar(20),DateQuit,20),CONVERT(varchar(20),DateBreak,20),Alarmnumber,Alarmtext,"
    "Param1,Param2,Param3,Param4,Typ,Source,SenderName,Status,MELVOX_Flag from AlarmHistory ";
// A row without Typ is no Typ 8 row: it is exported too, since the table is
// emptied afterwards.
const char* const kExported = "where Typ <> 8 or Typ is null";
const char* const kIsolation = "set transaction isolation level serializable";
const char* const kBegin = "begin transaction";
const char* const kCommit = "commit transaction";
const char* const kRollback = "rollback transaction";
// Seconds the connect, a statement or a block of rows may take (section
// ZELNAME of f:\oem\hmi.ini): a session that holds a lock on the table, or
// a server that stopped, must not hold up the boot.
const char* const kTimeoutKey = "DatabaseTimeout";
const int32_t kDefaultTimeout = 60;
// What is written to the file at a time.
const size_t kChunk = 64 * 1024;
// Rows between two updates of the progress bar and the window.
const int32_t kProgressRows = 512;
// A delete that fails for a serialization conflict (another session wrote
// the rows meanwhile) is made this many times in all.
const int kDeleteAttempts = 4;
// SysId ranges in one delete statement.
const size_t kRangesPerDelete = 100;
// Alarms named in a report.
const size_t kNamed = 10;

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

int32_t StatementTimeout() {
  long long v = OrDefault(0LL, [] {
    return LeadingNumber(ReadIni("ZELNAME", kTimeoutKey, "", "f:\\oem\\hmi.ini"));
  });
  return v > 0 && v <= 86400 ? static_cast<int32_t>(v) : kDefaultTimeout;
}

// The export's note in the job file while its file is complete and its rows
// may still be in the table: the highest SysId and the number of rows in
// the file (their keys are in the key list). Written through before the
// file takes its name.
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

// The key list: per exported row its SysId and digest, 8 bytes each, least
// significant first.
void PutKey(std::string& out, long long id, uint64_t digest) {
  const uint64_t v[2] = {static_cast<uint64_t>(id), digest};
  for (uint64_t x : v)
    for (int i = 0; i < 8; ++i) out += static_cast<char>((x >> (8 * i)) & 0xFF);
}

void GetKey(const std::string& data, size_t k, long long& id, uint64_t& digest) {
  uint64_t v[2] = {0, 0};
  for (int j = 0; j < 2; ++j)
    for (int i = 7; i >= 0; --i)
      v[j] = (v[j] << 8) | static_cast<unsigned char>(data[k * 16 + j * 8 + i]);
  id = static_cast<long long>(v[0]);
  digest = v[1];
}

// SysId ranges of rows to delete: rows in select order, a row that is to
// stay ends a range.
class Ranges {
 public:
  void Add(long long id) {
    if (open_) list_.back().to = id;
    else list_.push_back({id, id});
    open_ = true;
  }
  void Break() { open_ = false; }
  // The delete statements of the ranges, the first of them also of the
  // rows of Typ 8 (never exported, deleted all the same) with its
  // condition: one pass over the table for a history without gaps.
  std::vector<std::string> Statements(const std::string& typ8) const {
    std::vector<std::string> out;
    if (list_.empty()) return {"delete from AlarmHistory where " + typ8};
    for (size_t i = 0; i < list_.size(); i += kRangesPerDelete) {
      std::string where;
      for (size_t k = i; k < list_.size() && k < i + kRangesPerDelete; ++k) {
        if (!where.empty()) where += " or ";
        const Range& r = list_[k];
        where += r.from == r.to ? "SysId = " + std::to_string(r.from)
                                : "(SysId >= " + std::to_string(r.from) +
                                      " and SysId <= " + std::to_string(r.to) + ")";
      }
      if (out.empty()) where = "(" + typ8 + ") or " + where;
      out.push_back("delete from AlarmHistory where " + where);
    }
    return out;
  }

 private:
  struct Range {
    long long from, to;
  };
  std::vector<Range> list_;
  bool open_ = false;
};

bool SerializationFailure(const std::string& error) {
  return error.find("[40001]") != std::string::npos || error.find("[40P01]") != std::string::npos;
}

// Names of rows in a report: "SysId 3 (alarm 13), ...".
class Named {
 public:
  void Add(const odbc::Row& c) {
    if (++count_ > kNamed) return;
    if (!text_.empty()) text_ += ", ";
    text_ += "SysId " + c[0].value_or("NULL") + " (alarm " + c[5].value_or("NULL") + ")";
  }
  size_t Count() const { return count_; }
  std::string Text() const { return count_ > kNamed ? text_ + ", ..." : text_; }

 private:
  size_t count_ = 0;
  std::string text_;
};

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

// A transaction of the export on the component's connection. Statements
// give false with the error in Error(); the caller reports.
class ExportTransaction {
 public:
  ExportTransaction(db::DatabaseAccess& c, int32_t handle) : c_(c), handle_(handle) {}
  ~ExportTransaction() { Rollback(); }
  bool Run(const std::string& statement, int32_t* rows = nullptr) {
    int32_t n = 0, error = db::kOk;
    c_.ExecuteSql(handle_, statement, n, error);
    if (rows) *rows = n;
    if (error != db::kOk) error_ = c_.ErrorText();
    return error == db::kOk;
  }
  bool Rows(const std::string& statement, const db::DatabaseAccess::RowHandler& handler) {
    int32_t error = db::kOk;
    c_.QueryRows(handle_, statement, handler, error);
    if (error != db::kOk) error_ = c_.ErrorText();
    return error == db::kOk;
  }
  // The number a statement such as "select count(*) ..." gives; -1 on error.
  long long Count(const std::string& statement) {
    int32_t rows = 0, error = db::kOk;
    if (!Run(statement, &rows) || rows != 1) return -1;
    std::string text;
    c_.FetchRow(handle_, 1, text, error);
    if (error != db::kOk || text.empty() || text.find_first_not_of("0123456789") != text.npos) {
      error_ = "no count from the database: " + text;
      return -1;
    }
    return std::stoll(text);
  }
  bool Begin() {
    open_ = Run(kIsolation) && Run(kBegin);
    return open_;
  }
  bool Commit() {
    open_ = false;
    return Run(kCommit);
  }
  void Rollback() {
    if (!open_) return;
    open_ = false;
    const std::string kept = error_;
    IgnoreErrors([&] { Run(kRollback); });
    error_ = kept;
  }
  const std::string& Error() const { return error_; }

 private:
  db::DatabaseAccess& c_;
  int32_t handle_;
  bool open_ = false;
  std::string error_;
};

// A value appended as a field of the file: the file has no escapes, so a
// "|" would shift the fields after it, a line end would split the record
// and the character 1 would start a record; they are written as a broken
// bar and blanks. A NULL is the text NULL, or nothing where the file says
// so.
void AppendField(std::string& out, const std::optional<std::string>& v, bool nullText = true) {
  if (!v) {
    if (nullText) out += "NULL";
    return;
  }
  for (char c : *v) {
    if (c == '|') c = '\xA6';
    else if (c == '\r' || c == '\n' || c == '\x01') c = ' ';
    out += c;
  }
}

// The record of a row of the select, and its SysId.
bool Record(const odbc::Row& c, std::string& record, long long& sysId, std::string& why) {
  if (c.size() != 16) {
    why = "a row has " + std::to_string(c.size()) + " columns instead of 16";
    return false;
  }
  if (!c[0] || c[0]->empty() || c[0]->size() > 18 ||
      c[0]->find_first_not_of("-0123456789") != std::string::npos) {
    why = "a row has no SysId";
    return false;
  }
  sysId = std::stoll(*c[0]);
  record.assign(1, '\x01');
  AppendField(record, c[5]);
  for (int k = 1; k <= 4; ++k) {
    record += '|';
    record += ErmZelDir::DBTime2UTC(c[k] ? *c[k] : std::string());
  }
  record += '|';
  AppendField(record, c[6]);
  for (int k = 7; k <= 10; ++k) {
    record += '|';
    AppendField(record, c[k], false);
  }
  for (int k = 11; k <= 13; ++k) {
    record += '|';
    AppendField(record, c[k]);
  }
  record += '|';
  if (c[14] && *c[14] == "NEW") record += "NEW ";
  else if (c[14] && *c[14] == "BREAK") record += "B   ";
  else AppendField(record, c[14]);
  record += '|';
  AppendField(record, c[15]);
  record += "\r\n";
  return true;
}

// Deletes the rows that the key list names and that are still as they were
// exported, the rows of Typ 8 up to upTo with them, in a serializable
// transaction that is made again after a serialization conflict (attempts
// firstAttempt to kDeleteAttempts). A row
// changed or written since stays, and is reported. False when the delete
// did not happen: the rows are then in the table and the file both.
bool DeleteExported(db::DatabaseAccess& c, int32_t handle, Procedure& p, const std::string& path,
                    const std::string& keysPath, long long upTo, int firstAttempt) {
  std::string keys;
  if (!OrDefault(false, [&] { return files::ReadAll(keysPath, keys); }) || keys.size() % 16) {
    // Nothing tells which rows the file holds: they stay in both places.
    ClearExportNote();
    p.Fail(12, "The list of the alarms in " + path + " (" + keysPath +
                   ") cannot be read; they stay in the database as well");
    return true;
  }
  const size_t count = keys.size() / 16;
  std::string error;
  for (int attempt = firstAttempt; attempt <= kDeleteAttempts; ++attempt) {
    ExportTransaction t(c, handle);
    Ranges ranges;
    Named kept;
    size_t next = 0, deleted = 0;
    bool ok = t.Begin() &&
              t.Rows(std::string(kColumns) + "where SysId <= " + std::to_string(upTo) +
                         " order by SysID",
                     [&](const odbc::Row& row, const std::string& unfit) {
                       long long id = 0, key = 0;
                       uint64_t digest = 0;
                       if (row.size() != 16 || !row[0]) return true;
                       id = std::atoll(row[0]->c_str());
                       while (next < count && (GetKey(keys, next, key, digest), key < id)) ++next;
                       if (next < count && key == id && unfit.empty() &&
                           digest == db::RowDigest(row)) {
                         ranges.Add(id);
                         ++deleted;
                         ++next;
                       } else if (row[11] && *row[11] == "8") {
                         // Deleted with the rows of Typ 8.
                       } else {
                         ranges.Break();
                         kept.Add(row);
                       }
                       return true;
                     });
    if (ok)
      for (const std::string& statement :
           ranges.Statements("Typ = 8 and SysId <= " + std::to_string(upTo)))
        if (!(ok = t.Run(statement))) break;
    if (ok) ok = t.Commit();
    if (ok) {
      ClearExportNote();
      IgnoreErrors([&] { files::DeleteFile(keysPath); });
      LogLine("ExportAlarmDataFromDB(): the " + std::to_string(deleted) + " alarms of " + path +
              " that are unchanged in the database are deleted from it now");
      if (kept.Count())
        p.Fail(12, std::to_string(kept.Count()) + " alarms up to SysId " + std::to_string(upTo) +
                       " changed or came into the database after the export (" + kept.Text() +
                       "): " + path + " does not hold them as they are, they stay in the database");
      return true;
    }
    error = t.Error();
    t.Rollback();
    if (!SerializationFailure(error) || attempt == kDeleteAttempts) break;
    LogLine("ExportAlarmDataFromDB(): the delete met another session's change (" + error +
            "); it is made again (" + std::to_string(attempt + 1) + " of " +
            std::to_string(kDeleteAttempts) + ")");
  }
  p.Fail(10, error);
  p.Fail(12, "The alarms of " + path +
                 " are in the database as well; the runtime stays until they are deleted from it");
  return false;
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
  const std::string keysPath = path + ".keys";
  bool done = false;
  p.Step(2, [&] { done = files::FileExists(path); });
  long long notedUpTo = -1;
  if (done) {
    // Done before; unless its delete is still to be made.
    IgnoreErrors([&] {
      std::string upTo = ReadIni("GLOBAL", kAlarmsExportedUpToKey, "", kJobFile);
      if (upTo.empty()) return;
      notedUpTo = std::stoll(upTo);
    });
    if (notedUpTo < 0) {
      // A key list whose delete was made just before the run ended.
      IgnoreErrors([&] {
        if (files::FileExists(keysPath)) files::DeleteFile(keysPath);
      });
      return true;
    }
  }
  // A delete left to this run that cannot be made keeps the runtime: the
  // new one would never make it.
  auto pending = [&](const std::string& why) {
    p.Fail(4, "The alarms of " + path + " are in the database as well and cannot be deleted "
              "from it now (" + why + "); the runtime stays until they are deleted");
    return false;
  };

  std::unique_ptr<db::DatabaseAccess> component =
      OrDefault(std::unique_ptr<db::DatabaseAccess>(), [] { return db::CreateDatabaseAccess(); });
  if (!component) return done ? pending("no database access component") : true;
  component->SetTimeout(StatementTimeout());
  int32_t error = db::kOk;
  {
    std::string password = DatabaseAdminPassword();
    component->OpenDatabase(kConnection, "sa", password, error);
    std::fill(password.begin(), password.end(), '\0');
  }
  if (error != db::kOk) {
    if (done) return pending("no database: " + component->ErrorText());
    LogLine("ExportAlarmDataFromDB(): no database (" + component->ErrorText() + ")");
    return true;
  }
  int32_t handle = 0;
  component->GetConnection(handle, error);
  if (handle == 0) return done ? pending("no connection") : true;
  if (done) {
    bool finished = DeleteExported(*component, handle, p, path, keysPath, notedUpTo, 1);
    p.Step(11, [&] { component->CloseConnection(handle, error); });
    return finished;
  }

  p.Step(6, [&] {
    Set("lblInfo1", "Caption", "Exporting alarmdata from database");
    Set("lblInfo2", "Caption", "Please wait......");
    Refresh();
  });
  ExportTransaction transaction(*component, handle);
  long long total = -1;
  if (!transaction.Begin() ||
      (total = transaction.Count(std::string("select count(*) from AlarmHistory ") + kExported)) <
          0)
    p.Fail(7, transaction.Error());
  const bool selected = total >= 0;
  const int32_t n = selected ? static_cast<int32_t>(std::min<long long>(total, 0x7FFFFFFF)) : 0;

  // Complete only when every row went into the file (or was set aside),
  // and the file was written through and renamed to its name.
  const std::string temporary = path + ".tmp";
  bool complete = selected;
  int32_t written = 0, seen = 0;
  long long upTo = 0;
  Ranges ranges;
  Named odd;
  if (selected && n > 0) {
    p.Step(81, [&] {
      SetBool("lblProgress", "Visible", true);
      SetBool("Label4", "Visible", true);
      Jobs().ProgressTotal = n;
      UpdateProgress(0);
    });
    complete = p.Step(82, [&] {
      if (files::FileExists(keysPath)) Check(files::DeleteFile(keysPath));
      Check(files::WriteAll(temporary, ""));
    });
    std::string chunk, keyChunk, record, why;
    bool writable = complete;
    auto flush = [&] {
      if (!writable || (chunk.empty() && keyChunk.empty())) return;
      if (!p.Step(84, [&] {
            if (!chunk.empty()) Check(files::Append(temporary, chunk));
            if (!keyChunk.empty()) Check(files::Append(keysPath, keyChunk));
          })) {
        writable = false;
        complete = false;
      }
      chunk.clear();
      keyChunk.clear();
    };
    bool streamed = complete && transaction.Rows(
        std::string(kColumns) + kExported + " order by SysID",
        [&](const odbc::Row& row, const std::string& unfit) {
          ++seen;
          long long sysId = 0;
          if (!Record(row, record, sysId, why)) {
            p.Fail(83, why);
            complete = false;
            return false;
          }
          if (!unfit.empty()) {
            // Not in the file, not deleted: the row stays as it is.
            odd.Add(row);
            ranges.Break();
          } else {
            chunk += record;
            PutKey(keyChunk, sysId, db::RowDigest(row));
            ranges.Add(sysId);
            if (written == 0 || sysId > upTo) upTo = sysId;
            ++written;
          }
          if (chunk.size() >= kChunk) flush();
          if (seen % kProgressRows == 0) {
            IgnoreErrors([&] { UpdateProgress(std::min(seen, n)); });
            IgnoreErrors([] { ui::DoEvents(); });
          }
          return writable;
        });
    if (complete && !streamed) {
      p.Fail(7, transaction.Error());
      complete = false;
    }
    flush();
    IgnoreErrors([&] { UpdateProgress(std::min(seen, n)); });
    // On the disk before its name says it is complete, and the name before
    // the table is emptied.
    if (complete)
      complete = p.Step(85, [&] {
        Check(files::FlushFile(temporary));
        if (written > 0) Check(files::FlushFile(keysPath));
      });
    if (complete && written > 0 && JobFileThere())
      complete = p.Step(86, [&] { WriteExportNote(upTo, written); });
    if (complete) {
      complete = p.Step(90, [&] { Check(files::MoveFileThrough(temporary, path, false)); });
      if (!complete) ClearExportNote();
    }
    if (!complete)
      IgnoreErrors([&] {
        files::DeleteFile(temporary);
        files::DeleteFile(keysPath);
      });
  }
  p.Step(91, [&] {
    SetBool("lblProgress", "Visible", false);
    SetBool("Label4", "Visible", false);
    SetNumber("lblProgress", "Width", 0);
  });
  bool safe = complete;
  if (complete) {
    bool deleted = true;
    for (const std::string& statement : ranges.Statements("Typ = 8"))
      if (!(deleted = transaction.Run(statement))) break;
    if (deleted) deleted = transaction.Commit();
    if (deleted) {
      if (written > 0) {
        ClearExportNote();
        IgnoreErrors([&] { files::DeleteFile(keysPath); });
      }
      LogLine("ExportAlarmDataFromDB(): " + std::to_string(written) + " alarms exported" +
              (n > 0 ? " to " + path : ""));
    } else if (written > 0 && SerializationFailure(transaction.Error())) {
      // Another session changed rows of the table meanwhile: the delete is
      // made again, of the rows that are still as the file holds them.
      LogLine("ExportAlarmDataFromDB(): " + std::to_string(written) + " alarms exported to " +
              path + "; the delete met another session's change (" + transaction.Error() +
              "); it is made again (2 of " + std::to_string(kDeleteAttempts) + ")");
      transaction.Rollback();
      safe = DeleteExported(*component, handle, p, path, keysPath, upTo, 2);
    } else if (written > 0) {
      // The file is whole; the rows in it are deleted by the next run.
      p.Fail(10, transaction.Error());
      LogLine("ExportAlarmDataFromDB(): " + std::to_string(written) + " alarms exported to " +
              path + ", but not deleted from the database; the next run deletes them");
      safe = false;
    } else {
      p.Fail(10, transaction.Error());
    }
    if (odd.Count())
      p.Fail(93, std::to_string(odd.Count()) + " alarms have texts that code page " +
                     std::to_string(odbc::AnsiCodePage()) + " cannot hold (" + odd.Text() +
                     "): they are not in " + path + " and stay in the database");
  } else {
    p.Fail(92, "The alarm history (" + std::to_string(n) +
                   " alarms) was not exported, and no file of it was kept; it stays in the "
                   "database and is exported at the next run");
  }
  p.Step(11, [&] { component->CloseConnection(handle, error); });
  return safe;
}

}  // namespace zel

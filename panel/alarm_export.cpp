// ExportAlarmDataFromDB: the alarm history of an old runtime's database
// into f:\oem\hmi\<computer name>.adb, before the runtime is replaced.
//
// The file is the export's marker: it is written under a temporary name and
// renamed only when every row is in it, and the table is emptied only after
// that, so a failed or interrupted export keeps the rows in the database and
// the next run exports them again.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "copyjobs/copy_jobs.h"
#include "database/db_access.h"
#include "panel/ermzeldir.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "platform/system.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/settings.h"

namespace zel {

namespace {

const char* const kConnection = "Provider=sqloledb;Data Source=(local);Initial Catalog=VELMORA";
const char* const kSelect =
    "select SysId,CONVERT(varchar(20),Date1,20),CONVERT(varchar(20),Date2,20),"
    "CONVERT(varchar(20),DateQuit,20),CONVERT(varchar(20),DateBreak,20),Alarmnumber,Alarmtext,"
    "Param1,Param2,Param3,Param4,Typ,Source,SenderName,Status,MELVOX_Flag from AlarmHistory "
    "where Typ <> 8 or Typ is null order by SysID";
// A row without Typ is no Typ 8 row: it is exported too, since the table is
// emptied afterwards.
const char* const kDelete = "delete from AlarmHistory";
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

void ErmZelDir::ExportAlarmDataFromDB() {
  Procedure p("ExportAlarmDataFromDB: ");
  std::string path;
  p.Step(1, [&] {
    std::string name;
    Check(sys::GetComputerName(name));
    name = name.substr(0, name.find('\0'));
    path = "f:\\oem\\hmi\\" + name + ".adb";
  });
  if (path.empty()) return;
  bool done = false;
  p.Step(2, [&] { done = files::FileExists(path); });
  if (done) return;

  std::unique_ptr<db::DatabaseAccess> component =
      OrDefault(std::unique_ptr<db::DatabaseAccess>(), [] { return db::CreateDatabaseAccess(); });
  if (!component) return;
  int32_t error = db::kOk;
  {
    std::string password = DatabaseAdminPassword();
    component->OpenDatabase(kConnection, "sa", password, error);
    std::fill(password.begin(), password.end(), '\0');
  }
  if (error != db::kOk) {
    LogLine("ExportAlarmDataFromDB(): no database (" + component->ErrorText() + ")");
    return;
  }
  int32_t handle = 0;
  component->GetConnection(handle, error);
  if (handle == 0) return;

  p.Step(6, [&] {
    Set("lblInfo1", "Caption", "Exporting alarmdata from database");
    Set("lblInfo2", "Caption", "Please wait......");
    Refresh();
  });
  int32_t n = 0;
  bool selected = false;
  p.Step(7, [&] {
    component->ExecuteSql(handle, kSelect, n, error);
    if (error != db::kOk) throw Failure(component->ErrorText());
    selected = true;
  });

  // Complete only when every row went into the file, and the file was
  // closed and renamed to its name.
  const std::string temporary = path + ".tmp";
  bool complete = selected;
  int32_t written = 0;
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
      });
      if (rowDone) ++written;
      else complete = false;
      if (chunk.size() >= kChunk) flush(84);
      IgnoreErrors([&] { UpdateProgress(i); });
      IgnoreErrors([] { ui::DoEvents(); });
    }
    flush(84);
    if (complete) {
      complete = p.Step(90, [&] { Check(files::MoveFile(temporary, path, false)); });
    }
    if (!complete) IgnoreErrors([&] { files::DeleteFile(temporary); });
  }
  p.Step(91, [&] {
    SetBool("lblProgress", "Visible", false);
    SetBool("Label4", "Visible", false);
    SetNumber("lblProgress", "Width", 0);
  });
  if (complete) {
    p.Step(10, [&] {
      int32_t none = 0;
      component->ExecuteSql(handle, kDelete, none, error);
      if (error != db::kOk) throw Failure(component->ErrorText());
    });
    LogLine("ExportAlarmDataFromDB(): " + std::to_string(written) + " alarms exported" +
            (n > 0 ? " to " + path : ""));
  } else {
    p.Fail(92, "The alarm history was not exported completely (" + std::to_string(written) +
                   " of " + std::to_string(n) +
                   " alarms); it stays in the database and is exported at the next run");
  }
  p.Step(11, [&] { component->CloseConnection(handle, error); });
}

}  // namespace zel

// ODBC through unixODBC; in a world with a database.tsv, a stand-in that
// serves the alarm history table from that file instead.
//
// database.tsv (next to world.ini) is the table AlarmHistory: a header line
// with the column names, then one line per row; fields separated by tabs,
// "\N" a NULL, and \\, \t, \n, \r escapes. Times are "yyyy-mm-dd hh:mm:ss".
// The stand-in knows two statements: the select of the export (its select
// list of columns and CONVERT(varchar(20),<column>,20), an optional
// "where Typ <> 8", ordered by SysId) and "delete from AlarmHistory".
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "platform/odbc.h"
#include "platform/posix/internal.h"
#include "platform/text.h"

#define ZEL_ODBC(name) name
#include "platform/odbc_calls.inc"

namespace zel::odbc {

struct Session {
  calls::Handles handles;
  std::string standIn;  // host path of database.tsv, "" for a real connection
};

namespace {

std::vector<std::optional<std::string>> ParseLine(const std::string& line) {
  std::vector<std::optional<std::string>> fields;
  std::string field;
  bool null = false;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == '\t') {
      fields.push_back(null ? std::nullopt : std::optional<std::string>(field));
      field.clear();
      null = false;
      continue;
    }
    if (line[i] == '\\' && i + 1 < line.size()) {
      char c = line[++i];
      if (c == 'N') null = true;
      else field += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
      continue;
    }
    field += line[i];
  }
  return fields;
}

struct Table {
  std::string header;
  std::vector<std::string> names;
  std::vector<Row> rows;
};

bool ReadTable(const std::string& host, Table& t, std::string& error) {
  std::string data;
  if (!posix::ReadHostFile(host, data)) {
    error = "the database file cannot be read";
    return false;
  }
  std::vector<std::string> lines = Split(data, '\n');
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  if (lines.empty() || lines[0].empty()) {
    error = "the database file has no header";
    return false;
  }
  t.header = lines[0];
  t.names = Split(lines[0], '\t');
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    Row row = ParseLine(lines[i]);
    row.resize(t.names.size());
    t.rows.push_back(std::move(row));
  }
  return true;
}

int ColumnOf(const Table& t, const std::string& name) {
  for (size_t i = 0; i < t.names.size(); ++i)
    if (EqualNoCase(t.names[i], TrimWhite(name))) return static_cast<int>(i);
  return -1;
}

// The select list's columns, CONVERT(varchar(20),X,20) read as X.
bool SelectList(const std::string& statement, std::vector<std::string>& columns) {
  size_t from = FindNoCase(statement, " from ");
  if (FindNoCase(statement, "select ") != 0 || from == std::string::npos) return false;
  std::string list = statement.substr(7, from - 7);
  int depth = 0;
  std::string item;
  for (size_t i = 0; i <= list.size(); ++i) {
    char c = i < list.size() ? list[i] : ',';
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      item = TrimWhite(item);
      if (FindNoCase(item, "convert(") == 0) {
        size_t a = item.find(')');  // end of varchar(20)
        size_t b = a == std::string::npos ? a : item.find(',', a);
        size_t e = b == std::string::npos ? b : item.find(',', b + 1);
        if (e == std::string::npos) return false;
        item = item.substr(b + 1, e - b - 1);
      }
      columns.push_back(TrimWhite(item));
      item.clear();
      continue;
    }
    item += c;
  }
  return true;
}

bool StandInExecute(const std::string& host, const std::string& statement, const RowSink& sink,
                    std::string& error) {
  Table t;
  if (!ReadTable(host, t, error)) return false;
  std::string s = TrimWhite(statement);
  if (EqualNoCase(s, "delete from AlarmHistory")) {
    if (!posix::WriteHostFileAtomic(host, t.header + "\n")) {
      error = "the database file cannot be written";
      return false;
    }
    return true;
  }
  std::vector<std::string> columns;
  if (FindNoCase(s, " from AlarmHistory") == std::string::npos || !SelectList(s, columns)) {
    error = "statement not known to the database stand-in: " + s;
    return false;
  }
  std::vector<int> at;
  for (const std::string& c : columns) {
    at.push_back(ColumnOf(t, c));
    if (at.back() < 0) {
      error = "no column " + c;
      return false;
    }
  }
  int typ = ColumnOf(t, "Typ"), sysId = ColumnOf(t, "SysId");
  bool notEight = FindNoCase(s, "where Typ <> 8") != std::string::npos;
  std::vector<const Row*> selected;
  for (const Row& r : t.rows)
    if (!notEight || typ < 0 || !r[typ] || std::atol(r[typ]->c_str()) != 8) selected.push_back(&r);
  if (sysId >= 0)
    std::stable_sort(selected.begin(), selected.end(), [&](const Row* a, const Row* b) {
      return std::atoll((*a)[sysId].value_or("").c_str()) <
             std::atoll((*b)[sysId].value_or("").c_str());
    });
  Row out(at.size());
  for (const Row* r : selected) {
    for (size_t i = 0; i < at.size(); ++i) out[i] = (*r)[at[i]];
    sink(out);
  }
  return true;
}

}  // namespace

bool Available() { return true; }

void SessionDeleter::operator()(Session* session) const {
  if (session) calls::Release(session->handles);
  delete session;
}

SessionPtr Connect(const std::string& connection, std::string& error) {
  SessionPtr s(new Session);
  std::string standIn = posix::WorldFile("database.tsv");
  std::string data;
  if (!standIn.empty() && posix::ReadHostFile(standIn, data)) {
    s->standIn = standIn;
    return s;
  }
  if (!calls::Connect(s->handles, connection, error)) return nullptr;
  return s;
}

void Disconnect(SessionPtr& session) { session.reset(); }

std::string DbmsName(Session& session) {
  // The stand-in plays the panel's own database engine.
  if (!session.standIn.empty()) return "Microsoft SQL Server";
  return calls::DbmsName(session.handles);
}

bool Execute(Session& session, const std::string& statement, const RowSink& sink,
             std::string& error) {
  if (!session.standIn.empty()) return StandInExecute(session.standIn, statement, sink, error);
  return calls::Execute(session.handles, statement, sink, error);
}

}  // namespace zel::odbc

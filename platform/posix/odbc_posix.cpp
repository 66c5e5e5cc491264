// ODBC through unixODBC; in a world with a database.tsv, a stand-in that
// serves the alarm history table from that file instead.
//
// database.tsv (next to world.ini) is the table AlarmHistory: a header line
// with the column names, then one line per row; fields separated by tabs,
// "\N" a NULL, and \\, \t, \n, \r escapes. Times are "yyyy-mm-dd hh:mm:ss".
// The stand-in knows what the export sends: a select of columns and
// CONVERT(varchar(20),<column>,20) from AlarmHistory, ordered by SysId, a
// select count(*) from it, and
// a delete from it, each with an optional where of comparisons of a column
// with a number, "is null", "and", "or" and parentheses; statements of
// transactions and session settings are taken and do nothing (the file is
// the only session).
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/odbc.h"
#include "platform/clock.h"
#include "platform/posix/internal.h"
#include "platform/text.h"

namespace zel::odbc::calls::sys {

const uint32_t kForever = 0xFFFFFFFFu;

// A thin wrapper over std::mutex with explicit Lock and Unlock calls; nothing here unlocks
// automatically, so each Lock needs its own Unlock.
class Mutex {
 public:
  void Lock() { m_.lock(); }
  void Unlock() { m_.unlock(); }

 private:
  std::mutex m_;
};

// Set until a wait takes it.
class Event {
 public:
  void Set() {
    std::lock_guard<std::mutex> g(m_);
    set_ = true;
    c_.notify_one();
  }
  // Waits up to ms milliseconds, or without limit for kForever. It returns true only after taking
  // the flag, which it clears. On timeout it returns false and leaves the flag as it was, still
  // unset.
  bool Wait(uint32_t ms) {
    std::unique_lock<std::mutex> g(m_);
    if (ms == kForever) c_.wait(g, [&] { return set_; });
    else if (!c_.wait_for(g, std::chrono::milliseconds(ms), [&] { return set_; })) return false;
    set_ = false;
    return true;
  }

 private:
  std::mutex m_;
  std::condition_variable c_;
  bool set_ = false;
};

// Runs main(arg) on a detached thread, so nothing joins it. std::thread throws std::system_error
// when no thread can be made; that case becomes false here.
inline bool StartThread(void (*main)(void*), void* arg) {
  try {
    std::thread(main, arg).detach();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace zel::odbc::calls::sys

// The included file sees each ZEL_ODBC(name) as the bare name.
#define ZEL_ODBC(name) name
#include "platform/odbc_calls.inc"

namespace zel::odbc {

// A session either reads and writes database.tsv (standIn set, shared null) or talks to a driver
// through the worker in shared.
struct Session {
  std::shared_ptr<calls::Shared> shared;
  bool lost = false;    // a call did not come back in time
  std::string standIn;  // host path of database.tsv, "" for a real connection
};

namespace {

// Splits one line at tabs and undoes the escapes: "a\tb" gives two fields, and a field holding \N
// gives std::nullopt. A backslash that ends the line is kept as a literal character, and any other
// escaped character stands for itself. The loop runs to line.size() so the last field is pushed
// too.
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

// Reads the whole file on every call. CR is stripped so CRLF files work, and blank lines are
// skipped. Each row is resized to the header's column count: a short row is padded with NULLs and
// a long row is cut.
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

// Case-insensitive lookup that ignores surrounding white space; it returns -1 when no column has
// the name.
int ColumnOf(const Table& t, const std::string& name) {
  for (size_t i = 0; i < t.names.size(); ++i)
    if (EqualNoCase(t.names[i], TrimWhite(name))) return static_cast<int>(i);
  return -1;
}

// The select list's columns, CONVERT(varchar(20),X,20) read as X.
bool SelectList(const std::string& statement, std::vector<std::string>& columns) {
  size_t from = FindNoCase(statement, " from ");
  if (FindNoCase(statement, "select ") != 0 || from == std::string::npos) return false;
  // 7 is the length of "select ", which the check above places at position 0.
  std::string list = statement.substr(7, from - 7);
  int depth = 0;
  std::string item;
  // Commas inside parentheses do not split items; the ',' past the end flushes the last item. For
  // "CONVERT(varchar(20),AlarmTime,20)": a is the ')' closing varchar(20), b is the comma after
  // it, e is the next comma, so the item becomes "AlarmTime".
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

// A where clause over the table's rows.
class Condition {
 public:
  // Tokenises by hand. For "(SysId>=5 or Ack is null)" the tokens are "(", "SysId", ">=", "5",
  // "or", "Ack", "is", "null", ")". Two-character operators are whatever '<', '>' or '=' is
  // followed by '=' or '>'. Factor later refuses any operator that is not a known one.
  Condition(const Table& t, const std::string& text) : t_(t) {
    std::string word;
    auto flush = [&] {
      if (!word.empty()) tokens_.push_back(word);
      word.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        flush();
      } else if (c == '(' || c == ')') {
        flush();
        tokens_.push_back(std::string(1, c));
      } else if (c == '<' || c == '>' || c == '=') {
        flush();
        std::string op(1, c);
        if (i + 1 < text.size() && (text[i + 1] == '=' || text[i + 1] == '>')) op += text[++i];
        tokens_.push_back(op);
      } else {
        word += c;
      }
    }
    flush();
  }
  // False with the reason when the clause is not one the stand-in reads.
  bool Check(std::string& error) {
    pos_ = 0;
    ok_ = true;
    Or(nullptr);
    if (ok_ && pos_ != tokens_.size()) ok_ = false;
    if (!ok_) error = "where clause not known to the database stand-in";
    return ok_;
  }
  // Only a definite 1 counts. A row whose comparison meets a NULL gives -1, so it is neither
  // selected nor deleted.
  bool Holds(const Row& r) {
    pos_ = 0;
    return Or(&r) == 1;
  }

 private:
  // 1 true, 0 false, -1 unknown (a NULL compared).
  int Or(const Row* r) {
    int v = And(r);
    while (Next("or")) {
      int w = And(r);
      // OR over three values: any true gives true; otherwise any unknown gives unknown; otherwise
      // false.
      v = (v == 1 || w == 1) ? 1 : (v == -1 || w == -1) ? -1 : 0;
    }
    return v;
  }
  int And(const Row* r) {
    int v = Factor(r);
    while (Next("and")) {
      int w = Factor(r);
      // AND over three values: any false gives false; otherwise any unknown gives unknown;
      // otherwise true.
      v = (v == 0 || w == 0) ? 0 : (v == -1 || w == -1) ? -1 : 1;
    }
    return v;
  }
  int Factor(const Row* r) {
    if (Next("(")) {
      int v = Or(r);
      if (!Next(")")) ok_ = false;
      return v;
    }
    if (pos_ >= tokens_.size()) return Bad();
    int column = ColumnOf(t_, tokens_[pos_++]);
    if (column < 0) return Bad();
    // value stays null while Check parses without a row. Every branch below tests r before using
    // value.
    const std::optional<std::string>* value = r ? &(*r)[column] : nullptr;
    if (Next("is")) {
      bool negated = Next("not");
      if (!Next("null")) return Bad();
      if (!r) return 0;
      return (!*value) != negated ? 1 : 0;
    }
    if (pos_ >= tokens_.size()) return Bad();
    std::string op = tokens_[pos_++];
    if (pos_ >= tokens_.size()) return Bad();
    const std::string& number = tokens_[pos_++];
    char* end = nullptr;
    // The right side must be a whole decimal integer with nothing after it: "5" passes, while "5x"
    // and "'5'" are refused.
    long long n = std::strtoll(number.c_str(), &end, 10);
    if (number.empty() || *end) return Bad();
    if (op != "=" && op != "<>" && op != "<" && op != "<=" && op != ">" && op != ">=")
      return Bad();
    if (!r || !*value) return -1;
    // The field is read with atoll, so text that starts with no number compares as 0.
    long long v = std::atoll((*value)->c_str());
    bool holds = op == "=" ? v == n : op == "<>" ? v != n : op == "<" ? v < n
               : op == "<=" ? v <= n : op == ">" ? v > n : v >= n;
    return holds ? 1 : 0;
  }
  bool Next(const char* word) {
    if (pos_ < tokens_.size() && EqualNoCase(tokens_[pos_], word)) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Marks the clause unusable and jumps to the end of the tokens, so every caller up the chain
  // stops reading.
  int Bad() {
    ok_ = false;
    pos_ = tokens_.size();
    return 0;
  }

  const Table& t_;
  std::vector<std::string> tokens_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The inverse of ParseLine, so a row written here reads back unchanged.
std::string FieldOf(const std::optional<std::string>& v) {
  if (!v) return "\\N";
  std::string out;
  for (char c : *v) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// The where clause of a statement, up to its order by ("" for none).
std::string WhereOf(const std::string& s) {
  // 7 is the length of " where ". For "select SysId from AlarmHistory where SysId > 5 order by
  // SysId" the result is "SysId > 5".
  size_t where = FindNoCase(s, " where ");
  if (where == std::string::npos) return "";
  size_t order = FindNoCase(s, " order by ", where);
  return s.substr(where + 7, order == std::string::npos ? std::string::npos : order - where - 7);
}

bool StandInExecute(const std::string& host, const std::string& statement, const RowSink& sink,
                    std::string& error) {
  std::string s = TrimWhite(statement);
  // Transaction and session statements succeed without reading the file and send no rows.
  for (const char* word : {"set ", "begin", "commit", "rollback"})
    if (StartsWithNoCase(s, word)) return true;
  Table t;
  if (!ReadTable(host, t, error)) return false;
  Condition where(t, WhereOf(s));
  const bool filtered = !WhereOf(s).empty();
  // The clause is checked before any row is judged, so a clause the parser does not know fails the
  // whole statement and nothing is written.
  if (filtered && !where.Check(error)) return false;
  if (StartsWithNoCase(s, "delete from AlarmHistory")) {
    std::string data = t.header + "\n";
    for (const Row& r : t.rows) {
      // Keeps exactly the rows the clause does not hold for. With no where clause every row goes,
      // and rows whose result is unknown stay. The file is rewritten with the header in front.
      if (!filtered || where.Holds(r)) continue;
      for (size_t i = 0; i < r.size(); ++i) data += (i ? "\t" : "") + FieldOf(r[i]);
      data += "\n";
    }
    if (!posix::WriteHostFileAtomic(host, data)) {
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
  int sysId = ColumnOf(t, "SysId");
  std::vector<const Row*> selected;
  for (const Row& r : t.rows)
    if (!filtered || where.Holds(r)) selected.push_back(&r);
  // The count arrives as one row with one text field.
  if (columns.size() == 1 && EqualNoCase(columns[0], "count(*)")) {
    sink(Row{std::to_string(selected.size())});
    return true;
  }
  std::vector<int> at;
  for (const std::string& c : columns) {
    at.push_back(ColumnOf(t, c));
    if (at.back() < 0) {
      error = "no column " + c;
      return false;
    }
  }
  // Rows come out ordered by SysId as a number, whatever the statement's order by says. A NULL
  // SysId sorts as 0, and stable_sort keeps file order among equal ids.
  if (sysId >= 0)
    std::stable_sort(selected.begin(), selected.end(), [&](const Row* a, const Row* b) {
      return std::atoll((*a)[sysId].value_or("").c_str()) <
             std::atoll((*b)[sysId].value_or("").c_str());
    });
  // The same row object is refilled for each result. When the sink returns false, the rows that
  // remain are not sent.
  Row out(at.size());
  for (const Row* r : selected) {
    for (size_t i = 0; i < at.size(); ++i) out[i] = (*r)[at[i]];
    if (!sink(out)) break;
  }
  return true;
}

}  // namespace

bool Available() { return true; }

void SessionDeleter::operator()(Session* session) const {
  // A lost session's worker is stuck in the driver or has already ended, so Stop is called only
  // for one that is not lost.
  if (session && session->shared && !session->lost) calls::Stop(session->shared);
  delete session;
}

SessionPtr Connect(const std::string& connection, uint32_t timeout, std::string& error) {
  SessionPtr s(new Session);
  std::string standIn = posix::WorldFile("database.tsv");
  std::string data;
  // A readable database.tsv decides the session kind. Its contents here are thrown away, because
  // every Execute reads the file again.
  if (!standIn.empty() && posix::ReadHostFile(standIn, data)) {
    s->standIn = standIn;
    return s;
  }
  auto shared = std::make_shared<calls::Shared>();
  shared->timeout = timeout;
  if (!calls::Start(shared)) {
    error = "cannot start the database thread";
    return nullptr;
  }
  s->shared = shared;
  if (!calls::Connect(shared, connection, error)) {
    s->lost = true;  // the worker is ended, or ends when the driver returns
    return nullptr;
  }
  return s;
}

void Disconnect(SessionPtr& session) { session.reset(); }

std::string DbmsName(Session& session) {
  // The stand-in plays the panel's own database engine.
  if (!session.standIn.empty()) return "Microsoft SQL Server";
  if (session.lost) return "";
  return calls::DbmsName(*session.shared);
}

bool Execute(Session& session, const std::string& statement, const RowSink& sink,
             std::string& error) {
  if (!session.standIn.empty()) return StandInExecute(session.standIn, statement, sink, error);
  if (session.lost) {
    error = "the connection to the database server is lost";
    return false;
  }
  bool abandoned = false;
  // A call that did not come back in time marks the session lost. From then on every Execute fails
  // at once without reaching the worker.
  bool ok = calls::Execute(session.shared, statement, sink, error, abandoned);
  if (abandoned) session.lost = true;
  return ok;
}

uint32_t AnsiCodePage() { return 1252; }

// Pure ASCII is copied unchanged. Otherwise the text is converted and converted back; false means
// some character did not survive, as with a character that became '?'.
bool FromUtf8(const std::string& utf8, std::string& ansi) {
  bool ascii = true;
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii) {
    ansi = utf8;
    return true;
  }
  ansi = zel::Utf8ToAnsi(utf8);
  // A character without a place comes back as '?'.
  return zel::AnsiToUtf8(ansi) == utf8;
}

std::string ToUtf8(const std::string& ansi) { return zel::AnsiToUtf8(ansi); }

}  // namespace zel::odbc

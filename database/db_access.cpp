/*
 * Gives callers that use integer handles and error codes access to a database through ODBC.
 * OpenDatabase builds a connection string, connects and prepares the session, after which handle 1
 * stands for the one session. ExecuteSql converts each row to the program's code page, encodes it
 * as one escaped line and stores it in large blocks, and FetchRow reads stored rows back by
 * number. QueryRows hands rows to a callback instead of storing them. Each failure sets errorText_
 * along with its code.
 */
#include "database/db_access.h"

#include <algorithm>

#include "database/dialect.h"
#include "platform/text.h"

namespace zel::db {

namespace {

// Overwrites a text that held a secret before its memory is given back.
void Wipe(std::string& s) {
  // Overwrites the bytes in place; clear alone would leave them in the buffer.
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}

// An ODBC attribute value; in braces when ";", braces or blanks at its ends
// would otherwise change what the connection string says.
std::string Braced(const std::string& value) {
  // A value passes unchanged when it has no ; { } = and no blanks at its ends. Otherwise it is
  // wrapped in braces with each } doubled, so a;b} becomes {a;b}}}.
  if (value.find_first_of(";{}=") == std::string::npos && TrimWhite(value) == value) return value;
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

// When not empty, it replaces the connection string built from the caller's, apart from UID and
// PWD.
std::string& TestConnection() {
  static std::string odbc;
  return odbc;
}

}  // namespace

void SetTestConnection(const std::string& odbc) { TestConnection() = odbc; }

DatabaseAccess::~DatabaseAccess() { odbc::Disconnect(session_); }

std::unique_ptr<DatabaseAccess> CreateDatabaseAccess() {
  if (!odbc::Available()) return nullptr;
  return std::make_unique<DatabaseAccess>();
}

std::string ToOdbcConnection(const std::string& connection, const std::string& user,
                             const std::string& password) {
  std::string base = TestConnection();
  if (base.empty()) {
    std::string provider, server, database;
    // Parts without = are skipped, keys match without case, and a later part overrides an earlier
    // one.
    for (const std::string& part : Split(connection, ';')) {
      size_t eq = part.find('=');
      if (eq == std::string::npos) continue;
      std::string key = TrimWhite(part.substr(0, eq)), value = TrimWhite(part.substr(eq + 1));
      if (EqualNoCase(key, "Provider")) provider = value;
      else if (EqualNoCase(key, "Data Source")) server = value;
      else if (EqualNoCase(key, "Initial Catalog")) database = value;
    }
    base = "DRIVER={SQL Server}";
    if (!server.empty()) base += ";SERVER=" + Braced(server);
    if (!database.empty()) base += ";DATABASE=" + Braced(database);
  }
  while (!base.empty() && (base.back() == ';' || base.back() == ' ')) base.pop_back();
  // Trailing ; and blanks are stripped first, so a base of DRIVER=x; gives DRIVER=x;UID=...; user
  // and password are always appended.
  return base + ";UID=" + Braced(user) + ";PWD=" + Braced(password);
}

std::string JoinRow(const odbc::Row& row) {
  std::string text;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) text += '|';
    if (!row[i]) {
      text += "NULL";
      continue;
    }
    if (*row[i] == "NULL") {
      text += "\\NULL";
      continue;
    }
    for (char c : *row[i]) {
      if (c == '|' || c == '\\') text += '\\';
      text += c;
    }
  }
  return text;
}

odbc::Row SplitRow(const std::string& text) {
  odbc::Row row;
  std::string field;
  bool escaped = false;
  // Runs one past the end so the last field is closed too, which also makes an empty text one
  // empty field.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '|') {
      if (!escaped && field == "NULL")
        row.emplace_back(std::nullopt);
      else
        row.emplace_back(field);
      field.clear();
      escaped = false;
      continue;
    }
    if (text[i] == '\\' && i + 1 < text.size()) {
      field += text[++i];
      // The flag holds for the whole field, so \NULL reads back as the text NULL, not as a null.
      escaped = true;
      continue;
    }
    field += text[i];
  }
  return row;
}

uint64_t RowDigest(const odbc::Row& row) {
  // 64-bit FNV-1a over each field's null flag, its length as four little-endian bytes and then its
  // bytes. A null and "" therefore feed different bytes, as do ("ab","c") and ("a","bc").
  uint64_t h = 14695981039346656037ull;
  auto add = [&](unsigned char b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  for (const std::optional<std::string>& v : row) {
    add(v ? 1 : 0);
    if (!v) continue;
    uint32_t n = static_cast<uint32_t>(v->size());
    for (int i = 0; i < 4; ++i) add(static_cast<unsigned char>(n >> (8 * i)));
    for (char c : *v) add(static_cast<unsigned char>(c));
  }
  return h;
}

void DatabaseAccess::OpenDatabase(const std::string& connection, const std::string& user,
                                  const std::string& password, int32_t& error) {
  // Any earlier session is dropped first, so a failed open leaves none.
  odbc::Disconnect(session_);
  std::string odbcConnection = ToOdbcConnection(connection, user, password);
  std::string why;
  session_ = odbc::Connect(odbcConnection, static_cast<uint32_t>(timeout_), why);
  // The string holds the password.
  Wipe(odbcConnection);
  if (!session_) {
    errorText_ = why;
    error = kErrConnect;
    return;
  }
  dbms_ = odbc::DbmsName(*session_);
  // Texts in UTF-8 where the server can, converted here to the program's
  // code page: a character that has no place in it is found in its row
  // instead of failing the whole result.
  const std::string setUp = SessionSetUp(dbms_, odbc::AnsiCodePage());
  // Whether the set-up mentions UTF8 decides conversion in ExecuteSql and QueryRows.
  utf8_ = FindNoCase(setUp, "UTF8") != std::string::npos;
  // Rows of the set-up are ignored. If it fails, the session is closed and the open fails.
  if (!setUp.empty() &&
      !odbc::Execute(*session_, setUp, [](const odbc::Row&) { return true; }, why)) {
    odbc::Disconnect(session_);
    errorText_ = why;
    error = kErrConnect;
    return;
  }
  error = kOk;
}

void DatabaseAccess::GetConnection(int32_t& handle, int32_t& error) {
  // The handle is 1 while a session is open and 0 otherwise; the other methods accept only 1.
  handle = session_ ? 1 : 0;
  error = session_ ? kOk : kErrNotOpen;
  if (!session_) errorText_ = "no database open";
}

void DatabaseAccess::CloseConnection(int32_t handle, int32_t& error) {
  if (handle != 1 || !session_) {
    error = kErrHandle;
    errorText_ = "no such connection";
    return;
  }
  odbc::Disconnect(session_);
  DropRows();
  error = kOk;
}

void DatabaseAccess::DropRows() {
  blocks_.clear();
  // shrink_to_fit gives back the memory of a large result rather than only emptying it.
  blocks_.shrink_to_fit();
  rows_.clear();
  rows_.shrink_to_fit();
}

void DatabaseAccess::KeepRow(const std::string& text) {
  const size_t kBlock = 1 << 20;
  // A row never spans two blocks. It starts a new block when it would pass the current block's
  // capacity, so += never regrows a block. A new block is 1 MiB, or the row's size when larger.
  // Each RowText records block, size and offset.
  if (blocks_.empty() || blocks_.back().size() + text.size() > blocks_.back().capacity()) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlock, text.size()));
  }
  std::string& block = blocks_.back();
  rows_.push_back({static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(text.size()),
                   block.size()});
  block += text;
}

void DatabaseAccess::ExecuteSql(int32_t handle, const std::string& statement, int32_t& rows,
                                int32_t& error) {
  rows = 0;
  DropRows();
  if (handle != 1 || !session_) {
    error = kErrHandle;
    errorText_ = "no such connection";
    return;
  }
  std::string why, unfitWhy;
  odbc::Row converted;
  std::string adapted = AdaptStatement(statement, dbms_);
  if (utf8_) adapted = odbc::ToUtf8(adapted);
  bool ok = odbc::Execute(
      *session_, adapted,
      [&](const odbc::Row& row) {
        std::string unfit;
        if (!Convert(row, converted, unfit)) {
          // The number is the rows stored so far plus one, which is the failing row. Returning
          // false stops the fetch.
          unfitWhy = "row " + std::to_string(rows_.size() + 1) + ": " + unfit;
          return false;
        }
        KeepRow(JoinRow(converted));
        return true;
      },
      why);
  // When the callback stopped on a row it could not convert, that message replaces why.
  if (ok && !unfitWhy.empty()) {
    ok = false;
    why = unfitWhy;
  }
  if (!ok) {
    // The result is all or nothing: rows already stored are dropped.
    DropRows();
    errorText_ = why;
    error = kErrStatement;
    return;
  }
  rows = static_cast<int32_t>(rows_.size());
  error = kOk;
}

bool DatabaseAccess::Convert(const odbc::Row& in, odbc::Row& out, std::string& unfit) const {
  out.resize(in.size());
  bool fits = true;
  for (size_t i = 0; i < in.size(); ++i) {
    if (!in[i]) {
      out[i].reset();
      continue;
    }
    // The strings in out are reused from row to row instead of being rebuilt.
    if (!out[i]) out[i].emplace();
    if (!utf8_) {
      *out[i] = *in[i];
      continue;
    }
    // A column that cannot be converted keeps its raw bytes. Only the first such column is named
    // in unfit, but the remaining columns are still filled.
    if (!odbc::FromUtf8(*in[i], *out[i])) {
      *out[i] = *in[i];
      if (fits)
        unfit = "column " + std::to_string(i + 1) + " has characters that code page " +
                std::to_string(odbc::AnsiCodePage()) + " cannot hold";
      fits = false;
    }
  }
  return fits;
}

void DatabaseAccess::QueryRows(int32_t handle, const std::string& statement,
                               const RowHandler& handler, int32_t& error) {
  // Stored rows are dropped, so FetchRow finds none after this call.
  DropRows();
  if (handle != 1 || !session_) {
    error = kErrHandle;
    errorText_ = "no such connection";
    return;
  }
  std::string why, adapted = AdaptStatement(statement, dbms_);
  if (utf8_) adapted = odbc::ToUtf8(adapted);
  odbc::Row converted;
  std::string unfit;
  bool ok = odbc::Execute(
      *session_, adapted,
      [&](const odbc::Row& row) {
        unfit.clear();
        // Unlike ExecuteSql, a row that does not fit is passed on with unfit set, and the handler
        // decides; its false ends the fetch.
        Convert(row, converted, unfit);
        return handler(converted, unfit);
      },
      why);
  if (!ok) {
    errorText_ = why;
    error = kErrStatement;
    return;
  }
  error = kOk;
}

void DatabaseAccess::FetchRow(int32_t handle, int32_t row, std::string& text, int32_t& error) {
  text.clear();
  if (handle != 1 || !session_) {
    error = kErrHandle;
    errorText_ = "no such connection";
    return;
  }
  // row is 1-based: row 1 is rows_[0].
  if (row < 1 || static_cast<size_t>(row) > rows_.size()) {
    error = kErrNoRow;
    errorText_ = "no row " + std::to_string(row);
    return;
  }
  const RowText& r = rows_[static_cast<size_t>(row) - 1];
  text.assign(blocks_[r.block], r.at, r.size);
  error = kOk;
}

}  // namespace zel::db

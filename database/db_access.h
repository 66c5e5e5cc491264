// The database access component: the panel application's alarm database
// reached through ODBC, with the small interface the installation uses.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/odbc.h"

namespace zel::db {

// Error codes of the operations; 0 is success.
enum : int32_t {
  kOk = 0,
  kErrConnect = 1,     // the database cannot be reached, or the login fails
  kErrNotOpen = 2,     // no database open
  kErrHandle = 3,      // not a connection of this component
  kErrStatement = 4,   // the statement failed
  kErrNoRow = 5,       // no such row in the last result
};

class DatabaseAccess {
 public:
  DatabaseAccess() = default;
  ~DatabaseAccess();
  DatabaseAccess(const DatabaseAccess&) = delete;
  DatabaseAccess& operator=(const DatabaseAccess&) = delete;

  // Connects to the database of an OLE DB style connection string
  // ("Provider=sqloledb;Data Source=...;Initial Catalog=...").
  void OpenDatabase(const std::string& connection, const std::string& user,
                    const std::string& password, int32_t& error);
  // The connection's handle; 0 when there is none.
  void GetConnection(int32_t& handle, int32_t& error);
  void CloseConnection(int32_t handle, int32_t& error);
  // Runs a statement; rows is the number of rows of its result (0 for a
  // statement without one). The result stays until the next statement.
  void ExecuteSql(int32_t handle, const std::string& statement, int32_t& rows, int32_t& error);
  // Row `row` (from 1) of the last result: its columns as text joined by
  // "|" (see JoinRow).
  void FetchRow(int32_t handle, int32_t row, std::string& text, int32_t& error);

  // Runs a statement and hands its rows one by one to handler, as the
  // driver fetches them: a result of any size, in little memory. unfit is
  // "" or says which column has characters the ANSI code page cannot hold
  // (that column is then given as the server sent it). The handler returns
  // false to stop the rows there. Errors as ExecuteSql.
  using RowHandler = std::function<bool(const odbc::Row& row, const std::string& unfit)>;
  void QueryRows(int32_t handle, const std::string& statement, const RowHandler& handler,
                 int32_t& error);

  // What went wrong with the last failed operation (no secrets in it).
  const std::string& ErrorText() const { return errorText_; }

  // Seconds that the connect, each statement and each block of rows may
  // take before it fails with an error (kErrConnect, kErrStatement); 0
  // waits as long as it takes. Bounded on the server and in the program
  // both: a server that stops answering ends the wait as well. Holds for
  // the connections opened after it is set.
  void SetTimeout(int32_t seconds) { timeout_ = seconds > 0 ? seconds : 0; }

 private:
  bool Convert(const odbc::Row& in, odbc::Row& out, std::string& unfit) const;
  int32_t timeout_ = 0;
  odbc::SessionPtr session_;
  std::string dbms_;
  bool utf8_ = false;  // the session's texts are UTF-8, converted here
  // The row texts of the last result, one after the other in blocks that
  // are never moved (no copy of all rows when they grow): row i is
  // blocks_[rows_[i].block] from rows_[i].at, rows_[i].size bytes.
  struct RowText {
    uint32_t block, size;
    uint64_t at;
  };
  void KeepRow(const std::string& text);
  void DropRows();
  std::vector<std::string> blocks_;
  std::vector<RowText> rows_;
  std::string errorText_;
};

// Creates the component; null when the system has no ODBC driver manager.
std::unique_ptr<DatabaseAccess> CreateDatabaseAccess();

// The ODBC connection string for an OLE DB style one: provider sqloledb is
// the driver "SQL Server", Data Source its SERVER, Initial Catalog its
// DATABASE. User and password are appended.
std::string ToOdbcConnection(const std::string& connection, const std::string& user,
                             const std::string& password);

// Tests and benchmarks only: an ODBC connection string (driver, server,
// database) that replaces the one made from the OLE DB style string, ""
// to stop. Nothing in the program calls it, and nothing outside the
// process (no environment, no file) can set it.
void SetTestConnection(const std::string& odbc);

// A row as text: the columns joined by "|", a NULL as "NULL". Inside a
// value "|" and "\" are preceded by "\", and a value that is the text NULL
// is written "\NULL", so splitting gives back every column as it was.
std::string JoinRow(const odbc::Row& row);
odbc::Row SplitRow(const std::string& text);

// A digest of a row's content (64-bit FNV-1a over its columns, each with
// its NULL mark and length): two rows with the same digest hold the same
// values.
uint64_t RowDigest(const odbc::Row& row);

}  // namespace zel::db

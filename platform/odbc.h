// Database connections through ODBC: the driver manager of the system
// (odbc32 on Windows, unixODBC on Linux). Texts go both ways in the ANSI
// code page; every column is read as text.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zel::odbc {

struct Session;
struct SessionDeleter {
  void operator()(Session* session) const;
};
// A connection; closed when it goes.
using SessionPtr = std::unique_ptr<Session, SessionDeleter>;

// One row of a result; an empty optional is a database NULL.
using Row = std::vector<std::optional<std::string>>;
using RowSink = std::function<void(const Row& row)>;

// Whether the system's driver manager is there (on Windows, odbc32.dll is
// loaded on first use and may be missing).
bool Available();

// Connects with a complete ODBC connection string (SQLDriverConnect without
// prompting). On failure, error holds the driver manager's diagnostics.
SessionPtr Connect(const std::string& connection, std::string& error);
void Disconnect(SessionPtr& session);

// The product name of the connected database system (SQL_DBMS_NAME), e.g.
// "Microsoft SQL Server" or "PostgreSQL".
std::string DbmsName(Session& session);

// Runs one statement and hands each row of its result to sink (none for a
// statement without a result).
bool Execute(Session& session, const std::string& statement, const RowSink& sink,
             std::string& error);

// Seconds a statement of the session may take before it is cancelled and
// fails (SQL_ATTR_QUERY_TIMEOUT); 0 waits as long as it takes.
void SetStatementTimeout(Session& session, uint32_t seconds);

// The ANSI code page of this program's texts: GetACP() on Windows, 1252 in
// the Linux build.
uint32_t AnsiCodePage();

}  // namespace zel::odbc

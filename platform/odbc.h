// Database connections through ODBC: the driver manager of the system
// (odbc32 on Windows, unixODBC on Linux). Every column is read as text.
//
// The driver's calls run on a thread of the session, and the program's
// thread waits for each (the connect, a statement, each block of rows) at
// most the session's time-out: a server that stops answering cannot hold
// the program, whatever the driver does. A session whose call did not come
// back in time is lost; its thread lets go of it when the call returns.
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
// Takes one row; false stops the result there.
using RowSink = std::function<bool(const Row& row)>;

// Whether the system's driver manager is there (on Windows, odbc32.dll is
// loaded on first use and may be missing).
bool Available();

// Connects with a complete ODBC connection string (SQLDriverConnect without
// prompting), waiting at most timeout seconds (0: as long as it takes) for
// the connect and then for each call of the session. On failure, error
// holds the driver manager's diagnostics.
SessionPtr Connect(const std::string& connection, uint32_t timeout, std::string& error);
void Disconnect(SessionPtr& session);

// The product name of the connected database system (SQL_DBMS_NAME), e.g.
// "Microsoft SQL Server" or "PostgreSQL".
std::string DbmsName(Session& session);

// Runs one statement and hands each row of its result to sink (none for a
// statement without a result), block by block as the driver fetches them:
// the rows are never all in memory. The statement also has the session's
// time-out on the server (SQL_ATTR_QUERY_TIMEOUT).
bool Execute(Session& session, const std::string& statement, const RowSink& sink,
             std::string& error);

// The ANSI code page of this program's texts: GetACP() on Windows, 1252 in
// the Linux build.
uint32_t AnsiCodePage();

// UTF-8 text into the ANSI code page; false when a character has no place
// in it (or the text is no UTF-8), with ansi undefined.
bool FromUtf8(const std::string& utf8, std::string& ansi);
// Text of the ANSI code page as UTF-8.
std::string ToUtf8(const std::string& ansi);

}  // namespace zel::odbc

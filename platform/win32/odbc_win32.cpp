// ODBC through odbc32.dll, loaded on first use: a panel without it still
// runs the program, only without database access.
#include "platform/odbc.h"

#include <algorithm>
#include <iterator>

#include "platform/win32/win.h"
// win.h first: the ODBC headers need the Windows types.
#include <sql.h>
#include <sqlext.h>

namespace zel::odbc {
namespace {

struct DriverManager {
  bool loaded = false;
  bool ok = false;
#define ZEL_ODBC_FUNCTION(name) decltype(&::name) name = nullptr;
  ZEL_ODBC_FUNCTION(SQLAllocHandle)
  ZEL_ODBC_FUNCTION(SQLSetEnvAttr)
  ZEL_ODBC_FUNCTION(SQLSetConnectAttr)
  ZEL_ODBC_FUNCTION(SQLDriverConnect)
  ZEL_ODBC_FUNCTION(SQLGetDiagRec)
  ZEL_ODBC_FUNCTION(SQLDisconnect)
  ZEL_ODBC_FUNCTION(SQLFreeHandle)
  ZEL_ODBC_FUNCTION(SQLGetInfo)
  ZEL_ODBC_FUNCTION(SQLExecDirect)
  ZEL_ODBC_FUNCTION(SQLNumResultCols)
  ZEL_ODBC_FUNCTION(SQLFetch)
  ZEL_ODBC_FUNCTION(SQLGetData)
  ZEL_ODBC_FUNCTION(SQLSetStmtAttr)
#undef ZEL_ODBC_FUNCTION
};

DriverManager& Odbc32() {
  static DriverManager dm;
  if (dm.loaded) return dm;
  dm.loaded = true;
  HMODULE module = ::LoadLibraryA("odbc32.dll");
  if (!module) return dm;
  bool all = true;
#define ZEL_ODBC_LOAD(name)                                                               \
  dm.name = reinterpret_cast<decltype(dm.name)>(                                          \
      reinterpret_cast<void (*)()>(::GetProcAddress(module, #name)));                     \
  all = all && dm.name != nullptr;
  ZEL_ODBC_LOAD(SQLAllocHandle)
  ZEL_ODBC_LOAD(SQLSetEnvAttr)
  ZEL_ODBC_LOAD(SQLSetConnectAttr)
  ZEL_ODBC_LOAD(SQLDriverConnect)
  ZEL_ODBC_LOAD(SQLGetDiagRec)
  ZEL_ODBC_LOAD(SQLDisconnect)
  ZEL_ODBC_LOAD(SQLFreeHandle)
  ZEL_ODBC_LOAD(SQLGetInfo)
  ZEL_ODBC_LOAD(SQLExecDirect)
  ZEL_ODBC_LOAD(SQLNumResultCols)
  ZEL_ODBC_LOAD(SQLFetch)
  ZEL_ODBC_LOAD(SQLGetData)
  ZEL_ODBC_LOAD(SQLSetStmtAttr)
#undef ZEL_ODBC_LOAD
  dm.ok = all;
  return dm;
}

}  // namespace
}  // namespace zel::odbc

#define ZEL_ODBC(name) Odbc32().name
#include "platform/odbc_calls.inc"

namespace zel::odbc {

struct Session {
  calls::Handles handles;
};

void SessionDeleter::operator()(Session* session) const {
  if (session) calls::Release(session->handles);
  delete session;
}

bool Available() { return Odbc32().ok; }

SessionPtr Connect(const std::string& connection, std::string& error) {
  if (!Available()) {
    error = "odbc32.dll is missing";
    return nullptr;
  }
  SessionPtr s(new Session);
  if (!calls::Connect(s->handles, connection, error)) return nullptr;
  return s;
}

void Disconnect(SessionPtr& session) { session.reset(); }

std::string DbmsName(Session& session) { return calls::DbmsName(session.handles); }

bool Execute(Session& session, const std::string& statement, const RowSink& sink,
             std::string& error) {
  return calls::Execute(session.handles, statement, sink, error);
}

void SetStatementTimeout(Session& session, uint32_t seconds) { session.handles.timeout = seconds; }

uint32_t AnsiCodePage() { return ::GetACP(); }

}  // namespace zel::odbc

// ODBC through odbc32.
#include "platform/odbc.h"

#include <algorithm>
#include <iterator>

#include "platform/win32/win.h"
// win.h first: the ODBC headers need the Windows types.
#include <sql.h>
#include <sqlext.h>

#include "platform/odbc_calls.inc"

namespace zel::odbc {

struct Session {
  calls::Handles handles;
};

void SessionDeleter::operator()(Session* session) const {
  if (session) calls::Release(session->handles);
  delete session;
}

SessionPtr Connect(const std::string& connection, std::string& error) {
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

}  // namespace zel::odbc

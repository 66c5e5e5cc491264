// ODBC through odbc32.dll, loaded on first use: a panel without it still
// runs the program, only without database access.
#include "platform/odbc.h"
#include "platform/clock.h"

#include <algorithm>
#include <iterator>

#include "platform/win32/win.h"
// win.h first: the ODBC headers need the Windows types.
#include <sql.h>
#include <sqlext.h>

namespace zel::odbc {
namespace {

// One pointer for each ODBC function used, each typed from its own declaration through decltype,
// so calls through the table check their arguments like direct calls. loaded means a load was
// tried; ok means every pointer was found.
struct DriverManager {
  bool loaded = false;
  bool ok = false;
// Declares a member named after the function, with that function's own pointer type, starting as
// null.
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
  ZEL_ODBC_FUNCTION(SQLDescribeCol)
  ZEL_ODBC_FUNCTION(SQLBindCol)
#undef ZEL_ODBC_FUNCTION
};

// Loads the library on the first call only and returns the same table after that, so a missing DLL
// is looked for once and not on every call.
DriverManager& Odbc32() {
  static DriverManager dm;
  if (dm.loaded) return dm;
  // Set before LoadLibraryA, so a failed load is not tried again.
  dm.loaded = true;
  HMODULE module = ::LoadLibraryA("odbc32.dll");
  // Without the DLL every pointer stays null and ok stays false.
  if (!module) return dm;
  bool all = true;
// GetProcAddress gives a generic procedure pointer, which goes through a plain function-pointer
// type before the exact one. One name that is not found makes all false, so ok is true only when
// every function was found.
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
  ZEL_ODBC_LOAD(SQLDescribeCol)
  ZEL_ODBC_LOAD(SQLBindCol)
#undef ZEL_ODBC_LOAD
  dm.ok = all;
  // The module is never freed, so the pointers stay valid for the whole run.
  return dm;
}

}  // namespace
}  // namespace zel::odbc

namespace zel::odbc::calls::sys {

// A wait with no time limit.
const uint32_t kForever = INFINITE;

// Wraps a critical section. It cannot be copied, because the CRITICAL_SECTION it initialises must
// stay where it is. Lock and Unlock must be paired on the same thread.
class Mutex {
 public:
  Mutex() { ::InitializeCriticalSection(&cs_); }
  ~Mutex() { ::DeleteCriticalSection(&cs_); }
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void Lock() { ::EnterCriticalSection(&cs_); }
  void Unlock() { ::LeaveCriticalSection(&cs_); }

 private:
  CRITICAL_SECTION cs_;
};

// Set until a wait takes it (an auto-reset event).
class Event {
 public:
  // The second FALSE makes the event auto-reset and the third makes it start unset. It has no
  // name.
  Event() : h_(::CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
  ~Event() {
    if (h_) ::CloseHandle(h_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void Set() { ::SetEvent(h_); }
  // True only when the event was set within ms; a successful wait also resets it. A timeout or a
  // failed wait gives false.
  bool Wait(uint32_t ms) { return ::WaitForSingleObject(h_, ms) == WAIT_OBJECT_0; }

 private:
  HANDLE h_;
};

// CreateThread passes one pointer, so the function and its argument travel together in this
// record.
struct ThreadStart {
  void (*main)(void*);
  void* arg;
};

// Copies the record and frees it before running the function, so the heap block lives only until
// the thread starts. The thread always returns 0.
inline DWORD WINAPI ThreadMain(LPVOID p) {
  ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  start.main(start.arg);
  return 0;
}

// Once the thread exists it owns the record; if CreateThread fails, the record is freed here. The
// handle is closed at once, so the thread runs detached and nobody can wait for it.
inline bool StartThread(void (*main)(void*), void* arg) {
  ThreadStart* start = new ThreadStart{main, arg};
  HANDLE h = ::CreateThread(nullptr, 0, &ThreadMain, start, 0, nullptr);
  if (!h) {
    delete start;
    return false;
  }
  ::CloseHandle(h);
  return true;
}

}  // namespace zel::odbc::calls::sys

// ZEL_ODBC(name) expands to the pointer of that name in the table Odbc32 loads.
#define ZEL_ODBC(name) Odbc32().name
#include "platform/odbc_calls.inc"

namespace zel::odbc {

// Shares calls::Shared with the worker thread. After lost is set, the session makes no more calls
// through it.
struct Session {
  std::shared_ptr<calls::Shared> shared;
  bool lost = false;  // a call did not come back in time
};

// Calls Stop only while the worker still answers. A lost session is deleted without Stop, and its
// shared state lives on in the shared pointer the worker holds.
void SessionDeleter::operator()(Session* session) const {
  if (session && session->shared && !session->lost) calls::Stop(session->shared);
  delete session;
}

bool Available() { return Odbc32().ok; }

// Checks for the DLL, starts a worker with the timeout, then connects through that worker. On
// failure it returns null and error says why.
SessionPtr Connect(const std::string& connection, uint32_t timeout, std::string& error) {
  if (!Available()) {
    error = "odbc32.dll is missing";
    return nullptr;
  }
  // Made first, so every later return deletes the session through SessionDeleter. If Start fails,
  // shared is still null and no Stop is called.
  SessionPtr s(new Session);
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

// Resetting the pointer runs SessionDeleter.
void Disconnect(SessionPtr& session) { session.reset(); }

// Empty for a lost session, so nothing waits on a worker that no longer answers.
std::string DbmsName(Session& session) {
  return session.lost ? std::string() : calls::DbmsName(*session.shared);
}

// A lost session is refused at once. When calls::Execute reports abandoned, the session is marked
// lost, so later calls fail at once and the deleter skips Stop.
bool Execute(Session& session, const std::string& statement, const RowSink& sink,
             std::string& error) {
  if (session.lost) {
    error = "the connection to the database server is lost";
    return false;
  }
  bool abandoned = false;
  bool ok = calls::Execute(session.shared, statement, sink, error, abandoned);
  if (abandoned) session.lost = true;
  return ok;
}

uint32_t AnsiCodePage() { return ::GetACP(); }

// Converts UTF-8 to the ANSI code page by way of UTF-16. Input that is all ASCII is copied
// unchanged, and an empty string gives an empty string and true. Example: "é" (C3 A9) becomes one
// UTF-16 unit, then the single byte E9 under code page 1252.
bool FromUtf8(const std::string& utf8, std::string& ansi) {
  bool ascii = true;
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii) {
    ansi = utf8;
    return true;
  }
  int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                static_cast<int>(utf8.size()), nullptr, 0);
  // MB_ERR_INVALID_CHARS makes invalid UTF-8 give 0, so it fails here and ansi is left untouched.
  if (n <= 0) return false;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        &wide[0], n);
  BOOL usedDefault = FALSE;
  // WC_NO_BEST_FIT_CHARS stops the conversion from swapping in look-alike characters, and
  // usedDefault reports any character the code page lacks.
  int m = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), n, nullptr, 0,
                                nullptr, &usedDefault);
  // Fails before ansi is written if even one character cannot be represented.
  if (m <= 0 || usedDefault) return false;
  ansi.assign(static_cast<size_t>(m), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), n, &ansi[0], m, nullptr,
                        &usedDefault);
  return !usedDefault;
}

// The reverse of FromUtf8. It never fails: any conversion error returns the input unchanged.
std::string ToUtf8(const std::string& ansi) {
  if (ansi.empty()) return ansi;
  int n = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  if (n <= 0) return ansi;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], n);
  int m = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  if (m <= 0) return ansi;
  std::string out(static_cast<size_t>(m), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, &out[0], m, nullptr, nullptr);
  return out;
}

}  // namespace zel::odbc

/*
 * Injects failures into counted platform calls for the error sweeps and writes a trace. One lazily
 * built State holds the plan parsed from the environment, the per-kind call counts, and the
 * calls-log and trace file names; each variable is removed from the environment as it is read.
 * Fail counts each call of a kind, logs it, and when a planned entry matches the count it sets the
 * last error and tells the caller to fail. Counting and failures only happen in the process that
 * read the environment, so a forked child does nothing.
 */
#include "platform/faults.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/errors.h"
#include "platform/text.h"

#ifdef _WIN32
#include <process.h>
#define ZEL_GETPID _getpid
#else
#include <unistd.h>
#define ZEL_GETPID ::getpid
#endif

namespace zel::faults {

namespace {

// Indexed by Kind, so the order must match the enum and kKinds.
const char* const kNames[kKinds] = {"create", "write", "move", "delete",
                                    "copy",   "registry", "start"};

struct Planned {
  Kind kind;
  unsigned long call;
  uint32_t error;
};

struct State {
  long owner = 0;  // the process the environment was read in
  std::vector<Planned> plan;
  std::string callsLog, trace;
  unsigned long calls[kKinds] = {};
  // Set while a line is being written, so a nested Trace call returns at once.
  bool inTrace = false;
};

// Returns the value ("" when unset) and clears the variable from this process's environment, so
// programs started later do not inherit it.
std::string TakeEnv(const char* name) {
  const char* v = std::getenv(name);
  std::string value = v ? v : "";
  if (v) {
#ifdef _WIN32
    _putenv((std::string(name) + "=").c_str());
#else
    ::unsetenv(name);
#endif
  }
  return value;
}

// Items are "kind:n[:error]" separated by commas; an item is skipped when its kind or error is
// unknown, or when n is 0 or not a number. For example "write:3:sharing" makes the third write
// fail with kErrSharingViolation.
void ParsePlan(const std::string& text, std::vector<Planned>& plan) {
  plan.clear();
  for (const std::string& item : Split(text, ',')) {
    std::vector<std::string> f = Split(Trim(item), ':');
    Kind kind;
    if (f.size() < 2 || !KindByName(Trim(f[0]), kind)) continue;
    unsigned long n = std::strtoul(f[1].c_str(), nullptr, 10);
    uint32_t error = DefaultError(kind);
    if (f.size() > 2 && !ErrorByName(Trim(f[2]), error)) continue;
    if (n > 0) plan.push_back({kind, n, error});
  }
}

State& Current() {
  // Built on first use; the initialiser of g_ready forces that at program start.
  static State s = [] {
    State st;
    st.owner = static_cast<long>(ZEL_GETPID());
    ParsePlan(TakeEnv("ZELNAME_FAIL"), st.plan);
    st.callsLog = TakeEnv("ZELNAME_CALLS_LOG");
    st.trace = TakeEnv("ZELNAME_TRACE");
    return st;
  }();
  return s;
}

// Read at start, before the program could start or fork anything.
const bool g_ready = (Current(), true);

void AppendLine(const std::string& file, const std::string& line) {
  if (file.empty()) return;
  if (std::FILE* f = std::fopen(file.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

}  // namespace

const char* Name(Kind kind) { return kNames[static_cast<int>(kind)]; }

bool KindByName(const std::string& name, Kind& kind) {
  for (int i = 0; i < kKinds; ++i)
    if (EqualNoCase(name, kNames[i])) {
      kind = static_cast<Kind>(i);
      return true;
    }
  return false;
}

uint32_t DefaultError(Kind kind) {
  switch (kind) {
    case Kind::Create: return kErrFilenameTooLong;
    case Kind::Write: return kErrDiskFull;
    case Kind::Move: return kErrSharingViolation;
    case Kind::Delete: return kErrSharingViolation;
    case Kind::Copy: return kErrDiskFull;
    case Kind::Registry: return kErrAccessDenied;
    case Kind::Start: return kErrAccessDenied;
  }
  return kErrAccessDenied;
}

bool ErrorByName(const std::string& name, uint32_t& error) {
  if (EqualNoCase(name, "disk-full")) error = kErrDiskFull;
  else if (EqualNoCase(name, "access-denied")) error = kErrAccessDenied;
  else if (EqualNoCase(name, "sharing")) error = kErrSharingViolation;
  else if (EqualNoCase(name, "too-long")) error = kErrFilenameTooLong;
  else if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
    error = static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 10));
  else
    return false;
  return true;
}

bool Fail(Kind kind, const std::string& path) {
  State& s = Current();
  // Nothing is counted without a plan or a calls log, or in a process other than the owner.
  if ((s.plan.empty() && s.callsLog.empty()) || static_cast<long>(ZEL_GETPID()) != s.owner)
    return false;
  // Counts start at 1: the first create call gets n = 1.
  const unsigned long n = ++s.calls[static_cast<int>(kind)];
  AppendLine(s.callsLog, std::string(Name(kind)) + " " + std::to_string(n) + " " + path);
  for (const Planned& p : s.plan) {
    if (p.kind != kind || p.call != n) continue;
    Trace(std::string(Name(kind)) + " call " + std::to_string(n) + " failed on demand: " + path +
          ": " + ErrorText(p.error));
    SetLastErrorCode(p.error);
    return true;
  }
  return false;
}

bool Tracing() { return !Current().trace.empty(); }

void Trace(const std::string& line) {
  State& s = Current();
  if (s.trace.empty() || s.inTrace) return;
  s.inTrace = true;
  AppendLine(s.trace, line);
  s.inTrace = false;
}

void TraceIgnored(const std::string& where, const std::string& description) {
  Trace("ignored" + (where.empty() ? std::string() : " in " + where) + ": " + description);
}

// Resets the counts and makes the calling process the owner.
void SetPlanForTests(const std::string& plan) {
  State& s = Current();
  ParsePlan(plan, s.plan);
  for (unsigned long& c : s.calls) c = 0;
  s.owner = static_cast<long>(ZEL_GETPID());
}

void SetTraceForTests(const std::string& file) { Current().trace = file; }

unsigned long Calls(Kind kind) { return Current().calls[static_cast<int>(kind)]; }

}  // namespace zel::faults

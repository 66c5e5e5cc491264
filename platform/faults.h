// Failures on demand, for the error sweeps: the n-th call of one kind of
// change (a folder created, a file written, moved, deleted or copied, a
// registry write, a process started) fails with a real error, in both
// builds, right where the platform would have made the change. And a trace
// of its own, apart from the log, where every failure that was made on
// demand or swallowed by the error convention leaves a line.
//
// Read once at start from the environment and then removed from it, so the
// programs this one starts inherit nothing:
//   ZELNAME_FAIL=<kind>:<n>[:<error>][,...]  the n-th call of kind fails;
//       error is disk-full, access-denied, sharing, too-long or a number
//       (default: the kind's usual one, see DefaultError)
//   ZELNAME_CALLS_LOG=<file>  one line "<kind> <n> <path>" per call counted
//   ZELNAME_TRACE=<file>      the trace
// The files are host paths in the Linux build and Windows paths in the
// Windows build.
#pragma once
#include <cstdint>
#include <string>

namespace zel::faults {

enum class Kind { Create, Write, Move, Delete, Copy, Registry, Start };
constexpr int kKinds = 7;

const char* Name(Kind kind);
bool KindByName(const std::string& name, Kind& kind);
// The error a failure of this kind makes when none is named.
uint32_t DefaultError(Kind kind);
// The error of a name ("disk-full", ...) or number; false when unknown.
bool ErrorByName(const std::string& name, uint32_t& error);

// Counts a call of kind on path. True when this call is to fail: the last
// error is set and the caller returns false without changing anything.
bool Fail(Kind kind, const std::string& path);

// Whether there is a trace; one line in it.
bool Tracing();
void Trace(const std::string& line);
// The error convention swallowed a failure.
void TraceIgnored(const std::string& where, const std::string& description);

// Tests: sets the plan as ZELNAME_FAIL would ("" for none) and starts the
// counts again.
void SetPlanForTests(const std::string& plan);
// Tests: the trace goes to file ("" for none).
void SetTraceForTests(const std::string& file);
// Calls of kind counted so far.
unsigned long Calls(Kind kind);

}  // namespace zel::faults

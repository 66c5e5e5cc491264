// The error convention of the procedures: numbered steps, one handler per
// procedure. A failed step is reported under the procedure's label with the
// error's description + " Line=" + the step number, and the procedure goes
// on with the next step. Small services instead ignore every error.
#pragma once
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "platform/errors.h"
#include "platform/faults.h"

namespace zel {

// Raised by EndProgram: the end of the program, like the end statement of
// the forms' language. Nothing catches it but the program's entry.
struct ProgramEnd {};
[[noreturn]] void EndProgram();

// The description of the exception in flight (inside a catch block).
std::string CurrentErrorDescription();

class Procedure {
 public:
  enum class Style {
    Report,   // ReportError(label, description + " Line=" + step)
    Network,  // LogLine("ERROR in " + label + "(): " + description + " Line=" + step)
    Custom,   // sink(description + " Line=" + step)
  };
  using Sink = std::function<void(const std::string& text)>;

  explicit Procedure(std::string label, Style style = Style::Report)
      : label_(std::move(label)), style_(style) {}
  Procedure(std::string label, Sink sink)
      : label_(std::move(label)), style_(Style::Custom), sink_(std::move(sink)) {}

  // Runs one numbered step; true when it went through.
  template <class F>
  bool Step(int line, F&& body) {
    try {
      body();
      return true;
    } catch (const ProgramEnd&) {
      throw;
    } catch (...) {
      Fail(line, CurrentErrorDescription());
      return false;
    }
  }

  // Reports a failure of step `line` with a description of the caller's.
  void Fail(int line, const std::string& description);

  const std::string& Label() const { return label_; }
  int Failures() const { return failures_; }

 private:
  std::string label_;
  Style style_;
  Sink sink_;
  int failures_ = 0;
};

// Inside a catch block: the swallowed error leaves its line in the trace.
inline void TraceIgnoredError() {
  if (faults::Tracing()) faults::TraceIgnored("", CurrentErrorDescription());
}

// Runs a statement with its errors ignored; true when it went through.
template <class F>
bool IgnoreErrors(F&& body) {
  try {
    body();
    return true;
  } catch (const ProgramEnd&) {
    throw;
  } catch (...) {
    TraceIgnoredError();
    return false;
  }
}

// Value of body(), or fallback when it fails.
template <class T, class F>
T OrDefault(T fallback, F&& body) {
  try {
    return body();
  } catch (const ProgramEnd&) {
    throw;
  } catch (...) {
    TraceIgnoredError();
    return fallback;
  }
}

}  // namespace zel

/*
 * Out-of-line parts of the procedure error convention: ending the program, describing the
 * exception in flight, and reporting a failed step in one of three styles.
 */
#include "startup/conventions.h"

#include <new>
#include <stdexcept>

#include "startup/logging.h"

namespace zel {

void EndProgram() { throw ProgramEnd(); }

std::string CurrentErrorDescription() {
  try {
    // Rethrowing the in-flight exception lets the catch clauses below sort it. This must therefore
    // run inside a catch block.
    throw;
  } catch (const Failure& f) {
    return f.what();
  } catch (const std::bad_alloc&) {
    return ErrorText(kErrNotEnoughMemory);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

void Procedure::Fail(int line, const std::string& description) {
  // The failure is counted in every style, even Custom with no sink set.
  ++failures_;
  std::string text = description + " Line=" + std::to_string(line);
  if (style_ == Style::Custom) {
    if (sink_) sink_(text);
  } else if (style_ == Style::Network) {
    LogLine("ERROR in " + label_ + "(): " + text);
  } else {
    ReportError(label_, text);
  }
}

}  // namespace zel

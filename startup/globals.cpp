/*
 * Holds the one program state and resets it together with the log run.
 */
#include "startup/globals.h"

#include "startup/logging.h"

namespace zel {

namespace {
ProgramState g_state;
}

ProgramState& State() { return g_state; }
void ResetState() {
  g_state = ProgramState();
  ResetLogRun();
}

}  // namespace zel

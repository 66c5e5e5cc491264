#include "startup/globals.h"

namespace zel {

namespace {
ProgramState g_state;
}

ProgramState& State() { return g_state; }
void ResetState() { g_state = ProgramState(); }

}  // namespace zel

#include "platform/com_calls.h"

namespace zel::com {

// A world has no COM: its WMI answers without servers to wait for.
bool SetUpOutgoingCalls(const CallFilter&) { return true; }

}  // namespace zel::com

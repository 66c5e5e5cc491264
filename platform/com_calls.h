// The program's outgoing COM calls (the network set-up's WMI calls): COM for
// the program's thread, its security, and a message filter that keeps a
// busy or slow server from leaving the user without a word. Where the
// platform has no COM, nothing is set up.
#pragma once
#include <cstdint>
#include <string>

namespace zel::com {

struct CallFilter {
  // Shown when a call has waited this long and the user acts on a window.
  std::string requestPendingText;
  uint32_t requestPendingTimeoutMs = 0;
  // Shown when a busy server has refused a call for this long; the call
  // is then given up and fails.
  std::string serverBusyText;
  uint32_t serverBusyTimeoutMs = 0;
  std::string title;
};

// Sets up COM for the calling thread for the rest of the program, with the
// process's security, and registers the filter. False (with the error)
// when that fails.
bool SetUpOutgoingCalls(const CallFilter& filter);

}  // namespace zel::com

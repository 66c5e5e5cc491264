// The network set-up of a project installation: the NETWORK section of the
// panel's prefs.ini applied to the adapter (Windows XP: through WMI; older
// systems: the card's TCP/IP registry values) and the computer name, with
// the restart of Windows that a new name needs.
#pragma once
#include <string>

#include "platform/forms.h"

namespace zel {

// window: the installer window (hidden before the restart question).
// A failure is reported (log and error box) and noted as NetworkError in
// jobFile, so the run after the restart reports it again. True when it has
// started a restart of Windows.
bool PruefenSetzenRechnerName(ui::Form& window, const std::string& jobFile);

// The failure noted in jobFile by a run that restarted; "" when none.
std::string CarriedNetworkError(const std::string& jobFile);

}  // namespace zel

// The computer name: the shared setter of the network tool forms and the
// installation.
#pragma once
#include <string>

namespace zel {

// "" when name can be the computer name (1 to 15 letters, digits, '-' or
// '_', not only digits); otherwise why not.
std::string CheckComputerName(const std::string& name);
// CheckComputerName for a name that would change the machine's: "" as well
// for an empty name and for the current one. Callers check first, so that a
// name that cannot be one stops the adapter change that comes with it.
std::string RefusedNewComputerName(const std::string& name);

// Sets the name the machine takes at its next start; true when it was
// changed. An empty name or the current one (in any case) changes nothing.
// A name that cannot be one, or a refused change, is logged and handed back
// in failure (when given). useExtendedCall: SetComputerNameEx (the DNS host
// name) instead of SetComputerName and the Tcpip Hostname value.
bool SetMyComputerName(const std::string& name, bool useExtendedCall,
                       std::string* failure = nullptr);

// reboot.ini in the program folder: [GLOBAL] Reboot=1 after a new name.
void WriteRebootIni();

}  // namespace zel

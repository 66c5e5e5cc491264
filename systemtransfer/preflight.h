// What a system transfer checks before it touches the panel's staging
// folder: the command line's install type and control address, the panel,
// and what the chosen type needs from the delivery. A refusal leaves the
// panel as it was, its staged job and boot entries included.
#pragma once
#include <cstdint>
#include <string>

namespace zel {

// The install type field of the command line by the leading-number rule;
// false when it has no leading number or the number is not one of 0 to 6.
bool InstallTypeFromField(const std::string& field, int32_t& code);

// Whether the control address fits the install type (after the QZ
// mapping): a bus number for every type, or for the QZ types, which reach
// the control over Ethernet, a dotted IPv4 address as well.
bool ControlAddressFits(const std::string& address, bool qz);

// Why the transfer must not start; "" when it may. installType is the code
// after the QZ mapping (0 to 4; anything else is refused).
std::string PreflightRefusal(const std::string& runtimeFolder, const std::string& targetRoot,
                             int32_t installType, bool qz, bool localRun,
                             const std::string& controlAddress);

}  // namespace zel

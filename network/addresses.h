// Checks of address texts before any of them reaches an adapter.
#pragma once
#include <string>

namespace zel {

// Fixed addresses as the network settings give them: IP addresses and
// subnet masks separated by blanks, one mask per address, and gateways.
// "" when they can be applied; otherwise why not.
std::string CheckStaticAddresses(const std::string& ipAddresses, const std::string& subnetMasks,
                                 const std::string& gateways);

// The gateway metric as the network settings give it (text), for the
// gateways given: "" when it can be applied (a number from 1 to 9999, or no
// gateway at all); otherwise why not.
std::string CheckGatewayMetric(const std::string& metric, const std::string& gateways);

}  // namespace zel

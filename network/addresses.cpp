/*
 * Checks blank-separated address texts without touching an adapter: all IPs are parsed before any
 * mask, each mask is shape-checked and matched with its address, and only then are the counts and
 * the gateways checked.
 */
#include "network/addresses.h"

#include <vector>

#include "platform/text.h"

namespace zel {

namespace {

bool IsMask(uint32_t m) { return m != 0 && (~m & (~m + 1)) == 0; }  // ones, then zeros

}  // namespace

std::string CheckStaticAddresses(const std::string& ipAddresses, const std::string& subnetMasks,
                                 const std::string& gateways) {
  std::vector<std::string> ips = SplitBlanks(ipAddresses), masks = SplitBlanks(subnetMasks);
  if (ips.empty()) return "no IP address given";
  std::vector<uint32_t> ip(ips.size());
  for (size_t i = 0; i < ips.size(); ++i)
    if (!ParseIPv4(ips[i], ip[i])) return "IP address '" + ips[i] + "' is not an IPv4 address";
  for (size_t i = 0; i < masks.size(); ++i) {
    uint32_t m;
    if (!ParseIPv4(masks[i], m)) return "subnet mask '" + masks[i] + "' is not an IPv4 address";
    if (!IsMask(m)) return "subnet mask '" + masks[i] + "' is not a subnet mask";
    if (i >= ip.size()) break;
    // With the host part all zeros or all ones the address names the
    // network or its broadcast, not a machine.
    uint32_t host = ip[i] & ~m;
    // The test is skipped when ~m is 1 or 0 (/31 and /32), where the host part has fewer than two
    // bits.
    if (~m > 1 && (host == 0 || host == ~m))
      return "IP address '" + ips[i] + "' does not fit subnet mask '" + masks[i] + "'";
  }
  if (masks.size() != ips.size())
    return std::to_string(ips.size()) + " IP address(es) but " + std::to_string(masks.size()) +
           " subnet mask(s)";
  for (const std::string& g : SplitBlanks(gateways)) {
    uint32_t a;
    if (!ParseIPv4(g, a)) return "gateway '" + g + "' is not an IPv4 address";
  }
  return "";
}

std::string CheckGatewayMetric(const std::string& metric, const std::string& gateways) {
  if (SplitBlanks(gateways).empty()) return "";  // no gateway: the metric is not used
  std::string t = Trim(metric);
  // At most four digits keeps stoi in range and the value at most 9999, so "0" and "10000" are
  // both refused.
  bool digits = !t.empty() && t.size() <= 4;
  for (char c : t) digits = digits && c >= '0' && c <= '9';
  if (!digits || std::stoi(t) < 1)
    return "gateway metric '" + metric + "' is not a number from 1 to 9999";
  return "";
}

}  // namespace zel

// The checks that keep bad input away from the adapter and the name.
#include <gtest/gtest.h>

#include "network/adapter_config.h"
#include "network/addresses.h"
#include "network/computer_name.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace zel {
namespace {

// Each case holds the space-separated lists for the address, the mask and the gateway, and the
// exact text CheckStaticAddresses must return. An empty why means the input is accepted, so paired
// lists, stray blanks and a /31 mask must all pass.
TEST(NetworkChecks, Addresses) {
  struct Case {
    const char *ip, *mask, *gateway, *why;
  };
  const Case cases[] = {
      {"192.168.0.10", "255.255.255.0", "192.168.0.1", ""},
      {"10.0.0.1 10.0.0.2", "255.0.0.0 255.255.0.0", "10.0.0.254 10.0.0.253", ""},
      {"10.0.0.1  ", " 255.0.0.0", "", ""},       // stray blanks
      {"172.16.0.1", "255.255.255.254", "", ""},  // /31 has no broadcast
      {"", "255.0.0.0", "", "no IP address given"},
      {"1.2.3", "255.0.0.0", "", "IP address '1.2.3' is not an IPv4 address"},
      {"1.2.3.4.5", "255.0.0.0", "", "IP address '1.2.3.4.5' is not an IPv4 address"},
      {"1.2.3.256", "255.0.0.0", "", "IP address '1.2.3.256' is not an IPv4 address"},
      {"1.2.3.-4", "255.0.0.0", "", "IP address '1.2.3.-4' is not an IPv4 address"},
      {"1.2.3.0004", "255.0.0.0", "", "IP address '1.2.3.0004' is not an IPv4 address"},
      {"::1", "255.0.0.0", "", "IP address '::1' is not an IPv4 address"},
      {"10.1.1.1", "255.255.255.256", "", "subnet mask '255.255.255.256' is not an IPv4 address"},
      {"10.1.1.1", "0.0.0.0", "", "subnet mask '0.0.0.0' is not a subnet mask"},
      {"10.1.1.1", "255.0.255.0", "", "subnet mask '255.0.255.0' is not a subnet mask"},
      {"1.1.1.0", "255.255.255.0", "",
       "IP address '1.1.1.0' does not fit subnet mask '255.255.255.0'"},
      {"10.255.255.255", "255.0.0.0", "",
       "IP address '10.255.255.255' does not fit subnet mask '255.0.0.0'"},
      {"10.1.1.1 10.1.1.2", "255.0.0.0", "", "2 IP address(es) but 1 subnet mask(s)"},
      {"10.1.1.1", "255.0.0.0", "10.1.1", "gateway '10.1.1' is not an IPv4 address"},
  };
  // The streamed address and mask name the failing case, because all the cases share one test.
  for (const Case& c : cases)
    EXPECT_EQ(CheckStaticAddresses(c.ip, c.mask, c.gateway), c.why) << c.ip << "|" << c.mask;
}

TEST(NetworkChecks, GatewayMetric) {
  struct Case {
    const char *metric, *gateway;
    bool good;
  };
  const Case cases[] = {
      {"1", "10.0.0.1", true},
      {"9999", "10.0.0.1", true},
      {" 20 ", "10.0.0.1", true},
      {"", "", true},
      {"0", " ", true},  // no gateway: not used
      {"", "10.0.0.1", false},
      {"0", "10.0.0.1", false},
      {"10000", "10.0.0.1", false},
      {"70000", "10.0.0.1", false},
      {"-5", "10.0.0.1", false},
      {"20x", "10.0.0.1", false},
  };
  // Every refusal uses one fixed text that quotes the metric exactly as given, blanks and letters
  // included, so the expected string is built from c.metric.
  for (const Case& c : cases)
    EXPECT_EQ(CheckGatewayMetric(c.metric, c.gateway),
              c.good
                  ? ""
                  : "gateway metric '" + std::string(c.metric) + "' is not a number from 1 to 9999")
        << c.metric << "|" << c.gateway;
}

// A name passes with 1 to 15 letters, digits, '-' or '_'. Refusals have their own texts: a 16th
// character, any other character, or a name made only of digits.
TEST(NetworkChecks, ComputerNames) {
  for (const char* good : {"PANEL1", "krt7-0815", "A_B", "X", "FIFTEEN-CHARS-X"})
    EXPECT_EQ(CheckComputerName(good), "") << good;
  EXPECT_EQ(CheckComputerName("SIXTEEN-CHARS-XY"),
            "computer name 'SIXTEEN-CHARS-XY' is longer than 15 characters");
  for (const char* bad : {"PANEL 1", "PANEL.1", "PANEL/1", "PANEL\\1", "P\xc4NEL", "PANEL*"})
    EXPECT_EQ(CheckComputerName(bad), "computer name '" + std::string(bad) +
                                          "' holds characters other than letters, digits, '-' "
                                          "and '_'")
        << bad;
  EXPECT_EQ(CheckComputerName("4711"), "computer name '4711' is only digits");
}

// FirstOrNull passes Null through. It turns an array into a non-array value that holds only its
// first item, and it throws Failure on an empty array rather than returning Null.
TEST(NetworkChecks, FirstOrNull) {
  EXPECT_TRUE(FirstOrNull(wmi::Value::Null()).null);
  wmi::Value first = FirstOrNull(wmi::Value::Array({"10.0.0.1", "10.0.0.2"}));
  EXPECT_FALSE(first.array);
  EXPECT_EQ(first.items, std::vector<std::string>{"10.0.0.1"});
  EXPECT_THROW(FirstOrNull(wmi::Value::Array({})), Failure);
}

// LastErrorText reads the code stored by SetLastErrorCode, and each of these two WMI codes must
// map to its own fixed text.
TEST(NetworkChecks, WmiErrorsHaveTheirOwnTexts) {
  SetLastErrorCode(wmi::kWbemInvalidMethod);
  EXPECT_EQ(LastErrorText(), "Invalid method");
  SetLastErrorCode(wmi::kWbemNotSupported);
  EXPECT_EQ(LastErrorText(), "Not supported");
}

}  // namespace
}  // namespace zel

// WMI on the local machine (namespace root\cimv2): WQL queries and method
// calls on the objects they return. Every call opens its own connection.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/text.h"

namespace zel::wmi {

// One property or argument as text: null, one value or an array. Numbers
// are decimal, booleans "True" or "False".
struct Value {
  bool null = true;
  bool array = false;
  std::vector<std::string> items;

  static Value Null() { return Value(); }
  static Value Scalar(const std::string& text) { return Value{false, false, {text}}; }
  static Value Array(std::vector<std::string> items) {
    return Value{false, true, std::move(items)};
  }
};
using Values = std::map<std::string, Value, LessNoCase>;

struct Object {
  std::string path;  // relative object path (__RELPATH), for method calls
  Values props;
};

// WMI's own error codes (HRESULTs), also used by the Linux world.
enum : uint32_t {
  kWbemFailed = 0x80041001,
  kWbemNotFound = 0x80041002,
  kWbemInvalidParameter = 0x80041008,
  kWbemNotSupported = 0x8004100C,
  kWbemInvalidClass = 0x80041010,
  kWbemInvalidQuery = 0x80041017,
  kWbemInvalidMethod = 0x8004102E,
  kWbemInvalidMethodParameters = 0x8004102F,
};
// Every wait for an answer of WMI (a query's results, a method's answer)
// ends after this long; the call then fails with kCallTimedOut.
const uint32_t kCallTimeoutMs = 120000;
enum : uint32_t {
  kCallTimedOut = 0x800705B4,  // HRESULT_FROM_WIN32(ERROR_TIMEOUT)
};
// WMI's short description of one of its codes; "" for other codes.
const char* ErrorDescription(uint32_t code);

// False (with the error) when the query cannot run.
bool Query(const std::string& wql, std::vector<Object>& objects);
// Calls a method of an object with the arguments given (those left out are
// null); result is the method's ReturnValue. False when the call itself
// fails (no such object or method, bad arguments, no WMI).
bool CallMethod(const std::string& objectPath, const std::string& method, const Values& args,
                long& result);

}  // namespace zel::wmi

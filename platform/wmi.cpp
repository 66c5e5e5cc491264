/*
 * Turns the WMI error codes declared beside it into the short texts shown next to a failing code.
 */
#include "platform/wmi.h"

namespace zel::wmi {

const char* ErrorDescription(uint32_t code) {
  switch (code) {
    case kWbemFailed:
      return "Generic failure";
    case kWbemNotFound:
      return "Not found";
    case kWbemInvalidParameter:
      return "Invalid parameter";
    case kWbemNotSupported:
      return "Not supported";
    case kWbemInvalidClass:
      return "Invalid class";
    case kWbemInvalidQuery:
      return "Invalid query";
    case kWbemInvalidMethod:
      return "Invalid method";
    case kWbemInvalidMethodParameters:
      return "Invalid method Parameter(s)";
    case kCallTimedOut:
      return "No answer from WMI within 120 seconds";
  }
  // Any code without a case, including success and unknown HRESULTs, falls through to the empty
  // string.
  return "";
}

}  // namespace zel::wmi

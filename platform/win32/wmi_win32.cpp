#include "platform/wmi.h"

#include "platform/errors.h"

namespace zel::wmi {

bool Query(const std::string&, std::vector<Object>& objects) {
  objects.clear();
  SetLastErrorCode(kWbemNotSupported);
  return false;
}

bool CallMethod(const std::string&, const std::string&, const Values&, long& result) {
  result = 0;
  SetLastErrorCode(kWbemNotSupported);
  return false;
}

}  // namespace zel::wmi

// No management objects on Linux yet; callers see the request refused.
#include "platform/errors.h"
#include "platform/wmi.h"

namespace zel::wmi {

bool Query(const std::string& wql, std::vector<Object>& objects) {
  objects.clear();
  SetLastErrorCode(kErrNotSupported);
  return false;
}

bool CallMethod(const std::string& objectPath, const std::string& method,
                const std::map<std::string, Property, LessNoCase>& args, long& result) {
  SetLastErrorCode(kErrNotSupported);
  return false;
}

}  // namespace zel::wmi

#include "platform/wmi.h"

#include "platform/errors.h"

// WMI through COM comes later; until then both calls fail cleanly.
namespace zel::wmi {

bool Query(const std::string&, std::vector<Object>& objects) {
  objects.clear();
  SetLastErrorCode(kErrNotSupported);
  return false;
}

bool CallMethod(const std::string&, const std::string&,
                const std::map<std::string, Property, LessNoCase>&, long& result) {
  result = 0;
  SetLastErrorCode(kErrNotSupported);
  return false;
}

}  // namespace zel::wmi

// WMI (root\cimv2): queries and method calls on management objects.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/text.h"

namespace zel::wmi {

// One property value; arrays keep every element.
using Property = std::vector<std::string>;
struct Object {
  std::string path;  // relative object path, used for method calls
  std::map<std::string, Property, LessNoCase> props;
};

bool Query(const std::string& wql, std::vector<Object>& objects);
// Calls a method on an object; result is the method's return value.
bool CallMethod(const std::string& objectPath, const std::string& method,
                const std::map<std::string, Property, LessNoCase>& args, long& result);

}  // namespace zel::wmi

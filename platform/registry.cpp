/*
 * Wraps text or a number in a Value of the matching type and returns WriteValue's result, so
 * failures and their error codes come from WriteValue.
 */
#include "platform/registry.h"

namespace zel::registry {

bool WriteString(Hive hive, const std::string& key, const std::string& name,
                 const std::string& text) {
  Value v;
  v.type = Type::String;
  v.text = text;
  return WriteValue(hive, key, name, v);
}

bool WriteDword(Hive hive, const std::string& key, const std::string& name, uint32_t number) {
  Value v;
  v.type = Type::Dword;
  v.number = number;
  return WriteValue(hive, key, name, v);
}

}  // namespace zel::registry

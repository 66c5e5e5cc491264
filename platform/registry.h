// The registry: keys and string, number and multi-string values. Names
// match without regard to case. Functions return false on failure and leave
// the reason in LastErrorCode().
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel::registry {

enum class Hive { ClassesRoot, CurrentUser, LocalMachine, Users };

enum class Type : uint32_t {
  None = 0,
  String = 1,
  ExpandString = 2,
  Binary = 3,
  Dword = 4,
  MultiString = 7,
};

struct Value {
  Type type = Type::None;
  std::string text;                // String, ExpandString
  uint32_t number = 0;             // Dword
  std::vector<std::string> items;  // MultiString
  std::string bytes;               // Binary
};

bool KeyExists(Hive hive, const std::string& key);
// Creates the key and any missing parents (non-volatile).
bool CreateKey(Hive hive, const std::string& key);
// Reads a value. With maxChars > 0 a string value that needs more than
// maxChars characters including its terminating NUL fails with
// kErrMoreData, as a fixed read buffer would.
bool ReadValue(Hive hive, const std::string& key, const std::string& name, Value& value,
               size_t maxChars = 0);
// Convenience: a string value, cut at the first NUL.
bool ReadString(Hive hive, const std::string& key, const std::string& name, std::string& text,
                size_t maxChars = 0);
// Writes a value, creating the key when needed.
bool WriteValue(Hive hive, const std::string& key, const std::string& name, const Value& value);
bool WriteString(Hive hive, const std::string& key, const std::string& name,
                 const std::string& text);
bool WriteDword(Hive hive, const std::string& key, const std::string& name, uint32_t number);
// Name of the index-th subkey in the order of enumeration; kErrNoMoreItems
// past the end.
bool EnumSubKey(Hive hive, const std::string& key, uint32_t index, std::string& name);
bool DeleteValue(Hive hive, const std::string& key, const std::string& name);
// Deletes the key with all its subkeys.
bool DeleteKeyTree(Hive hive, const std::string& key);

}  // namespace zel::registry

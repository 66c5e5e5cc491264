// A registry held as a registry file: the tree in memory, read from and
// written to REGEDIT4 text. Keys keep the order in which they were created;
// names match without regard to case.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace zel::regfile {

struct Key {
  std::string name;
  std::vector<std::pair<std::string, registry::Value>> values;
  std::vector<std::unique_ptr<Key>> subkeys;
  // Positions by upper-case name: a key with many values or subkeys must
  // not be searched from the start for each one.
  std::unordered_map<std::string, size_t> valueAt, subkeyAt;

  Key* Find(const std::string& sub) const;
  Key* FindOrAdd(const std::string& sub, bool& added);
  const registry::Value* FindValue(const std::string& valueName) const;
  void SetValue(const std::string& valueName, const registry::Value& value);
  bool RemoveValue(const std::string& valueName);
  bool RemoveSubkey(const std::string& sub);
};

// The whole registry; the top-level keys are the hives by their full names
// (HKEY_LOCAL_MACHINE, ...). HKEY_CLASSES_ROOT is kept below
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes, as Windows merges it.
class Tree {
 public:
  Key root;

  // Path names of a key; false for a key path with empty names.
  static bool HivePath(registry::Hive hive, const std::string& key, std::vector<std::string>& path);
  // Splits "HKEY_LOCAL_MACHINE\SOFTWARE\x" of a registry file; false for an unknown hive.
  static bool FullPath(const std::string& text, std::vector<std::string>& path);

  Key* Find(const std::vector<std::string>& path) const;
  // Creates missing keys; changed tells whether any was added.
  Key* Create(const std::vector<std::string>& path, bool& changed);
  bool Delete(const std::vector<std::string>& path);
};

enum class Format { Regedit4, Version5 };

// Applies registry-file text to the tree (keys, values, [-KEY] and
// "name"=- deletions). The text is ANSI; UTF-16 files are converted first
// with DecodeFile. False when the header is missing.
bool Apply(const std::string& text, Tree& tree);
// The bytes of a .reg file as ANSI text (UTF-16 with BOM, UTF-8 BOM).
std::string DecodeFile(const std::string& bytes);
// The tree as REGEDIT4 text with CR LF line ends.
std::string Serialize(const Tree& tree);

}  // namespace zel::regfile

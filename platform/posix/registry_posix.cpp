// The world's registry: a REGEDIT4 file, read at every call and replaced
// atomically after every change, under a lock of the world, so several
// processes can share it.
#include <algorithm>
#include <cerrno>
#include <functional>

#include "platform/errors.h"
#include "platform/faults.h"
#include "platform/posix/internal.h"
#include "platform/posix/regfile.h"
#include "platform/posix/world.h"
#include "platform/registry.h"

namespace zel::registry {

using namespace zel::posix;
using regfile::Key;
using regfile::Tree;

namespace {

// Runs op on the registry; with write the file is saved when op reports a change.
bool WithRegistry(bool write, const std::function<bool(Tree&, bool&)>& op) {
  // With no world folder the call fails with file-not-found before the lock is taken or the file
  // is read.
  const std::string& file = CurrentWorld().registryFile;
  if (CurrentWorld().folder.empty()) return Fail(kErrFileNotFound);
  // The lock is held across reading, running op and writing, so another process cannot change the
  // file between this call's read and its write.
  WorldLock lock("registry");
  Tree tree;
  std::string text;
  // A missing file (ENOENT) or one holding only white space gives an empty tree. Any other read
  // error fails.
  if (ReadHostFile(file, text)) {
    // A registry file that cannot be read as one is left alone, not overwritten.
    if (!TrimWhite(text).empty() && !regfile::Apply(regfile::DecodeFile(text), tree))
      return Fail(kErrInvalidData);
  } else if (errno != ENOENT) {
    return FailErrno();
  }
  // changed starts false, so calls whose op never sets it never rewrite the file. When op returns
  // false, nothing is written, even if op already altered the tree.
  bool changed = false;
  if (!op(tree, changed)) return false;
  if (write && changed) {
    // The whole tree is written out again. The atomic replace means other processes read either
    // the old file or the new one, never half of it.
    if (!WriteHostFileAtomic(file, regfile::Serialize(tree))) return FailErrno();
    CountChange("registry", "");
  }
  return true;
}

// Turns HivePath's false, a path with empty names, into a bad-pathname error.
bool KeyPath(Hive hive, const std::string& key, std::vector<std::string>& path) {
  if (!Tree::HivePath(hive, key, path)) return Fail(kErrBadPathname);
  return true;
}

bool OpenKey(Tree& tree, Hive hive, const std::string& key, Key*& k) {
  std::vector<std::string> path;
  if (!KeyPath(hive, key, path)) return false;
  k = tree.Find(path);
  if (!k) return Fail(kErrFileNotFound);
  return true;
}

// Counts characters including terminating NULs. "abc" needs 4, and the multi-string {"a","bc"}
// needs 1 + 2 + 3 = 6, the first 1 being the list's final terminator. Other types need 0, so
// maxChars never rejects them.
size_t CharsNeeded(const Value& v) {
  switch (v.type) {
    case Type::String:
    case Type::ExpandString:
      return v.text.size() + 1;
    case Type::MultiString: {
      size_t n = 1;
      for (const std::string& item : v.items) n += item.size() + 1;
      return n;
    }
    default:
      return 0;
  }
}

}  // namespace

bool KeyExists(Hive hive, const std::string& key) {
  return WithRegistry(false, [&](Tree& tree, bool&) {
    Key* k;
    return OpenKey(tree, hive, key, k);
  });
}

bool CreateKey(Hive hive, const std::string& key) {
  // The fault check comes before the lock and the file, so an injected failure touches nothing.
  if (faults::Fail(faults::Kind::Registry, key)) return false;
  return WithRegistry(true, [&](Tree& tree, bool& changed) {
    std::vector<std::string> path;
    if (!KeyPath(hive, key, path)) return false;
    // Create sets changed only when a key was added, so creating an existing key leaves the file
    // unwritten.
    tree.Create(path, changed);
    return true;
  });
}

bool ReadValue(Hive hive, const std::string& key, const std::string& name, Value& value,
               size_t maxChars) {
  return WithRegistry(false, [&](Tree& tree, bool&) {
    Key* k;
    if (!OpenKey(tree, hive, key, k)) return false;
    const Value* v = k->FindValue(name);
    if (!v) return Fail(kErrFileNotFound);
    // A maxChars of 0 means no limit. "abc" with maxChars 3 needs 4 and fails with more-data.
    if (maxChars > 0 && CharsNeeded(*v) > maxChars) return Fail(kErrMoreData);
    value = *v;
    return true;
  });
}

bool ReadString(Hive hive, const std::string& key, const std::string& name, std::string& text,
                size_t maxChars) {
  Value v;
  if (!ReadValue(hive, key, name, v, maxChars)) return false;
  switch (v.type) {
    case Type::String:
    case Type::ExpandString:
      // Cuts at the first embedded NUL. Without one, find gives npos and the whole text is kept.
      text = v.text.substr(0, v.text.find('\0'));
      return true;
    case Type::MultiString:
      // A multi-string reads as its first item; an empty list reads as "".
      text = v.items.empty() ? "" : v.items[0];
      return true;
    default:
      return Fail(kErrInvalidData);
  }
}

bool WriteValue(Hive hive, const std::string& key, const std::string& name, const Value& value) {
  if (faults::Fail(faults::Kind::Registry, key + "\\" + name)) return false;
  return WithRegistry(true, [&](Tree& tree, bool& changed) {
    std::vector<std::string> path;
    if (!KeyPath(hive, key, path)) return false;
    // Missing keys on the path are created first. changed is forced true because setting a value
    // always rewrites the file.
    tree.Create(path, changed)->SetValue(name, value);
    changed = true;
    return true;
  });
}

bool EnumSubKey(Hive hive, const std::string& key, uint32_t index, std::string& name) {
  return WithRegistry(false, [&](Tree& tree, bool&) {
    Key* k;
    if (!OpenKey(tree, hive, key, k)) return false;
    // The range check comes before the sort, and the file is reread for each index.
    if (index >= k->subkeys.size()) return Fail(kErrNoMoreItems);
    // Windows enumerates subkeys in name order without regard to case.
    std::vector<std::string> names;
    for (const auto& sub : k->subkeys) names.push_back(sub->name);
    // The names are sorted case-blind, and stable_sort keeps creation order for names differing
    // only in case. The list is rebuilt on every call.
    std::stable_sort(names.begin(), names.end(), LessNoCase());
    name = names[index];
    return true;
  });
}

bool DeleteValue(Hive hive, const std::string& key, const std::string& name) {
  if (faults::Fail(faults::Kind::Registry, key + "\\" + name)) return false;
  return WithRegistry(true, [&](Tree& tree, bool& changed) {
    Key* k;
    if (!OpenKey(tree, hive, key, k)) return false;
    if (!k->RemoveValue(name)) return Fail(kErrFileNotFound);
    changed = true;
    return true;
  });
}

bool DeleteKeyTree(Hive hive, const std::string& key) {
  if (faults::Fail(faults::Kind::Registry, key)) return false;
  return WithRegistry(true, [&](Tree& tree, bool& changed) {
    std::vector<std::string> path;
    if (!KeyPath(hive, key, path)) return false;
    // An empty key or "\" names the hive itself. KeyPath runs first, so a bad path reports
    // bad-pathname before this.
    if (key.empty() || TrimWhite(key) == "\\") return Fail(kErrAccessDenied);  // a hive itself
    if (!tree.Delete(path)) return Fail(kErrFileNotFound);
    changed = true;
    return true;
  });
}

}  // namespace zel::registry

namespace zel::world {

bool ImportRegFile(const std::string& hostOrWindowsPath) {
  using namespace zel::posix;
  std::string host = hostOrWindowsPath;
  // A path beginning with '/' is taken as a host path as it stands. Anything else is resolved as a
  // Windows path of the world and must exist.
  if (host.empty() || host[0] != '/') {
    Resolved r;
    if (!ResolveOrFail(hostOrWindowsPath, r)) return false;
    if (!r.exists) return Fail(r.MissingError());
    host = r.host;
  }
  std::string bytes;
  if (!ReadHostFile(host, bytes)) return FailErrno();
  std::string text = regfile::DecodeFile(bytes);
  {
    // Check the header before the registry is touched.
    regfile::Tree probe;
    // The text is applied to a throwaway tree, so a file without the header fails before the
    // registry lock is taken or its file is read.
    if (!regfile::Apply(text, probe)) return Fail(kErrInvalidData);
  }
  return registry::WithRegistry(true, [&](regfile::Tree& tree, bool& changed) {
    // Apply's result is ignored because the header was checked above. changed is always true, so
    // the file is rewritten even when the import adds nothing.
    regfile::Apply(text, tree);
    changed = true;
    return true;
  });
}

}  // namespace zel::world

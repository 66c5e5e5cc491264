/*
 * Reads, writes, lists and deletes registry keys and values under the hives that Hive names. Each
 * public call opens or creates its key through Key, which closes the handle when it goes out of
 * scope. Error codes, which the registry returns instead of setting the last error, become Fail
 * through Ok, so callers see false with that code. ReadRaw fetches a value's bytes and ReadValue
 * decodes them by type; WriteValue encodes the same formats back. Every call that writes or
 * deletes first asks faults::Fail about its path and returns false, with the registry untouched,
 * when that gives true.
 */
#include "platform/registry.h"

#include "platform/faults.h"

#include "platform/win32/win.h"

namespace zel::registry {

using zel::win32::Fail;

namespace {

// A Hive value that no case matches falls back to HKEY_LOCAL_MACHINE.
HKEY Root(Hive hive) {
  switch (hive) {
    case Hive::ClassesRoot: return HKEY_CLASSES_ROOT;
    case Hive::CurrentUser: return HKEY_CURRENT_USER;
    case Hive::LocalMachine: return HKEY_LOCAL_MACHINE;
    case Hive::Users: return HKEY_USERS;
  }
  return HKEY_LOCAL_MACHINE;
}

// Owns one HKEY. out() hands an open or create call the address to fill, and the handle is closed
// on destruction only if it was set. It cannot be copied, so each handle is closed once.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (h_ != nullptr) RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// Registry calls return their error instead of setting the last error.
bool Ok(LONG rc) { return rc == ERROR_SUCCESS ? true : Fail(static_cast<uint32_t>(rc)); }

bool Open(Hive hive, const std::string& key, REGSAM access, Key& k) {
  return Ok(RegOpenKeyExA(Root(hive), key.c_str(), 0, access, k.out()));
}

// Opens the key if it exists, or creates it and any missing parent keys, with read and write
// access.
bool Create(Hive hive, const std::string& key, Key& k) {
  return Ok(RegCreateKeyExA(Root(hive), key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ | KEY_WRITE, nullptr, k.out(), nullptr));
}

// The raw data of a value. With limit > 0 the read buffer holds limit bytes
// and a longer value fails with ERROR_MORE_DATA, as a fixed buffer would.
bool ReadRaw(Hive hive, const std::string& key, const std::string& name, DWORD& type,
             std::string& data, size_t limit) {
  Key k;
  if (!Open(hive, key, KEY_QUERY_VALUE, k)) return false;
  DWORD size = 0;
  if (limit == 0) {
    if (!Ok(RegQueryValueExA(k.get(), name.c_str(), nullptr, &type, nullptr, &size))) return false;
    size += 2;  // room for a terminator the stored string may lack
  } else {
    size = static_cast<DWORD>(limit);
  }
  // With limit 0 the read is tried again at the new size when the value grew after the size query.
  // With a limit, ERROR_MORE_DATA reaches Ok and fails; for example, limit 10 with a 20-byte value
  // gives false.
  for (;;) {
    data.assign(size, '\0');
    DWORD got = size;
    LONG rc = RegQueryValueExA(k.get(), name.c_str(), nullptr, &type,
                               reinterpret_cast<BYTE*>(&data[0]), &got);
    if (rc == ERROR_MORE_DATA && limit == 0) {  // grew in between
      size = got + 2;
      continue;
    }
    if (!Ok(rc)) return false;
    // got is the number of bytes actually stored, so the extra room is dropped and any stored NUL
    // is kept.
    data.resize(got);
    return true;
  }
}

// The text up to the first NUL, or the whole string if there is none.
std::string CutAtNul(const std::string& s) { return s.substr(0, s.find('\0')); }

}  // namespace

bool KeyExists(Hive hive, const std::string& key) {
  Key k;
  return Open(hive, key, KEY_QUERY_VALUE, k);
}

bool CreateKey(Hive hive, const std::string& key) {
  if (faults::Fail(faults::Kind::Registry, key)) return false;
  Key k;
  return Create(hive, key, k);
}

// value is assigned only on success, and maxChars is used as a byte limit for ReadRaw.
bool ReadValue(Hive hive, const std::string& key, const std::string& name, Value& value,
               size_t maxChars) {
  DWORD type = REG_NONE;
  std::string data;
  if (!ReadRaw(hive, key, name, type, data, maxChars)) return false;
  Value v;
  v.type = static_cast<Type>(type);
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      v.text = CutAtNul(data);
      break;
    case REG_DWORD:
      // Fewer than four bytes cannot hold a DWORD.
      if (data.size() < 4) return Fail(kErrInvalidData);
      // The bytes are read low byte first, so 78 56 34 12 gives 0x12345678.
      v.number = uint32_t(uint8_t(data[0])) | uint32_t(uint8_t(data[1])) << 8 |
                 uint32_t(uint8_t(data[2])) << 16 | uint32_t(uint8_t(data[3])) << 24;
      break;
    case REG_MULTI_SZ: {
      size_t pos = 0;
      while (pos < data.size()) {
        size_t end = data.find('\0', pos);
        if (end == std::string::npos) end = data.size();
        // "a\0b\0\0" gives {"a","b"}. An empty item inside the list would end it there.
        if (end == pos) break;  // the empty string ends the list
        v.items.push_back(data.substr(pos, end - pos));
        pos = end + 1;
      }
      break;
    }
    default:
      v.bytes = data;
      break;
  }
  value = std::move(v);
  return true;
}

// The type is not checked: the bytes of any value are returned, cut at the first NUL.
bool ReadString(Hive hive, const std::string& key, const std::string& name, std::string& text,
                size_t maxChars) {
  DWORD type = REG_NONE;
  std::string data;
  if (!ReadRaw(hive, key, name, type, data, maxChars)) return false;
  text = CutAtNul(data);
  return true;
}

// value.type is passed on unchanged as the registry type number, just as ReadValue casts the
// stored number back into Type.
bool WriteValue(Hive hive, const std::string& key, const std::string& name, const Value& value) {
  if (faults::Fail(faults::Kind::Registry, key + "\\" + name)) return false;
  std::string data;
  switch (value.type) {
    case Type::String:
    case Type::ExpandString:
      data = value.text;
      data += '\0';
      break;
    case Type::Dword:
      // Low byte first, to match ReadValue.
      for (int i = 0; i < 4; ++i) data += static_cast<char>((value.number >> (8 * i)) & 0xFF);
      break;
    case Type::MultiString:
      for (const std::string& item : value.items) {
        data += item;
        data += '\0';
      }
      // The extra NUL ends the list, so an empty list is stored as a single NUL.
      data += '\0';
      break;
    default:
      data = value.bytes;
      break;
  }
  Key k;
  // The key is created if it is missing, so a write never needs CreateKey first.
  if (!Create(hive, key, k)) return false;
  return Ok(RegSetValueExA(k.get(), name.c_str(), 0, static_cast<DWORD>(value.type),
                           reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size())));
}

// Gives the name of the index-th subkey. An index past the end gives false with
// ERROR_NO_MORE_ITEMS, which is how a caller knows to stop counting.
bool EnumSubKey(Hive hive, const std::string& key, uint32_t index, std::string& name) {
  Key k;
  if (!Open(hive, key, KEY_ENUMERATE_SUB_KEYS, k)) return false;
  char buffer[256];  // key names have at most 255 characters
  DWORD size = sizeof buffer;
  if (!Ok(RegEnumKeyExA(k.get(), index, buffer, &size, nullptr, nullptr, nullptr, nullptr)))
    return false;
  // On return, size counts the characters without the NUL.
  name.assign(buffer, size);
  return true;
}

bool DeleteValue(Hive hive, const std::string& key, const std::string& name) {
  if (faults::Fail(faults::Kind::Registry, key + "\\" + name)) return false;
  Key k;
  if (!Open(hive, key, KEY_SET_VALUE, k)) return false;
  return Ok(RegDeleteValueA(k.get(), name.c_str()));
}

namespace {

// RegDeleteTree is Vista's; XP's RegDeleteKey wants the key empty.
bool DeleteTree(HKEY parent, const std::string& key) {
  {
    // Scoped so the key is closed before RegDeleteKeyA deletes it.
    Key k;
    if (!Ok(RegOpenKeyExA(parent, key.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE,
                          k.out())))
      return false;
    for (;;) {
      char buffer[256];
      DWORD size = sizeof buffer;
      // Always index 0: each pass deletes that subkey, so the next one moves down to index 0.
      LONG rc = RegEnumKeyExA(k.get(), 0, buffer, &size, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (!Ok(rc)) return false;
      if (!DeleteTree(k.get(), std::string(buffer, size))) return false;
    }
  }
  return Ok(RegDeleteKeyA(parent, key.c_str()));
}

}  // namespace

// A name of only backslashes, such as "\\", is refused as well.
bool DeleteKeyTree(Hive hive, const std::string& key) {
  if (faults::Fail(faults::Kind::Registry, key)) return false;
  // An empty name would mean the hive itself.
  if (key.find_first_not_of('\\') == std::string::npos) return Fail(kErrInvalidParameter);
  return DeleteTree(Root(hive), key);
}

}  // namespace zel::registry

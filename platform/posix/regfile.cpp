/*
 * Keeps a registry tree in memory and converts it to and from the text of .reg files. Each Key
 * holds its subkeys and values in vectors that keep insertion order, and a map from the
 * upper-cased name to the vector position, so lookups ignore case. A path is a vector of names
 * starting with a hive name just under the root; HivePath and FullPath build such paths, and
 * HKEY_CLASSES_ROOT maps to HKEY_LOCAL_MACHINE\SOFTWARE\Classes. DecodeFile turns the raw bytes of
 * a file into ANSI text, Apply merges that text into a Tree, and Serialize writes the whole tree
 * back as REGEDIT4 text.
 */
#include "platform/posix/regfile.h"

#include <cstdio>

#include "platform/text.h"

namespace zel::regfile {

using registry::Type;
using registry::Value;

// ---------------------------------------------------------------- the tree

Key* Key::Find(const std::string& sub) const {
  // The map gives a position in subkeys rather than a pointer, so the vector can keep its order
  // while lookups ignore case.
  auto it = subkeyAt.find(Upper(sub));
  return it == subkeyAt.end() ? nullptr : subkeys[it->second].get();
}

// Sets added only when a key is created and never resets it to false, so Create can pass one flag
// through every step of a path. The new key keeps the spelling of its first caller.
Key* Key::FindOrAdd(const std::string& sub, bool& added) {
  if (Key* k = Find(sub)) return k;
  subkeys.push_back(std::make_unique<Key>());
  subkeys.back()->name = sub;
  subkeyAt[Upper(sub)] = subkeys.size() - 1;
  added = true;
  return subkeys.back().get();
}

const Value* Key::FindValue(const std::string& valueName) const {
  auto it = valueAt.find(Upper(valueName));
  return it == valueAt.end() ? nullptr : &values[it->second].second;
}

void Key::SetValue(const std::string& valueName, const Value& value) {
  // emplace inserts only when the name is absent, so a name that is already there keeps its first
  // spelling and its place in the order, and only its value is replaced.
  auto [it, added] = valueAt.emplace(Upper(valueName), values.size());
  if (!added) {
    values[it->second].second = value;
    return;
  }
  values.emplace_back(valueName, value);
}

namespace {

// Erases the item of a name and moves the positions after it down.
template <class Item>
bool EraseNamed(std::vector<Item>& items, std::unordered_map<std::string, size_t>& at,
                const std::string& name) {
  auto it = at.find(Upper(name));
  if (it == at.end()) return false;
  // Every recorded position above the erased one moves down by one so the map still points at the
  // same items. For example, erasing position 1 of three items makes the item at 2 recorded as 1.
  size_t gone = it->second;
  items.erase(items.begin() + static_cast<long>(gone));
  at.erase(it);
  for (auto& entry : at)
    if (entry.second > gone) --entry.second;
  return true;
}

}  // namespace

bool Key::RemoveValue(const std::string& valueName) { return EraseNamed(values, valueAt, valueName); }

bool Key::RemoveSubkey(const std::string& sub) { return EraseNamed(subkeys, subkeyAt, sub); }

namespace {

const char kLocalMachine[] = "HKEY_LOCAL_MACHINE";

// Both HKCR and HKLM\SOFTWARE\Classes therefore reach the same Key.
void ClassesRoot(std::vector<std::string>& path) { path = {kLocalMachine, "SOFTWARE", "Classes"}; }

}  // namespace

bool Tree::HivePath(registry::Hive hive, const std::string& key, std::vector<std::string>& path) {
  switch (hive) {
    case registry::Hive::LocalMachine:
      path = {kLocalMachine};
      break;
    case registry::Hive::CurrentUser:
      path = {"HKEY_CURRENT_USER"};
      break;
    case registry::Hive::Users:
      path = {"HKEY_USERS"};
      break;
    case registry::Hive::ClassesRoot:
      ClassesRoot(path);
      break;
  }
  // An empty key gives just the hive. One trailing backslash is dropped, so "A\B\" gives A, B, but
  // an empty name anywhere else, as in "A\\B" or "\A", fails. path is already filled with the hive
  // when false is returned.
  if (key.empty()) return true;
  std::vector<std::string> names = Split(key, '\\');
  if (names.size() > 1 && names.back().empty()) names.pop_back();  // a trailing backslash
  for (const std::string& n : names) {
    if (n.empty()) return false;
    path.push_back(n);
  }
  return true;
}

// The hive name is trimmed and matched without case, in full or abbreviated form. Unlike HivePath,
// empty names after the hive are skipped, so "hklm\\A\" gives HKEY_LOCAL_MACHINE, A.
bool Tree::FullPath(const std::string& text, std::vector<std::string>& path) {
  std::vector<std::string> names = Split(text, '\\');
  std::string hive = Upper(Trim(names[0]));
  if (hive == "HKEY_LOCAL_MACHINE" || hive == "HKLM") {
    path = {kLocalMachine};
  } else if (hive == "HKEY_CURRENT_USER" || hive == "HKCU") {
    path = {"HKEY_CURRENT_USER"};
  } else if (hive == "HKEY_USERS" || hive == "HKU") {
    path = {"HKEY_USERS"};
  } else if (hive == "HKEY_CLASSES_ROOT" || hive == "HKCR") {
    ClassesRoot(path);
  } else if (hive == "HKEY_CURRENT_CONFIG" || hive == "HKCC") {
    path = {"HKEY_CURRENT_CONFIG"};
  } else {
    return false;
  }
  for (size_t i = 1; i < names.size(); ++i)
    if (!names[i].empty()) path.push_back(names[i]);
  return true;
}

// An empty path returns the root itself; a name missing at any depth returns null.
Key* Tree::Find(const std::vector<std::string>& path) const {
  const Key* k = &root;
  for (const std::string& n : path) {
    k = k->Find(n);
    if (!k) return nullptr;
  }
  return const_cast<Key*>(k);
}

// Keys that already exist along the path are kept; changed becomes true if at least one key was
// added.
Key* Tree::Create(const std::vector<std::string>& path, bool& changed) {
  Key* k = &root;
  for (const std::string& n : path) k = k->FindOrAdd(n, changed);
  return k;
}

// Removes the last name from its parent together with everything under it. This fails on an empty
// path, so the root cannot be removed, and it also fails when the parent or the named key is
// missing.
bool Tree::Delete(const std::vector<std::string>& path) {
  if (path.empty()) return false;
  std::vector<std::string> parent(path.begin(), path.end() - 1);
  Key* p = Find(parent);
  return p && p->RemoveSubkey(path.back());
}

// ---------------------------------------------------------------- text forms

namespace {

// Encodes a code point in one to four bytes. For example, 0xE9 becomes 0xC3 (0xC0 | 0xE9 >> 6)
// followed by 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16LE bytes to ANSI.
std::string Utf16ToAnsi(const std::string& bytes) {
  std::string utf8;
  // Reads little-endian pairs and ignores an odd last byte. A high surrogate followed by a low one
  // is combined: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its
  // partner is encoded as it stands.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t u =
        static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      uint32_t lo = static_cast<unsigned char>(bytes[i + 2]) |
                    (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (lo >= 0xDC00 && lo < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(utf8, u);
  }
  return Utf8ToAnsi(utf8);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "61,62,00" -> bytes; false on anything else.
bool ParseHexBytes(const std::string& text, std::string& bytes) {
  bytes.clear();
  std::string t = TrimWhite(text);
  // Blank text is an empty byte string, not an error. An empty part, as in "61,,62" or a trailing
  // comma, fails. A single digit is a whole byte, so "a" gives 0x0A.
  if (t.empty()) return true;
  for (const std::string& part : Split(t, ',')) {
    std::string p = TrimWhite(part);
    if (p.empty() || p.size() > 2) return false;
    int v = 0;
    for (char c : p) {
      int d = HexDigit(c);
      if (d < 0) return false;
      v = v * 16 + d;
    }
    bytes += static_cast<char>(v);
  }
  return true;
}

// Reads a quoted string at pos (on the opening quote); pos ends after the closing one.
bool ParseQuoted(const std::string& s, size_t& pos, std::string& out) {
  out.clear();
  if (pos >= s.size() || s[pos] != '"') return false;
  for (size_t i = pos + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out += s[++i];
    } else if (c == '"') {
      pos = i + 1;
      return true;
    } else {
      out += c;
    }
  }
  return false;
}

std::string CutAtNul(const std::string& s) {
  size_t z = s.find('\0');
  return z == std::string::npos ? s : s.substr(0, z);
}

Value FromBytes(uint32_t type, const std::string& bytes, Format format) {
  Value v;
  // Version 5 files store text as UTF-16LE, while REGEDIT4 files store their bytes as they are.
  auto text = [&](const std::string& b) { return format == Format::Version5 ? Utf16ToAnsi(b) : b; };
  switch (type) {
    case 1:
    case 2:
      v.type = static_cast<Type>(type);
      // Text ends at the first NUL, so the terminator written by ValueLine is dropped again.
      v.text = CutAtNul(text(bytes));
      break;
    case 7: {
      v.type = Type::MultiString;
      for (const std::string& item : Split(text(bytes), '\0')) {
        // An empty item ends the list, which drops the double NUL at the end of the data.
        if (item.empty()) break;
        v.items.push_back(item);
      }
      break;
    }
    case 4:
      // Only exactly four bytes form a number, read little-endian: "01,00,00,00" gives 1. Any
      // other length keeps type 4 as raw bytes through the fallthrough.
      if (bytes.size() == 4) {
        v.type = Type::Dword;
        for (int i = 3; i >= 0; --i)
          v.number = (v.number << 8) | static_cast<unsigned char>(bytes[i]);
        break;
      }
      [[fallthrough]];
    default:
      v.type = static_cast<Type>(type);
      v.bytes = bytes;
      break;
  }
  return v;
}

// Parses the value part of `"name"=...`; false when the line is not understood.
bool ParseValue(const std::string& s, Format format, bool& remove, Value& v) {
  remove = false;
  // A lone "-" asks for the value to be removed; v is left untouched in that case.
  if (s == "-") {
    remove = true;
    return true;
  }
  if (!s.empty() && s[0] == '"') {
    size_t pos = 0;
    v = Value();
    v.type = Type::String;
    // Text after the closing quote is ignored.
    return ParseQuoted(s, pos, v.text);
  }
  std::string lower = Lower(s);
  if (StartsWith(lower, "dword:")) {
    std::string digits = TrimWhite(s.substr(6));
    // At most eight hex digits are accepted, so the number cannot overflow 32 bits.
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t n = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) return false;
      n = n * 16 + static_cast<uint32_t>(d);
    }
    v = Value();
    v.type = Type::Dword;
    v.number = n;
    return true;
  }
  if (StartsWith(lower, "hex")) {
    // "hex:" means type 3. "hex(N):" gives the hex type N, with at most eight digits inside the
    // parentheses.
    uint32_t type = 3;
    size_t colon = s.find(':');
    if (colon == std::string::npos) return false;
    std::string typeText = lower.substr(3, colon - 3);
    if (!typeText.empty()) {
      if (typeText.size() < 3 || typeText.front() != '(' || typeText.back() != ')' ||
          typeText.size() > 10)
        return false;
      type = 0;
      for (size_t i = 1; i + 1 < typeText.size(); ++i) {
        int d = HexDigit(typeText[i]);
        if (d < 0) return false;
        type = type * 16 + static_cast<uint32_t>(d);
      }
    }
    std::string bytes;
    if (!ParseHexBytes(s.substr(colon + 1), bytes)) return false;
    v = FromBytes(type, bytes, format);
    return true;
  }
  return false;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Bytes are written as lowercase hex separated by commas. Once the line passes 75 characters after
// a comma, it continues after a backslash, CRLF and two spaces, and lineLength restarts at 2 to
// count that indent.
std::string HexLine(const std::string& head, const std::string& bytes) {
  std::string out = head;
  size_t lineLength = out.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(bytes[i]));
    out += b;
    lineLength += 2;
    if (i + 1 < bytes.size()) {
      out += ',';
      ++lineLength;
      if (lineLength > 75) {
        out += "\\\r\n  ";
        lineLength = 2;
      }
    }
  }
  return out + "\r\n";
}

std::string ValueLine(const std::string& name, const Value& v) {
  // An empty name is the default value and is written as @, which Apply reads back to an empty
  // name.
  std::string head = name.empty() ? "@=" : "\"" + Escape(name) + "\"=";
  switch (v.type) {
    case Type::String: {
      bool plain = true;
      for (char c : v.text)
        if (static_cast<unsigned char>(c) < 32) plain = false;
      if (plain) return head + "\"" + Escape(v.text) + "\"\r\n";
      // Text with control characters cannot sit on one quoted line, so it is written as hex(1)
      // with its terminating NUL.
      return HexLine(head + "hex(1):", v.text + '\0');
    }
    case Type::ExpandString:
      return HexLine(head + "hex(2):", v.text + '\0');
    case Type::Dword: {
      char b[16];
      std::snprintf(b, sizeof b, "%08x", v.number);
      return head + "dword:" + b + "\r\n";
    }
    case Type::MultiString: {
      std::string bytes;
      for (const std::string& item : v.items) {
        if (item.empty()) break;  // an empty item ends the list for every reader
        bytes += item + '\0';
      }
      // The extra NUL closes the list with the double NUL that FromBytes stops at.
      bytes += '\0';
      return HexLine(head + "hex(7):", bytes);
    }
    case Type::Binary:
      return HexLine(head + "hex:", v.bytes);
    default: {
      char b[16];
      std::snprintf(b, sizeof b, "hex(%x):", static_cast<unsigned>(v.type));
      return HexLine(head + b, v.bytes);
    }
  }
}

// Writes depth first: the key header, its values in insertion order, a blank line, then each
// subkey with its name joined to the path by a backslash.
void SerializeKey(const Key& k, const std::string& path, std::string& out) {
  out += "[" + path + "]\r\n";
  for (const auto& v : k.values) out += ValueLine(v.first, v.second);
  out += "\r\n";
  for (const auto& sub : k.subkeys) SerializeKey(*sub, path + "\\" + sub->name, out);
}

}  // namespace

// A UTF-16LE byte order mark (FF FE) or a UTF-8 mark (EF BB BF) is removed and its text converted;
// any other bytes are taken as ANSI unchanged.
std::string DecodeFile(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE)
    return Utf16ToAnsi(bytes.substr(2));
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
    return Utf8ToAnsi(bytes.substr(3));
  return bytes;
}

// Returns false only when the first non-blank line is not a known header. Lines that are not
// understood are skipped silently, and the tree keeps every change made before them.
bool Apply(const std::string& text, Tree& tree) {
  std::vector<std::string> lines = Split(text, '\n');
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  size_t i = 0;
  while (i < lines.size() && TrimWhite(lines[i]).empty()) ++i;
  if (i == lines.size()) return false;
  std::string header = TrimWhite(lines[i++]);
  Format format;
  if (header == "REGEDIT4")
    format = Format::Regedit4;
  else if (header == "Windows Registry Editor Version 5.00")
    format = Format::Version5;
  else
    return false;

  Key* current = nullptr;
  for (; i < lines.size(); ++i) {
    std::string line = TrimWhite(lines[i]);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // current is cleared first, so the values under a key line that cannot be parsed are dropped
      // instead of landing in the previous key.
      current = nullptr;
      size_t close = line.rfind(']');
      if (close == std::string::npos) continue;
      std::string inner = line.substr(1, close - 1);
      bool remove = !inner.empty() && inner[0] == '-';
      std::vector<std::string> path;
      if (!Tree::FullPath(remove ? inner.substr(1) : inner, path)) continue;
      bool changed = false;
      if (remove)
        tree.Delete(path);
      else
        current = tree.Create(path, changed);
      continue;
    }
    // Long hex values go on over several lines, each ending in a backslash.
    while (line.back() == '\\' && i + 1 < lines.size() && line.find("=hex") != std::string::npos) {
      line.pop_back();
      line += TrimWhite(lines[++i]);
      if (line.empty()) break;
    }
    if (!current || line.empty()) continue;
    std::string name;
    size_t pos = 0;
    // @ names the default value, so name stays empty.
    if (line[0] == '@') {
      pos = 1;
    } else if (!ParseQuoted(line, pos, name)) {
      continue;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') continue;
    std::string rest = TrimWhite(line.substr(pos + 1));
    bool remove;
    Value v;
    if (!ParseValue(rest, format, remove, v)) continue;
    if (remove)
      current->RemoveValue(name);
    else
      current->SetValue(name, v);
  }
  return true;
}

std::string Serialize(const Tree& tree) {
  // Output is always REGEDIT4 in ANSI, even when the input file used Version 5.
  std::string out = "REGEDIT4\r\n\r\n";
  for (const auto& hive : tree.root.subkeys) SerializeKey(*hive, hive->name, out);
  return out;
}

}  // namespace zel::regfile

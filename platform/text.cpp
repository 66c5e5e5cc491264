/*
 * Case mapping, no-case comparison, trimming, splitting, leading-number parsing and code-page
 * conversion for Windows-1252 text held in std::string. Two 256-entry tables are computed at
 * compile time from LowerOf and UpperOf and drive the case work. The no-case functions (equality,
 * prefix, suffix, search and LessNoCase) all compare through the lower table, so they agree on
 * which bytes match. The conversions share kCp1252High for bytes 0x80..0x9F and treat 0xA0..0xFF
 * as equal to their code points. A character with no form on the other side becomes '?'.
 */
#include "platform/text.h"

#include <climits>

namespace zel {

namespace {

// Works on the unsigned byte so that values above 0x7F are seen as 128..255. UpperOf undoes
// exactly the bytes this function changes, so lowering and then upper-casing a letter gives back
// the original byte.
constexpr char LowerOf(unsigned char u) {
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 32);
  // Windows-1252 letters with a lower-case form (as CharLowerA does).
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char>(u + 32);
  if (u == 0x8A || u == 0x8C || u == 0x8E) return static_cast<char>(u + 16);
  if (u == 0x9F) return static_cast<char>(0xFF);
  return static_cast<char>(u);
}

constexpr char UpperOf(unsigned char u) {
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
  if (u == 0x9A || u == 0x9C || u == 0x9E) return static_cast<char>(u - 16);
  if (u == 0xFF) return static_cast<char>(0x9F);
  return static_cast<char>(u);
}

// Names are compared without case all the time (every form property, every
// listed file): a table lookup per character, built by the compiler.
struct CaseTable {
  // Indexed by the byte taken as unsigned char; each entry holds the mapped byte.
  char map[256];
};
// constexpr, so the two tables below are filled in by the compiler rather than at start-up.
template <typename F>
constexpr CaseTable MakeTable(F of) {
  CaseTable t{};
  for (int i = 0; i < 256; ++i) t.map[i] = of(static_cast<unsigned char>(i));
  return t;
}
constexpr CaseTable kLowerTable = MakeTable(LowerOf);
constexpr CaseTable kUpperTable = MakeTable(UpperOf);
constexpr const char* kLower = kLowerTable.map;
constexpr const char* kUpper = kUpperTable.map;

// The cast matters where char is signed: byte 0xC9 would otherwise be a negative index instead of
// 201.
inline char Low(char c) { return kLower[static_cast<unsigned char>(c)]; }
inline char Up(char c) { return kUpper[static_cast<unsigned char>(c)]; }

}  // namespace

char LowerAnsi(char c) { return Low(c); }

char UpperAnsi(char c) { return Up(c); }

// Maps byte for byte, so the result has the length of s.
std::string Lower(const std::string& s) {
  std::string r(s);
  for (char& c : r) c = Low(c);
  return r;
}

std::string Upper(const std::string& s) {
  std::string r(s);
  for (char& c : r) c = Up(c);
  return r;
}

// Sizes are compared first: the mapping is one byte to one byte, so strings of different length
// can never be equal without case.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Low(a[i]) != Low(b[i])) return false;
  return true;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0 && s.size() >= prefix.size();
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
  // The size test must come first: with a shorter s the subtraction would wrap, and substr would
  // throw std::out_of_range.
  return s.size() >= suffix.size() && EqualNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// A plain scan from each start position, comparing lowered bytes; FindNoCase("Data.INI", ".ini")
// stops at i = 4. An empty needle is found at from itself when from lies within s, including from
// == s.size().
size_t FindNoCase(const std::string& s, const std::string& needle, size_t from) {
  if (needle.empty()) return from <= s.size() ? from : std::string::npos;
  if (needle.size() > s.size()) return std::string::npos;
  for (size_t i = from; i + needle.size() <= s.size(); ++i) {
    size_t j = 0;
    while (j < needle.size() && Low(s[i + j]) == Low(needle[j])) ++j;
    if (j == needle.size()) return i;
  }
  return std::string::npos;
}

bool ContainsNoCase(const std::string& s, const std::string& needle) {
  return FindNoCase(s, needle) != std::string::npos;
}

// "  a b  " gives "a b"; a string of blanks only, or an empty one, gives "".
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

std::string TrimWhite(const std::string& s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// Every separator ends a part, so empty parts are kept: "a,,b" gives {"a", "", "b"}, "a," gives
// {"a", ""} and an empty s gives one empty part.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    if (p == std::string::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

// The search resumes after the inserted text, so a replacement that contains from is not replaced
// again: "a" by "aa" in "a" gives "aa" and stops. An empty from would match everywhere, so s comes
// back unchanged.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  if (from.empty()) return s;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
  return s;
}

// "  copy  a b " gives {"copy", "a", "b"}; only spaces separate words, so a tab stays inside a
// word.
std::vector<std::string> SplitBlanks(const std::string& s) {
  std::vector<std::string> words;
  for (const std::string& w : Split(s, ' '))
    if (!w.empty()) words.push_back(w);
  return words;
}

// "a.txt" passes; "..\x" fails on its backslash and "c:x" on its colon.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == '\\' || c == '/' || c == ':') return false;
  return true;
}

bool ParseIPv4(const std::string& s, uint32_t& address) {
  std::vector<std::string> parts = Split(s, '.');
  if (parts.size() != 4) return false;
  uint32_t a = 0;
  for (const std::string& p : parts) {
    if (p.empty() || p.size() > 3) return false;
    unsigned n = 0;
    for (char c : p) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 255) return false;
    a = (a << 8) | n;
  }
  address = a;
  return true;
}

// "  42abc" gives 42; "\t5" and "-3" give 0, because neither a tab nor a sign is taken; "" gives
// 0. The guard stops before v * 10 + 9 could pass LLONG_MAX, so the product never overflows.
long long LeadingNumber(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  long long v = 0;
  bool any = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    any = true;
    if (v > (LLONG_MAX - 9) / 10) return 0;  // overflow: the conversion fails
    v = v * 10 + (s[i] - '0');
  }
  if (!any) return 0;
  return v;
}

// "40000" gives 0 because it exceeds 32767; LeadingNumber never returns a negative value, so only
// the upper bound can fail here.
int16_t LeadingInt16(const std::string& s) {
  long long v = LeadingNumber(s);
  if (v < INT16_MIN || v > INT16_MAX) return 0;
  return static_cast<int16_t>(v);
}

int32_t LeadingInt32(const std::string& s) {
  long long v = LeadingNumber(s);
  if (v < INT32_MIN || v > INT32_MAX) return 0;
  return static_cast<int32_t>(v);
}

namespace {
// Windows-1252 0x80..0x9F; 0 where the code page has no character.
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

// Bytes below 0x80 are copied through; others take two or three UTF-8 bytes. Code points here come
// from a byte or a char16_t and stay below 0x10000, so four bytes are never needed. 0xE9 becomes
// 0xC3 0xA9. A 0x80..0x9F byte whose table entry is 0 keeps its own value as its code point.
std::string AnsiToUtf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    uint32_t cp = c;
    if (c >= 0x80 && c <= 0x9F) cp = kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : c;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

namespace {

// Reverses the table lookup by a linear search. A zero slot never matches, because cp 0 has
// already returned at the first test.
char AnsiOf(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] == cp) return static_cast<char>(0x80 + k);
  return '?';
}

}  // namespace

// Units are read low byte first, and an odd last byte is dropped. A high surrogate followed by a
// low one uses four bytes and gives one '?'; an unpaired surrogate gives '?', and the next unit is
// read on its own.
std::string Utf16LeToAnsi(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t unit = static_cast<unsigned char>(bytes[i]) |
                    (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
    // A surrogate pair is one character that no ANSI code page has.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      uint32_t next = static_cast<unsigned char>(bytes[i + 2]) |
                      (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 8);
      if (next >= 0xDC00 && next <= 0xDFFF) i += 2;
      out += '?';
      continue;
    }
    out += AnsiOf(unit);
  }
  return out;
}

// Two bytes per character, low byte first; a 0x80..0x9F byte with no table entry is written as its
// own value.
std::string AnsiToUtf16Le(const std::string& s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char c : s) {
    uint32_t cp = c;
    if (c >= 0x80 && c <= 0x9F && kCp1252High[c - 0x80]) cp = kCp1252High[c - 0x80];
    out += static_cast<char>(cp & 0xFF);
    out += static_cast<char>(cp >> 8);
  }
  return out;
}

// The lead byte sets the length. A stray continuation byte, or a lead of 0xF8 and above, gives '?'
// for that byte alone. A sequence cut off by the end of s gives one '?' and ends the conversion. A
// bad continuation byte gives '?', and decoding resumes at the next byte, so a valid character
// after it is kept. "caf" followed by 0xC3 0xA9 gives "caf" and 0xE9.
std::string Utf8ToAnsi(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      out += '?';
      ++i;
      continue;
    }
    if (i + len > s.size()) {
      out += '?';
      break;
    }
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    i += ok ? len : 1;
    if (!ok) {
      out += '?';
      continue;
    }
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] == cp) mapped = static_cast<char>(0x80 + k);
    out += mapped;
  }
  return out;
}

// Lowered bytes compare as unsigned, and a prefix sorts first: "abc" < "ABD" and "ab" < "ABc". Two
// strings are equivalent under this order exactly when EqualNoCase holds, so a map keyed with it
// keeps one entry per name whatever its case.
bool LessNoCase::operator()(const std::string& a, const std::string& b) const {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(Low(a[i]));
    unsigned char y = static_cast<unsigned char>(Low(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace zel

// Text helpers shared by the core and both platform layers. Text in memory is
// the ANSI code page (Windows-1252), as every file and "A" function uses it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

char LowerAnsi(char c);
char UpperAnsi(char c);
std::string Lower(const std::string& s);
std::string Upper(const std::string& s);
bool EqualNoCase(const std::string& a, const std::string& b);
bool StartsWith(const std::string& s, const std::string& prefix);
bool StartsWithNoCase(const std::string& s, const std::string& prefix);
bool EndsWithNoCase(const std::string& s, const std::string& suffix);
// Position of needle in s without regard to case, or npos.
size_t FindNoCase(const std::string& s, const std::string& needle, size_t from = 0);
bool ContainsNoCase(const std::string& s, const std::string& needle);
std::string Trim(const std::string& s);       // blanks (space) only, as VB's Trim
std::string TrimWhite(const std::string& s);  // blanks, tabs and line ends
std::vector<std::string> Split(const std::string& s, char sep);
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to);
// The words of s between blanks (runs of blanks make no empty words).
std::vector<std::string> SplitBlanks(const std::string& s);
// A name that stays inside the folder it is appended to: no separators, no
// drive, no "." or "..", no control characters, not empty.
bool IsPlainFileName(const std::string& name);
// A dotted IPv4 address ("192.168.0.10": four decimal numbers of 0 to 255,
// at most three digits each); false for anything else.
bool ParseIPv4(const std::string& s, uint32_t& address);

// The leading-number rule: leading blanks are skipped, the longest leading
// decimal number is taken (no sign; tabs are no blanks), anything else 0.
// Values beyond the range saturate to 0 (a conversion overflow fails and the
// caller falls back to its default).
long long LeadingNumber(const std::string& s);
// As above, converted to a 16-bit or 32-bit integer; 0 when it does not fit.
int16_t LeadingInt16(const std::string& s);
int32_t LeadingInt32(const std::string& s);

// Windows-1252 <-> UTF-8, for the boundaries of the Linux build (terminal,
// argv). Characters without an ANSI form become '?'.
std::string AnsiToUtf8(const std::string& s);
std::string Utf8ToAnsi(const std::string& s);

// UTF-16LE bytes (no BOM) <-> Windows-1252, for ini files saved as Unicode.
// Characters without an ANSI form become '?'.
std::string Utf16LeToAnsi(const std::string& bytes);
std::string AnsiToUtf16Le(const std::string& s);

struct LessNoCase {
  bool operator()(const std::string& a, const std::string& b) const;
};

}  // namespace zel

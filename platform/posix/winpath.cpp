/*
 * Parses Windows path text into a Path: a root (drive letter or \\server\share) plus a list of
 * names, rendered back by Text. Parse turns relative, drive-relative and rooted forms into
 * absolute ones using a current directory. AddNames then folds "." and "..", strips trailing dots
 * and blanks, and checks characters and lengths. Both '\' and '/' separate names. Errors return
 * false with a code in error.
 */
#include "platform/posix/winpath.h"

#include <cstring>

#include "platform/errors.h"

namespace zel::winpath {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Matches "c:" with or without a following separator.
bool HasDrive(const std::string& t) { return t.size() >= 2 && IsLetter(t[0]) && t[1] == ':'; }

// Separators are not listed, because the callers split on them first.
bool BadNameChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 32 || std::strchr("<>:\"|?*", c) != nullptr;
}

// Appends the names of rest to names, collapsing "." and "..".
bool AddNames(const std::string& rest, std::vector<std::string>& names, uint32_t& error) {
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    std::string name = rest.substr(i, j - i);
    i = j + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    // Windows drops trailing dots and blanks of a name.
    size_t end = name.find_last_not_of(". ");
    if (end == std::string::npos) continue;
    name.erase(end + 1);
    for (char c : name) {
      if (BadNameChar(c)) {
        error = kErrInvalidName;
        return false;
      }
    }
    if (name.size() > kMaxComponent) {
      error = kErrFilenameTooLong;
      return false;
    }
    names.push_back(name);
  }
  return true;
}

// Splits "\\server\share\rest"; rest gets what follows the share.
bool SplitUnc(const std::string& t, Path& p, std::string& rest, uint32_t& error) {
  size_t i = 2;
  size_t j = i;
  while (j < t.size() && !IsSeparator(t[j])) ++j;
  p.server = t.substr(i, j - i);
  if (j >= t.size()) {
    error = kErrBadNetPath;
    return false;
  }
  i = j + 1;
  j = i;
  while (j < t.size() && !IsSeparator(t[j])) ++j;
  p.share = t.substr(i, j - i);
  if (p.server.empty() || p.share.empty() || p.server == "." || p.server == "?") {
    error = p.server.empty() ? kErrBadPathname : kErrBadNetPath;
    if (p.server == "." || p.server == "?") error = kErrInvalidName;
    return false;
  }
  for (char c : p.server + p.share) {
    if (BadNameChar(c)) {
      error = kErrInvalidName;
      return false;
    }
  }
  p.unc = true;
  rest = j < t.size() ? t.substr(j + 1) : std::string();
  return true;
}

}  // namespace

// A path is absolute only in UNC form or as a drive with a separator; "c:x" and "\x" are not.
bool IsAbsolute(const std::string& t) {
  if (t.size() >= 2 && IsSeparator(t[0]) && IsSeparator(t[1])) return true;
  return HasDrive(t) && t.size() >= 3 && IsSeparator(t[2]);
}

std::string Path::RootText() const {
  if (unc) return "\\\\" + server + "\\" + share;
  return std::string(1, drive) + ":\\";
}

// A drive root already ends in '\', so the first name follows it directly. {a, b} on drive c gives
// "c:\a\b"; on UNC it gives "\\srv\pub\a\b". trailingSeparator is not rendered.
std::string Path::Text() const {
  std::string s = RootText();
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0 || unc) s += '\\';
    s += names[i];
  }
  return s;
}

bool Parse(const std::string& text, const std::string& currentDir, Path& out, uint32_t& error) {
  out = Path();
  error = 0;
  if (text.empty()) {
    error = kErrPathNotFound;
    return false;
  }
  std::string t = text;
  // The long-path prefix "\\?\c:\..." names the same file.
  if (t.size() >= 6 && IsSeparator(t[0]) && IsSeparator(t[1]) && t[2] == '?' && IsSeparator(t[3]) &&
      HasDrive(t.substr(4)))
    t = t.substr(4);

  std::string rest;
  if (t.size() >= 2 && IsSeparator(t[0]) && IsSeparator(t[1])) {
    if (!SplitUnc(t, out, rest, error)) return false;
  } else if (HasDrive(t) && t.size() >= 3 && IsSeparator(t[2])) {
    out.drive = t[0];
    rest = t.substr(3);
  } else {
    // Relative forms need the current directory.
    Path cur;
    uint32_t curError;
    // A missing, relative or unparsable current directory falls back to the root of drive c.
    if (currentDir.empty() || !IsAbsolute(currentDir) || !Parse(currentDir, "", cur, curError)) {
      cur = Path();
      cur.drive = 'c';
    }
    if (HasDrive(t)) {
      // "d:name": the current directory when it is on that drive, else the root.
      out.drive = t[0];
      // The |0x20 compares the letters case-insensitively. With current directory c:\work, "C:x"
      // gives c:\work\x and "d:x" gives d:\x.
      if (!cur.unc && (cur.drive | 0x20) == (t[0] | 0x20)) out.names = cur.names;
      rest = t.substr(2);
    } else if (IsSeparator(t[0])) {
      // "\x" keeps the current root but drops its names.
      out.unc = cur.unc;
      out.drive = cur.drive;
      out.server = cur.server;
      out.share = cur.share;
      rest = t.substr(1);
    } else {
      out = cur;
      out.trailingSeparator = false;
      rest = t;
    }
  }
  if (!AddNames(rest, out.names, error)) return false;
  // A trailing separator is recorded only when there are names, so "c:\" is not marked.
  out.trailingSeparator = !out.names.empty() && IsSeparator(t.back());
  // The limit applies to the rendered text, after ".." and trailing dots have been removed.
  if (out.Text().size() > kMaxPath) {
    error = kErrFilenameTooLong;
    return false;
  }
  return true;
}

}  // namespace zel::winpath

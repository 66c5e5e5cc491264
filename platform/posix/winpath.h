// Windows path syntax without any file system: making a path absolute
// against a current directory and splitting it into root and names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel::winpath {

struct Path {
  bool unc = false;
  char drive = 0;                  // drive paths: the letter as given
  std::string server;              // UNC only
  std::string share;               // UNC only
  std::vector<std::string> names;  // below the root; no ".", ".." or empty names
  bool trailingSeparator = false;  // the text ended in a separator

  // "c:\a\b", "c:\" or "\\server\share\a".
  std::string Text() const;
  std::string RootText() const;  // "c:\" or "\\server\share"
};

// Longest name of one component and of a whole path, as the ANSI functions allow.
constexpr size_t kMaxComponent = 255;
constexpr size_t kMaxPath = 259;

// Splits an absolute or relative Windows path. Relative forms ("a\b",
// "\a", "c:a") are taken against currentDir, an absolute path such as
// "c:\work" or "\\srv\share\x". Both separators count; "." and ".." collapse
// (never above the root); trailing dots and blanks of names are dropped.
// False with a Windows error code for empty paths, bad characters, a UNC
// path without share, too-long names.
bool Parse(const std::string& text, const std::string& currentDir, Path& out, uint32_t& error);

bool IsSeparator(char c);
// True when the text names a drive or UNC root ("c:\x", "\\s\x").
bool IsAbsolute(const std::string& text);

}  // namespace zel::winpath

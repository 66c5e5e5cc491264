// The private-profile engine over a file's bytes: what GetPrivateProfileStringA
// reads from them and how WritePrivateProfileStringA edits them. No file I/O
// here; platform/profile.cpp brings the bytes.
//
// Reading: lines end at CR, LF or CR LF; blanks (tab to CR, ^Z, space) around
// lines, names and values do not count. "[name]" starts a section (the text
// up to the last "]"); lines before the first section belong to none. In a
// section every other non-blank line is a key line, split at its first "=";
// a line without "=" is a key without value (it reads as missing and is not
// listed). Names match without regard to the case of ASCII letters; the
// first matching section and the first matching key in it win. A value in
// matching quotes (" or ') is returned without them. Names and values end at
// a NUL byte.
//
// Writing edits the file in place and keeps every other byte: an existing key
// line keeps its name and gets "=" and the new value; a new key goes after the
// last non-blank line of its section; a new section goes to the end of the
// file. New lines end with CR LF. Values are written as given.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zel::profile::core {

using Text = std::optional<std::string>;

// What the file system gave for the file.
enum class Source {
  kBytes,       // the file's content
  kMissing,     // no such file (an empty profile)
  kUnreadable,  // it could not be opened (folder missing, access denied)
};

// GetPrivateProfileStringA. Without a section: the section names; without a
// key: the key names of the first matching section (the default when there
// are none). out receives what the call leaves in its buffer: a value's
// characters, or a list with its NUL terminators (cut lists end with two
// NULs). Returns the character count; a cut list returns size - 2.
uint32_t Read(Source source, const std::string& bytes, const Text& section, const Text& key,
              const std::string& defaultValue, uint32_t size, std::string& out);

// One WritePrivateProfileStringA on the bytes: sets the value, deletes the key
// (no value) or deletes the section (no key). Returns true when the bytes
// changed.
bool Edit(std::string& bytes, const std::string& section, const Text& key, const Text& value);

struct Change {
  std::string section;
  Text key;
  Text value;
};

// The changes in order, with the same result as calling Edit for each, in
// one pass over the file. Returns true when the bytes changed.
bool EditAll(std::string& bytes, const std::vector<Change>& changes);

// Lines the engine has read so far: its work, for tests that bound it.
uint64_t LinesRead();

// The whole of WritePrivateProfileStringA on a file in the given state.
struct WriteResult {
  bool ok = false;
  bool store = false;  // bytes must be written to the file
  uint32_t error = 0;  // when !ok
};
WriteResult Write(Source source, std::string& bytes, const Text& section, const Text& key,
                  const Text& value);

}  // namespace zel::profile::core

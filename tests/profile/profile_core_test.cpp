/*
 * Checks the byte-level profile engine without touching any disk. Read parses a byte string as a
 * file of [section] headers and key=value lines, Edit and EditAll rewrite such bytes in place, and
 * Write uses the file's Source state to decide whether it fails and whether the result must be
 * stored. Table-driven cases run through ExpectReads and ExpectEdits. The batch tests compare
 * EditAll with Edit applied one change at a time, using random changes with a printed seed. They
 * also use the LinesRead counter to bound how many lines a batch parses.
 */
#include "platform/profile_core.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace zel::profile::core {
namespace {

using namespace std::string_literals;

// The absent Text selects the list forms of Read: no section lists the section names, and no key
// lists the key names of a section. It selects the delete forms of Edit: no key deletes the whole
// section, and no value deletes the key.
const Text kNone = std::nullopt;

// Replaces NUL, CR and LF with two-character escapes, so failure messages show line ends and list
// separators. For example, "a\0b\r\n" prints as a\0b\r\n.
std::string Visible(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\0')
      r += "\\0";
    else if (c == '\r')
      r += "\\r";
    else if (c == '\n')
      r += "\\n";
    else
      r += c;
  }
  return r;
}

// ------------------------------------------------------------ reading

struct ReadCase {
  const char* what;
  std::string file;
  Text section;
  Text key;
  std::string defaultValue;
  // size is the caller's buffer size, including room for the terminating NUL. count is the value
  // Read must return; for a single value that is the number of characters written. For example,
  // size 4 on "val1" gives count 3 and "val".
  uint32_t size;
  uint32_t count;
  std::string out;
};

void ExpectReads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    // out starts non-empty, so a Read that leaves the string untouched fails the comparison
    // instead of passing by chance.
    std::string out = "garbage";
    uint32_t n = Read(Source::kBytes, c.file, c.section, c.key, c.defaultValue, c.size, out);
    EXPECT_EQ(n, c.count) << c.what;
    EXPECT_EQ(Visible(out), Visible(c.out)) << c.what;
  }
}

TEST(ProfileRead, NamesBlanksAndFirstMatch) {
  // Both sections match "s" when ASCII case is ignored, and the first holds "a" twice. The cases
  // use this to show that the first key wins and that "b", which is only in the second section, is
  // never found.
  const std::string dup = "[s]\r\na=1\r\na=2\r\n[S]\r\na=3\r\nb=4\r\n";
  ExpectReads({
      {"plain value", "[s]\r\nk=v\r\n", "s"s, "k"s, "d", 100, 1, "v"},
      {"ASCII case does not count", "[Main]\r\nTyp=SYSTEM\r\n", "MAIN"s, "typ"s, "d", 100, 6,
       "SYSTEM"},
      {"other letters keep their case", "[\xC4nderung]\r\nk=1\r\n", "\xE4nderung"s, "k"s, "d", 100,
       1, "d"},
      {"blanks around lines, names and values", "  [ s ]  \r\n\t k \t=\t v w \t\r\n", "s"s, "k"s,
       "d", 100, 3, "v w"},
      {"the caller's names are trimmed too", "[s]\r\nk=v\r\n", " s\t"s, "\tk "s, "d", 100, 1, "v"},
      {"^Z, VT and FF are blanks", "[s]\x1a\r\n\x0bk\x0c=\x1av\x1a\r\n", "s"s, "k"s, "d", 100, 1,
       "v"},
      {"0xA0 is no blank", "[s]\r\n\xA0k=v\r\n", "s"s, "k"s, "d", 100, 1, "d"},
      {"the first matching key wins", dup, "s"s, "a"s, "d", 100, 1, "1"},
      {"only the first matching section is searched", dup, "s"s, "b"s, "d", 100, 1, "d"},
      {"text after \"]\" does not count", "[s] ; note\r\nk=v\r\n", "s"s, "k"s, "d", 100, 1, "v"},
      {"a section name ends at the last \"]\"", "[a]b]\r\nk=v\r\n", "a]b"s, "k"s, "d", 100, 1, "v"},
      {"\"[\" without \"]\" is a key line", "[s]\r\n[x=1\r\n", "s"s, "[x"s, "d", 100, 1, "1"},
      {"keys before the first section belong to none", "k=1\r\n[s]\r\n", ""s, "k"s, "d", 100, 1,
       "d"},
      {"\"[]\" is the section with the empty name", "k=1\r\n[]\r\nk=2\r\n", ""s, "k"s, "d", 100, 1,
       "2"},
      {"the value starts after the first \"=\"", "[s]\r\nk==a=b\r\n", "s"s, "k"s, "d", 100, 4,
       "=a=b"},
      {"an empty name", "[s]\r\n=v\r\n", "s"s, ""s, "d", 100, 1, "v"},
      {"comment lines are only lines", "[s]\r\n;k=v\r\n", "s"s, ";k"s, "d", 100, 1, "v"},
  });
}

TEST(ProfileRead, EmptyMissingAndQuotes) {
  // A default is trimmed of trailing blanks and loses a matching pair of outer quotes. A found
  // value is trimmed on both sides before its quotes are dropped, so k=" a " reads as " a " with
  // count 3.
  ExpectReads({
      {"empty value is not missing", "[s]\r\nk=\r\n", "s"s, "k"s, "d", 100, 0, ""},
      {"missing key", "[s]\r\nk=1\r\n", "s"s, "x"s, "d", 100, 1, "d"},
      {"missing section", "[s]\r\nk=1\r\n", "t"s, "k"s, "d", 100, 1, "d"},
      {"a key without \"=\" reads as missing", "[s]\r\nk\r\n", "s"s, "k"s, "d", 100, 1, "d"},
      {"double quotes", "[s]\r\nk=\" a \"\r\n", "s"s, "k"s, "d", 100, 3, " a "},
      {"single quotes", "[s]\r\nk='a'\r\n", "s"s, "k"s, "d", 100, 1, "a"},
      {"quotes that do not match", "[s]\r\nk=\"a'\r\n", "s"s, "k"s, "d", 100, 3, "\"a'"},
      {"one quote alone", "[s]\r\nk=\"\r\n", "s"s, "k"s, "d", 100, 1, "\""},
      {"two quotes", "[s]\r\nk=\"\"\r\n", "s"s, "k"s, "d", 100, 0, ""},
      {"quotes inside", "[s]\r\nk=a\"b\"\r\n", "s"s, "k"s, "d", 100, 4, "a\"b\""},
      {"the default loses trailing blanks", "", "s"s, "k"s, "def  ", 100, 3, "def"},
      {"and keeps leading ones", "", "s"s, "k"s, "  def", 100, 5, "  def"},
      {"a default of blanks keeps one", "", "s"s, "k"s, "   ", 100, 1, " "},
      {"the default loses its quotes", "", "s"s, "k"s, "\"q\"", 100, 1, "q"},
  });
}

TEST(ProfileRead, BufferSizes) {
  const std::string f = "[s]\r\nk=val1\r\nq=\"abcd\"\r\n";
  // For a single value that does not fit, the result is cut to size - 1 characters. A quoted value
  // loses its quotes first, so "abcd" in size 5 gives 4 characters. Sizes 1 and 0 both give 0.
  ExpectReads({
      {"fits", f, "s"s, "k"s, "d", 5, 4, "val1"},
      {"cut to size - 1", f, "s"s, "k"s, "d", 4, 3, "val"},
      {"room for the NUL only", f, "s"s, "k"s, "d", 1, 0, ""},
      {"no buffer", f, "s"s, "k"s, "d", 0, 0, ""},
      {"quotes dropped before cutting", f, "s"s, "q"s, "d", 5, 4, "abcd"},
      {"quoted and cut", f, "s"s, "q"s, "d", 3, 2, "ab"},
      {"the default is cut too", f, "s"s, "x"s, "default", 4, 3, "def"},
  });
}

TEST(ProfileRead, DamagedFiles) {
  // One value far longer than a normal line, and 4096 pseudo-random bytes. The pseudo-random bytes
  // come from a fixed multiplier, so every run sees the same content.
  std::string longValue(200000, 'x');
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xff);
  ExpectReads({
      {"LF only", "[s]\nk=v\n", "s"s, "k"s, "d", 100, 1, "v"},
      {"CR only", "[s]\rk=v\r", "s"s, "k"s, "d", 100, 1, "v"},
      {"mixed line ends", "[s]\n\rk=v\r\n", "s"s, "k"s, "d", 100, 1, "v"},
      {"no line end after the last line", "[s]\r\nk=v", "s"s, "k"s, "d", 100, 1, "v"},
      {"a NUL ends a value", "[s]\r\nk=ab\0cd\r\n"s, "s"s, "k"s, "d", 100, 2, "ab"},
      {"a NUL ends a section name", "[s\0x]\r\nk=v\r\n"s, "s"s, "k"s, "d", 100, 1, "v"},
      {"a NUL ends a key name", "[s]\r\nk\0x=v\r\n"s, "s"s, "k"s, "d", 100, 1, "v"},
      {"binary bytes around a good section", binary + "\r\n[s]\r\nk=v\r\n" + binary, "s"s, "k"s,
       "d", 100, 1, "v"},
      {"a very long line", "[s]\r\nk=" + longValue + "\r\n", "s"s, "k"s, "d", 300000, 200000,
       longValue},
      {"a very long line cut", "[s]\r\nk=" + longValue, "s"s, "k"s, "d", 50000, 49999,
       longValue.substr(0, 49999)},
  });
  // Nothing but binary: no crash, the default.
  std::string out;
  // A file of nothing but pseudo-random bytes still yields the default "d", so Read returns 1.
  EXPECT_EQ(Read(Source::kBytes, binary, "s"s, "k"s, "d", 100, out), 1u);
}

TEST(ProfileRead, Lists) {
  const std::string f =
      "[section1]\r\nname1=val1\r\nname2=\"val2\"\r\nname3\r\n;c=1\r\nname4=a\r\n[section2]\r\n"
      "[ section3 ]\r\n";
  // A list is NUL-separated names plus one final extra NUL, and the count leaves that final NUL
  // out. The three section names take 9 + 9 + 9 + 1 = 28 bytes and count 27. When the buffer is
  // too small or exactly full (28), the list counts as cut and Read returns size - 2: 14 for size
  // 16, 26 for size 28. Key lists leave out lines without "=" and ";" comment lines. An empty key
  // list, or one in a buffer of two, falls back to the quote-stripped default.
  ExpectReads({
      {"section names", f, kNone, "ignored"s, "d", 100, 27, "section1\0section2\0section3\0\0"s},
      {"sections cut: the last name shortened, two NULs", f, kNone, kNone, "d", 16, 14,
       "section1\0secti\0\0"s},
      {"sections filling the buffer exactly count as cut", f, kNone, kNone, "d", 28, 26,
       "section1\0section2\0section3\0\0"s},
      {"sections with one character to spare", f, kNone, kNone, "d", 29, 27,
       "section1\0section2\0section3\0\0"s},
      {"sections in a buffer of two", f, kNone, kNone, "d", 2, 0, "\0\0"s},
      {"no sections", "k=1\r\n", kNone, kNone, "d", 100, 0, "\0"s},
      {"key names skip lines without \"=\" and comments", f, "section1"s, kNone, "d", 100, 18,
       "name1\0name2\0name4\0\0"s},
      {"keys cut", f, "section1"s, kNone, "d", 16, 14, "name1\0name2\0na\0\0"s},
      {"keys filling the buffer exactly count as cut", f, "section1"s, kNone, "d", 19, 17,
       "name1\0name2\0name4\0\0"s},
      {"a section without keys gives the default", f, "section2"s, kNone, "d", 100, 1, "d"},
      {"a missing section gives the default", f, "nosuch"s, kNone, "\"d\"", 100, 1, "d"},
      {"a list in a buffer of two gives the default", f, "section1"s, kNone, "default", 2, 1, "d"},
      {"keys of the first section of a name only", "[s]\r\na=1\r\n[s]\r\nb=2\r\n", "S"s, kNone, "d",
       100, 2, "a\0\0"s},
      {"duplicate keys are all listed", "[s]\r\na=1\r\nA=2\r\n", "s"s, kNone, "d", 100, 4,
       "a\0A\0\0"s},
  });
}

TEST(ProfileRead, MissingAndUnreadableFiles) {
  std::string out;
  // On a missing file the default loses its quotes, so "\"def\"" gives "def" and 3. A section list
  // gives count 0 with a single NUL, and a key list gives the default.
  EXPECT_EQ(Read(Source::kMissing, "", "s"s, "k"s, "\"def\"", 100, out), 3u);
  EXPECT_EQ(out, "def");
  EXPECT_EQ(Read(Source::kMissing, "", kNone, kNone, "d", 100, out), 0u);
  EXPECT_EQ(out, "\0"s);
  EXPECT_EQ(Read(Source::kMissing, "", "s"s, kNone, "d", 100, out), 1u);
  EXPECT_EQ(out, "d");
  // A file that cannot be opened gives the default as it is (trailing blanks
  // still go).
  EXPECT_EQ(Read(Source::kUnreadable, "", "s"s, "k"s, "\"def\"  ", 100, out), 5u);
  // kUnreadable keeps the quotes but still trims the trailing blanks, giving 5 characters.
  EXPECT_EQ(out, "\"def\"");
  // The bytes are ignored unless they are the file's.
  EXPECT_EQ(Read(Source::kMissing, "[s]\r\nk=v\r\n", "s"s, "k"s, "d", 100, out), 1u);
  EXPECT_EQ(out, "d");
}

// ------------------------------------------------------------ writing

struct EditCase {
  const char* what;
  std::string before;
  std::string section;
  Text key;
  Text value;
  // before is the input to Edit and after the bytes expected from it. The key and value follow the
  // kNone rules of the delete forms.
  std::string after;
};

// Also requires Edit's return to equal whether the bytes changed, so writing an identical value
// must report false.
void ExpectEdits(const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) {
    std::string bytes = c.before;
    bool changed = Edit(bytes, c.section, c.key, c.value);
    EXPECT_EQ(Visible(bytes), Visible(c.after)) << c.what;
    EXPECT_EQ(changed, c.before != c.after) << c.what;
  }
}

TEST(ProfileEdit, SetValues) {
  // In every case here, added lines end with CR LF, whatever ends the file's other lines. A last
  // line without a line end first gets CR LF. A new key goes after the last non-blank line of its
  // section, so trailing blank lines stay before the next header. Existing lines keep their own
  // line ends.
  ExpectEdits({
      {"replaces the value, keeps every other byte", "; top\n\n[s]\r\n  k = old ; x\r\nz=1", "s",
       "K"s, "new"s, "; top\n\n[s]\r\n  k=new\r\nz=1"},
      {"keeps the line end of the line", "[s]\nk=1\nz=2\n", "s", "k"s, "2"s, "[s]\nk=2\nz=2\n"},
      {"the same value changes nothing", "[s]\r\nk = v\r\n", "s", "k"s, "v"s, "[s]\r\nk = v\r\n"},
      {"a key without \"=\" gets one", "[s]\r\nk\r\n", "s", "k"s, "v"s, "[s]\r\nk=v\r\n"},
      {"the first of duplicate keys", "[s]\r\nk=1\r\nk=2\r\n", "s", "k"s, "3"s,
       "[s]\r\nk=3\r\nk=2\r\n"},
      {"the first of duplicate sections", "[s]\r\na=1\r\n[S]\r\nk=2\r\n", "S", "k"s, "3"s,
       "[s]\r\na=1\r\nk=3\r\n[S]\r\nk=2\r\n"},
      {"a new key after the last line of its section", "[a]\r\nx=1\r\n; c\r\n\r\n\r\n[b]\r\n", "a",
       "y"s, "2"s, "[a]\r\nx=1\r\n; c\r\ny=2\r\n\r\n\r\n[b]\r\n"},
      {"a new key in an empty section", "[a]\n\n[b]\n", "a", "y"s, "2"s, "[a]\ny=2\r\n\n[b]\n"},
      {"a new key after a last line without line end", "[a]\r\nx=1", "a", "y"s, "2"s,
       "[a]\r\nx=1\r\ny=2\r\n"},
      {"a new key in a CR-only file", "[a]\rx=1\r", "a", "y"s, "2"s, "[a]\rx=1\ry=2\r\n"},
      {"a new section at the end", "[a]\r\nx=1\r\n\r\n", "b", "k"s, "v"s,
       "[a]\r\nx=1\r\n\r\n[b]\r\nk=v\r\n"},
      {"a new section after a last line without line end", "junk", "b", "k"s, "v"s,
       "junk\r\n[b]\r\nk=v\r\n"},
      {"a new section in an empty file", "", "b", "k"s, "v"s, "[b]\r\nk=v\r\n"},
      {"keys before the first section are no section's", "k=1\r\n", "", "k"s, "2"s,
       "k=1\r\n[]\r\nk=2\r\n"},
      {"values are written as given", "[s]\r\nk=1\r\n", "s", "k"s, " "s, "[s]\r\nk= \r\n"},
      {"names match trimmed; new ones lose leading blanks only", "[s]\r\n", "\t s ", " k "s, "v"s,
       "[s]\r\nk =v\r\n"},
      {"new section names lose leading blanks only", "", " t ", " k"s, "v"s, "[t ]\r\nk=v\r\n"},
      {"non-ASCII letters of another case are another name", "[\xC4]\r\nk=1\r\n", "\xE4", "k"s,
       "2"s, "[\xC4]\r\nk=1\r\n[\xE4]\r\nk=2\r\n"},
      {"names and values end at a NUL", "[s]\r\n", "s\0x"s, "k\0y"s, "v\0z"s, "[s]\r\nk=v\r\n"},
  });
}

TEST(ProfileEdit, Deletes) {
  // Deleting a key removes its one line and that line's end. Deleting a section removes its header
  // and every line up to the next header, blank and comment lines included. Unlike when setting,
  // the caller's key name is not trimmed here, so " k" does not match "k".
  ExpectEdits({
      {"a key: its line goes, nothing else", "; c\r\n[s]\r\na=1\r\n\r\nk = 2\r\nz=3\r\n", "s", "K"s,
       kNone, "; c\r\n[s]\r\na=1\r\n\r\nz=3\r\n"},
      {"a key on a last line without line end", "[s]\r\na=1\r\nk=2", "s", "k"s, kNone,
       "[s]\r\na=1\r\n"},
      {"a key without \"=\"", "[s]\r\nk\r\nz=1\r\n", "s", "k"s, kNone, "[s]\r\nz=1\r\n"},
      {"a key from the first section of the name that has it",
       "[s]\r\na=1\r\n[t]\r\nk=2\r\n[S]\r\nk=3\r\n", "s", "k"s, kNone,
       "[s]\r\na=1\r\n[t]\r\nk=2\r\n[S]\r\n"},
      {"a missing key", "[s]\r\na=1\r\n", "s", "k"s, kNone, "[s]\r\na=1\r\n"},
      {"a key in a missing section", "[s]\r\nk=1\r\n", "t", "k"s, kNone, "[s]\r\nk=1\r\n"},
      {"a key matches the caller's name as given", "[s]\r\nk=1\r\n", "s", " k"s, kNone,
       "[s]\r\nk=1\r\n"},
      {"a section: its header up to the next one",
       "[a]\r\nx=1\r\n\r\n[s]\r\nk=1\r\n; c\r\n\r\n[b]\r\n", "S", kNone, kNone,
       "[a]\r\nx=1\r\n\r\n[b]\r\n"},
      {"a section: the first of that name only", "[s]\r\na=1\r\n[s]\r\nb=2\r\n", "s", kNone,
       "ignored"s, "[s]\r\nb=2\r\n"},
      {"a section at the end of the file", "[a]\r\n[s]\r\nk=1", "s", kNone, kNone, "[a]\r\n"},
      {"a missing section", "[a]\r\n", "s", kNone, kNone, "[a]\r\n"},
  });
}

// store tells the caller the bytes must be written back. A missing file is always stored, even
// when a delete leaves it empty. An unchanged value needs no store, and an unreadable file fails.
TEST(ProfileWrite, FileStates) {
  std::string bytes = "stale";
  WriteResult r = Write(Source::kMissing, bytes, "s"s, "k"s, "v"s);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.store);
  EXPECT_EQ(bytes, "[s]\r\nk=v\r\n");

  // Deleting in a missing file creates it empty, as Windows does.
  bytes = "stale";
  r = Write(Source::kMissing, bytes, "s"s, "k"s, kNone);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.store);
  EXPECT_EQ(bytes, "");

  bytes = "[s]\r\nk=v\r\n";
  r = Write(Source::kBytes, bytes, "s"s, "k"s, "v"s);
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.store);

  r = Write(Source::kUnreadable, bytes, "s"s, "k"s, "v"s);
  EXPECT_FALSE(r.ok);

  // Without a section only the flush form succeeds.
  r = Write(Source::kBytes, bytes, kNone, "k"s, "v"s);
  // A key without a section fails with kErrFileNotFound. All three absent is the flush form: it
  // succeeds, stores nothing and leaves the bytes alone.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, kErrFileNotFound);
  r = Write(Source::kBytes, bytes, kNone, kNone, kNone);
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.store);
  EXPECT_EQ(bytes, "[s]\r\nk=v\r\n");
}

// Each value is written twice, so the second Edit replaces the line the first one added in the new
// section [Main]. Read then trims blanks and drops outer quotes, so "  padded  " reads back as
// "padded" under other letter case. The untouched [other] section must still read 1.
TEST(ProfileEdit, WrittenValuesReadBack) {
  struct Case {
    std::string value;
    std::string read;
  } cases[] = {
      {"plain", "plain"}, {"  padded  ", "padded"}, {"\"quoted\"", "quoted"},
      {"", ""},           {"a=b;c", "a=b;c"},       {"\xE4\xF6\xFC\x80", "\xE4\xF6\xFC\x80"},
  };
  for (const Case& c : cases) {
    std::string bytes = "[other]\r\nk=1\r\n";
    Edit(bytes, "Main", "Key"s, c.value);
    Edit(bytes, "Main", "Key"s, c.value);
    std::string out;
    Read(Source::kBytes, bytes, "MAIN"s, "KEY"s, "missing", 1000, out);
    EXPECT_EQ(out, c.read) << c.value;
    Read(Source::kBytes, bytes, "other"s, "k"s, "missing", 1000, out);
    EXPECT_EQ(out, "1");
  }
}

// ------------------------------------------------------------ batches

std::vector<Change> SomeChanges(std::mt19937& rng, int count, bool odd) {
  // Draws one item uniformly from the list, using the shared generator so a seed reproduces the
  // whole sequence.
  auto pick = [&](std::initializer_list<const char*> items) {
    auto it = items.begin();
    std::advance(it, rng() % items.size());
    return std::string(*it);
  };
  std::vector<Change> changes;
  for (int i = 0; i < count; ++i) {
    Change c;
    c.section = pick({"a", "A", "b", "new", " b ", "c"});
    // kind 0 (one in ten) deletes the section, 1 and 2 delete the key, and 3 to 9 set a value.
    int kind = static_cast<int>(rng() % 10);
    if (kind == 0) {
      changes.push_back(c);  // delete the section
      continue;
    }
    c.key = pick({"k", "K", "x", "y", "z", "long name", " k"});
    // In odd rounds, about one key in eight holds brackets, "=" or a line end. Such a line can
    // read back as a header or as a different key, which the batch must treat exactly as Edit
    // does.
    if (odd && rng() % 8 == 0) c.key = pick({"[k]", "a=b", "[k", " [B]", "q\r\nr"});
    if (kind > 2) {
      c.value = pick({"1", "2", "", " v ", "\"q\""});
      if (odd && rng() % 8 == 0) c.value = pick({"l1\r\nl2", "[x]", "x]"});
    }
    changes.push_back(c);
  }
  return changes;
}

TEST(ProfileEditAll, SameBytesAsEditingOneByOne) {
  const std::string files[] = {
      "",
      "[a]\r\nk=1\r\nx=2\r\n\r\n[b]\r\ny=3\r\n",
      "; head\r\nk=0\r\n[a]\r\nk=1\r\n[A]\r\nk=2\r\n[b]\r\n\r\n",
      "[a]\nk = 1\n\n; c\n[b]\ny=3",
      "[a]\rk\r[c]\r\n\r\n  ",
      "[b]\r\nz=1\r\n[a]\r\n=e\r\n[new]\r\n",
  };
  // The seed is printed through SCOPED_TRACE, so a failing round can be replayed with the same
  // generator.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 600; ++round) {
    // Cycles through the six start files. Every third round also uses the odd names and values.
    const std::string& before = files[round % (sizeof files / sizeof files[0])];
    std::vector<Change> changes =
        SomeChanges(rng, 1 + static_cast<int>(rng() % 40), round % 3 == 0);
    std::string one = before, all = before;
    bool changedOne = false;
    for (const Change& c : changes) changedOne |= Edit(one, c.section, c.key, c.value);
    bool changedAll = EditAll(all, changes);
    ASSERT_EQ(Visible(all), Visible(one)) << "round " << round << " from " << Visible(before);
    ASSERT_EQ(changedAll, changedOne) << "round " << round;
  }
}

TEST(ProfileEditAll, KeepsIndexesAcrossChanges) {
  // Each step depends on what the ones before did to the same section.
  std::vector<Change> changes = {
      {"a", "x"s, kNone},   // last key of the section goes
      {"a", "n"s, "1"s},    // goes after k now, before the blank line
      {"a", kNone, kNone},  // the whole section
      {"a", "k"s, "2"s},    // the second [A] is the first now
      {"b", "y"s, "3"s},    // a new section at the end
      {"B", "y"s, "4"s},    // the new section's key is found again
      {"b", "y"s, kNone},   // and deleted
      {"b", "z"s, "5"s},    // goes right after the header
  };
  // The first [a] loses x, gains n and is then deleted as a whole. The later [A] therefore becomes
  // the first match, and later changes must find sections by the bytes as they are after each
  // earlier step.
  std::string one = "[a]\r\nk=1\r\nx=2\r\n\r\n[A]\r\nk=0\r\n";
  std::string all = one;
  for (const Change& c : changes) Edit(one, c.section, c.key, c.value);
  EXPECT_TRUE(EditAll(all, changes));
  EXPECT_EQ(Visible(all), Visible(one));
  EXPECT_EQ(Visible(all), Visible("[A]\r\nk=2\r\n[b]\r\nz=5\r\n"));
}

// A batch reads the file once, whatever its lines hold: keys that begin
// with "[" and key lines that read back as section headers included.
TEST(ProfileEditAll, ReadsTheFileOnceWhateverTheKeys) {
  // The file is one header plus 2000 key lines. The bound kKeys + 1 in the check below therefore
  // allows a single pass over it, whatever the odd change inserted every 50 keys does to the
  // lines.
  const int kKeys = 2000;
  std::string file = "[GLOBAL]\r\n";
  for (int i = 0; i < kKeys; ++i) file += "k" + std::to_string(i) + "=0\r\n";
  struct Case {
    const char* name;
    Change odd;
  } cases[] = {
      {"a key that begins with [", {"GLOBAL", "[odd"s, "1"s}},
      {"a key line that reads as a header", {"GLOBAL", "[B]"s, "k"s}},
      {"a value that makes the line a header", {"GLOBAL", "[odd"s, "x]"s}},
  };
  for (const Case& c : cases) {
    std::vector<Change> changes;
    for (int i = 0; i < kKeys; ++i) {
      changes.push_back({"GLOBAL", "k" + std::to_string(i), std::to_string(i)});
      if (i % 50 == 0) changes.push_back(c.odd);
    }
    std::string all = file;
    uint64_t before = LinesRead();
    EditAll(all, changes);
    EXPECT_LE(LinesRead() - before, static_cast<uint64_t>(kKeys + 1)) << c.name;
    // And the result is what one write after the other gives.
    std::string one = file;
    for (const Change& ch : changes) Edit(one, ch.section, ch.key, ch.value);
    EXPECT_EQ(all, one) << c.name;
  }
}

}  // namespace
}  // namespace zel::profile::core

// Differential test of the private-profile engine against the system's
// GetPrivateProfileStringA / WritePrivateProfileStringA (Wine's kernel32 when
// the Windows tests run under Wine). Random files and operations go through
// both; every read must agree, and every write must leave the same bytes or,
// where Wine rewrites the whole file in its own layout, the same content as
// every read sees it. The seed is printed; ZEL_INIDIFF_SEED replays a run and
// ZEL_INIDIFF_TRIALS sets the number of files.
//
// Where Wine is known to differ from Windows itself, the engine follows
// Windows; those cases are listed in WindowsBehaviourWhereWineDiffers and
// kept out of the random comparison as noted in the generator.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/profile_core.h"
#include "platform/text.h"

namespace {

using zel::profile::core::Source;
using zel::profile::core::Text;
namespace core = zel::profile::core;

std::string Escape(const std::string& s, size_t limit = 400) {
  std::string r;
  for (size_t i = 0; i < s.size() && i < limit; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\r') {
      r += "\\r";
    } else if (c == '\n') {
      r += "\\n";
    } else if (c == '\\') {
      r += "\\\\";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      r += hex;
    } else {
      r += static_cast<char>(c);
    }
  }
  if (s.size() > limit) r += "...(" + std::to_string(s.size()) + " bytes)";
  return r;
}

std::string Show(const Text& t) { return t ? "\"" + Escape(*t) + "\"" : "NULL"; }

// ------------------------------------------------------------ operations

struct Op {
  enum Kind { kRead, kWrite } kind = kRead;
  Text section, key, value;
  std::string defaultValue;
  uint32_t size = 0;
};

std::string Describe(const Op& op) {
  if (op.kind == Op::kRead)
    return "Get(" + Show(op.section) + ", " + Show(op.key) + ", \"" + Escape(op.defaultValue) +
           "\", " + std::to_string(op.size) + ")";
  return "Write(" + Show(op.section) + ", " + Show(op.key) + ", " + Show(op.value) + ")";
}

// The file as our engine sees it.
struct OurFile {
  bool exists = false;
  std::string bytes;

  uint32_t Read(const Op& op, std::string& out) const {
    return core::Read(exists ? Source::kBytes : Source::kMissing, bytes, op.section, op.key,
                      op.defaultValue, op.size, out);
  }

  bool Write(const Op& op) {
    std::string next = bytes;
    core::WriteResult r =
        core::Write(exists ? Source::kBytes : Source::kMissing, next, op.section, op.key, op.value);
    if (r.store) {
      bytes = next;
      exists = true;
    }
    return r.ok;
  }
};

// The same file through kernel32.
class SystemFile {
 public:
  explicit SystemFile(std::string path) : path_(std::move(path)) {}
  ~SystemFile() {
    DeleteFileA(path_.c_str());
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path_.c_str());
  }

  void Put(const OurFile& f) {
    DeleteFileA(path_.c_str());
    if (!f.exists) return;
    HANDLE h = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    if (!f.bytes.empty())
      WriteFile(h, f.bytes.data(), static_cast<DWORD>(f.bytes.size()), &written, nullptr);
    CloseHandle(h);
  }

  OurFile Get() const {
    OurFile f;
    HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return f;
    f.exists = true;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) f.bytes.append(chunk, got);
    CloseHandle(h);
    return f;
  }

  // The count and what the call left in the buffer up to and including the
  // NUL after the counted characters.
  uint32_t Read(const Op& op, std::string& out) const {
    std::vector<char> buffer(op.size + 16, '\xcc');
    DWORD n = GetPrivateProfileStringA(op.section ? op.section->c_str() : nullptr,
                                       op.key ? op.key->c_str() : nullptr, op.defaultValue.c_str(),
                                       buffer.data(), op.size, path_.c_str());
    size_t keep = op.size == 0 ? 0 : std::min<size_t>(n + 1, op.size);
    out.assign(buffer.data(), keep);
    return n;
  }

  bool Write(const Op& op) const {
    return WritePrivateProfileStringA(
               op.section ? op.section->c_str() : nullptr, op.key ? op.key->c_str() : nullptr,
               op.value ? op.value->c_str() : nullptr, path_.c_str()) != FALSE;
  }

 private:
  std::string path_;
};

// Our count and buffer in the form SystemFile::Read gives them.
uint32_t OurRead(const OurFile& f, const Op& op, std::string& out) {
  std::string full;
  uint32_t n = f.Read(op, full);
  size_t keep = op.size == 0 ? 0 : std::min<size_t>(n + 1, op.size);
  full.resize(std::max(full.size(), keep), '\0');
  out = full.substr(0, keep);
  return n;
}

// ------------------------------------------------------------ generator

bool IsBlankChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 0x09 && u <= 0x0d) || u == 0x1a || u == 0x20;
}

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlankChar(s[b])) ++b;
  while (e > b && IsBlankChar(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// True when the file is in the layout Wine writes back (every line "[name]",
// "name=value" or "name" without blanks around, CR LF after every line, no
// blank lines, no NULs): then Wine's rewrite and our in-place edit must give
// the same bytes.
bool InWineLayout(const OurFile& f) {
  if (!f.exists) return true;
  const std::string& s = f.bytes;
  if (s.find('\0') != std::string::npos) return false;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t eol = s.find("\r\n", pos);
    if (eol == std::string::npos) return false;
    std::string line = s.substr(pos, eol - pos);
    pos = eol + 2;
    if (line.find_first_of("\r\n") != std::string::npos) return false;
    if (line.empty() || Trimmed(line) != line) return false;
    if (line[0] == '[') {
      size_t close = line.rfind(']');
      if (close != std::string::npos && close > 0) {
        std::string name = Trimmed(line.substr(1, close - 1));
        if (name.empty() || "[" + name + "]" != line) return false;
        continue;
      }
    }
    size_t eq = line.find('=');
    if (eq == 0) return false;  // empty names: Wine drops repeated ones
    if (eq != std::string::npos) {
      std::string name = Trimmed(line.substr(0, eq));
      std::string value = Trimmed(line.substr(eq + 1));
      if (name + "=" + value != line) return false;
    }
  }
  return true;
}

class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  int Below(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <size_t N>
  std::string Pick(const char* const (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

  std::string Blanks() {
    // 0xA0 and 0x85 are blanks in Unicode but not to the profile functions.
    static const char* const kBlanks[] = {" ",    "  ",   "\t",   " \t ", "\x0b",
                                          "\x0c", "\x1a", "\xa0", "\x85"};
    return Pick(kBlanks);
  }
  std::string Pad(const std::string& s, int percent) {
    std::string r = s;
    if (Chance(percent)) r = Blanks() + r;
    if (Chance(percent)) r += Blanks();
    return r;
  }

  std::string SectionName() {
    // Case variants of the same names, letters of the ANSI code page with
    // their case pairs, a "]" inside a name.
    static const char* const kNames[] = {
        "Main",         "main",         "MAIN",     "Net",      "NET", "Typ Inst", "typ inst",
        "\xc4\xd6\xdc", "\xe4\xf6\xfc", "\x9f\x8a", "\xff\x9a", "a]b", "x",        "Other"};
    return Pick(kNames);
  }
  std::string KeyName() {
    static const char* const kNames[] = {"Key",
                                         "KEY",
                                         "key",
                                         "Typ",
                                         "typ",
                                         "v1",
                                         "V1",
                                         "\xd1"
                                         "ame",
                                         "\xf1"
                                         "AME",
                                         ";c",
                                         "a b",
                                         "Zz",
                                         "[k",
                                         "k]"};
    return Pick(kNames);
  }
  std::string Value() {
    static const char* const kValues[] = {"",         "1",       "abc",      "-1",   "\"quoted\"",
                                          "'single'", "\"open",  "x\"",      "\"\"", "''",
                                          "a=b",      "x;y",     "\xe9\x80", "[b]",  "\"a'",
                                          "'",        "\"x y\"", "C:\\A\\",  "0x1A", "TRUE"};
    if (Chance(5)) return std::string(static_cast<size_t>(100 + Below(4000)), 'v');
    return Pick(kValues);
  }

  // A file of random lines; clean files are in Wine's own layout.
  OurFile File(bool& damaged) {
    OurFile f;
    damaged = false;
    if (Chance(8)) return f;  // missing
    f.exists = true;
    bool clean = Chance(40);
    static const char* const kEnds[] = {"\r\n", "\n", "\r"};
    int endStyle = clean ? 0 : Below(5);  // 0..2 one style, 3..4 mixed
    auto end = [&] { return std::string(endStyle < 3 ? kEnds[endStyle] : kEnds[Below(3)]); };
    auto line = [&](const std::string& text) {
      f.bytes += text;
      f.bytes += end();
      if (!clean && Chance(8)) f.bytes += Chance(50) ? end() : Blanks() + end();
    };
    auto keyLine = [&] {
      std::string k = KeyName(), v = Value();
      if (clean) {
        if (Chance(10)) return k;
        return k + "=" + Trimmed(v);
      }
      switch (Below(8)) {
        case 0:
          return k;  // no "="
        case 1:
          return ";" + v;
        case 2:
          return Pad(k, 60) + "=" + Pad(v, 60);
        default:
          return Pad(k, 15) + "=" + Pad(v, 15);
      }
    };
    if (Chance(20))
      for (int i = Below(3); i >= 0; --i) line(keyLine());  // before any section
    for (int s = Below(6); s > 0; --s) {
      std::string name = SectionName();
      if (clean) {
        line("[" + name + "]");
      } else {
        std::string header = "[" + Pad(name, 20) + "]";
        if (Chance(10)) header += Chance(50) ? " ; note" : "tail";
        if (Chance(4)) header = "[" + name;  // no "]": a key line
        line(Pad(header, 15));
      }
      for (int k = Below(7); k > 0; --k) line(keyLine());
    }
    if (!clean && Chance(5))
      line("k=" + std::string(static_cast<size_t>(5000 + Below(30000)), 'L'));
    if (!clean && !f.bytes.empty() && Chance(20)) {
      // No line end after the last line.
      while (!f.bytes.empty() && (f.bytes.back() == '\r' || f.bytes.back() == '\n'))
        f.bytes.pop_back();
    }
    if (!clean && Chance(10)) {
      damaged = true;  // binary bytes and NULs anywhere
      for (int i = Below(12); i >= 0; --i) {
        size_t at =
            f.bytes.empty() ? 0 : static_cast<size_t>(Below(static_cast<int>(f.bytes.size()) + 1));
        f.bytes.insert(at, 1, static_cast<char>(Chance(40) ? 0 : Below(256)));
      }
    }
    // A byte-order mark would make both sides read another encoding.
    if (f.bytes.size() >= 2 && ((f.bytes[0] == '\xff' && f.bytes[1] == '\xfe') ||
                                (f.bytes[0] == '\xfe' && f.bytes[1] == '\xff') ||
                                (f.bytes[0] == '\xef' && f.bytes[1] == '\xbb')))
      f.bytes.insert(0, "\r\n");
    return f;
  }

  uint32_t Size() {
    if (Chance(30)) return static_cast<uint32_t>(1 + Below(24));
    if (Chance(10)) return 255;
    return 65536;
  }

  Op NextOp(bool readOnly) {
    Op op;
    int pick = Below(100);
    if (readOnly && pick >= 50) pick = Below(50);
    if (pick < 50) {
      op.kind = Op::kRead;
      op.size = Size();
      static const char* const kDefaults[] = {"",      "def", "def  ",      "  def",
                                              "\"q\"", "   ", "Ungefunden", "'x'"};
      op.defaultValue = Pick(kDefaults);
      if (pick < 3) return op;  // section names
      op.section = Pad(SectionName(), 10);
      if (pick >= 10) op.key = Pad(KeyName(), 10);
      return op;
    }
    op.kind = Op::kWrite;
    op.section = Pad(SectionName(), 8);
    if (pick < 56) return op;  // delete the section
    op.key = Pad(KeyName(), 8);
    if (pick < 66) return op;  // delete the key
    std::string v = Value();
    op.value = Chance(15) ? Pad(v, 50) : v;
    return op;
  }

 private:
  std::mt19937_64 rng_;
};

// ------------------------------------------------------------ comparison

// Reads where Wine gives one character less because the buffer ends right
// before a closing quote (see WindowsBehaviourWhereWineDiffers).
int g_quoteCuts = 0;

// Compares one read; returns a description of the difference or "".
std::string CompareRead(const OurFile& ours, const SystemFile& system, const Op& op) {
  std::string a, b;
  uint32_t na = OurRead(ours, op, a);
  uint32_t nb = system.Read(op, b);
  if (na == nb && a == b) return "";
  if (op.size >= 2 && na == op.size - 1 && nb == op.size - 2 && a.compare(0, nb, b, 0, nb) == 0 &&
      b.size() == nb + 1 && b[nb] == '\0') {
    ++g_quoteCuts;
    return "";
  }
  return Describe(op) + ": ours " + std::to_string(na) + " \"" + Escape(a) + "\", system " +
         std::to_string(nb) + " \"" + Escape(b) + "\"";
}

std::vector<std::string> SplitList(const std::string& buffer) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < buffer.size()) {
    size_t z = buffer.find('\0', pos);
    if (z == std::string::npos || z == pos) break;
    names.push_back(buffer.substr(pos, z - pos));
    pos = z + 1;
  }
  return names;
}

void AddUnique(std::vector<std::string>& to, const std::vector<std::string>& from) {
  for (const std::string& s : from)
    if (std::find(to.begin(), to.end(), s) == to.end()) to.push_back(s);
}

// Everything a reader can see of the two files: the section list, the key
// list of every section named there or in the pools, every value.
std::string CompareContent(const OurFile& ours, const SystemFile& system) {
  const uint32_t kBig = 1 << 17;
  Op list;
  list.size = kBig;
  if (std::string d = CompareRead(ours, system, list); !d.empty()) return d;
  std::string buffer;
  OurRead(ours, list, buffer);
  std::vector<std::string> sections = SplitList(buffer);
  AddUnique(sections, {"Main", "Net", "Typ Inst", "\xc4\xd6\xdc", "\x9f\x8a", "a]b", "x", "Other"});
  for (const std::string& s : sections) {
    Op keys;
    keys.size = kBig;
    keys.section = s;
    keys.defaultValue = "<none>";
    if (std::string d = CompareRead(ours, system, keys); !d.empty()) return d;
    OurRead(ours, keys, buffer);
    std::vector<std::string> names = SplitList(buffer);
    AddUnique(names, {"Key", "Typ", "v1",
                      "\xd1"
                      "ame",
                      ";c", "a b", "Zz", "[k", "k]"});
    for (const std::string& k : names) {
      Op value = keys;
      value.key = k;
      if (std::string d = CompareRead(ours, system, value); !d.empty()) return d;
    }
  }
  return "";
}

uint64_t SeedFromEnvironment() {
  if (const char* s = std::getenv("ZEL_INIDIFF_SEED")) return std::strtoull(s, nullptr, 10);
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<uint64_t>(t.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32);
}

int TrialsFromEnvironment() {
  if (const char* s = std::getenv("ZEL_INIDIFF_TRIALS")) return std::atoi(s);
  return 300;
}

class IniDiff : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "zel-inidiff-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
  }
  void TearDown() override { RemoveDirectoryA(folder_.c_str()); }

  std::string Path(const std::string& name) const { return folder_ + "\\" + name; }

  std::string folder_;
};

TEST_F(IniDiff, RandomFilesAndOperationsReadAndWriteAlike) {
  // Wine turns the bytes into Unicode and back through the ANSI code page;
  // in 1252 every byte comes back as it was, as the engine keeps them.
  ASSERT_EQ(GetACP(), 1252u) << "the comparison needs the ANSI code page 1252";
  const uint64_t seed = SeedFromEnvironment();
  const int trials = TrialsFromEnvironment();
  std::printf("[ inidiff  ] seed %llu, %d files (ZEL_INIDIFF_SEED=%llu replays this run)\n",
              static_cast<unsigned long long>(seed), trials, static_cast<unsigned long long>(seed));
  RecordProperty("seed", std::to_string(seed));

  int reads = 0, byteWrites = 0, contentWrites = 0, failures = 0;
  for (int trial = 0; trial < trials && failures < 5; ++trial) {
    Generator gen(seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(trial));
    bool damaged = false;
    OurFile ours = gen.File(damaged);
    const OurFile initial = ours;
    SystemFile system(Path("t" + std::to_string(trial) + ".ini"));
    system.Put(ours);
    std::string log = "seed " + std::to_string(seed) + " file " + std::to_string(trial) +
                      (initial.exists ? " \"" + Escape(initial.bytes, 2000) + "\"" : " missing");
    auto fail = [&](const std::string& what) {
      ++failures;
      ADD_FAILURE() << log << "\n  => " << what;
    };

    for (int i = 3 + gen.Below(8); i > 0; --i) {
      // Files with NUL bytes are only read: Wine cuts names at the NUL when it
      // writes them back.
      Op op = gen.NextOp(damaged);
      log += "\n  " + Describe(op);
      if (op.kind == Op::kRead) {
        ++reads;
        if (std::string d = CompareRead(ours, system, op); !d.empty()) {
          fail(d);
          break;
        }
        continue;
      }
      OurFile before = system.Get();
      bool sameLayout =
          before.exists == ours.exists && before.bytes == ours.bytes && InWineLayout(ours);
      // Wine drops blanks at the start of a written value; Windows keeps them.
      bool keepsBlanks = op.value && !op.value->empty() && IsBlankChar((*op.value)[0]);
      // Wine creates no file for a delete in a missing one; Windows makes an
      // empty file. Both read the same from it afterwards.
      bool deleteInMissing = !ours.exists && !op.value;
      bool okOurs = ours.Write(op);
      bool okSystem = system.Write(op);
      if (okOurs != okSystem) {
        fail("result ours " + std::to_string(okOurs) + ", system " + std::to_string(okSystem));
        break;
      }
      OurFile after = system.Get();
      if (deleteInMissing) {
        if (after.exists || !ours.exists || !ours.bytes.empty()) {
          fail("delete in a missing file");
          break;
        }
        system.Put(ours);
        continue;
      }
      if (keepsBlanks && op.key && Trimmed(*op.key).compare(0, 1, "[") == 0) {
        // A key line that starts with "[" may read as a section header; with
        // the blanks kept its name differs from Wine's. Go on from our file.
        system.Put(ours);
        continue;
      }
      if (sameLayout && !keepsBlanks) {
        ++byteWrites;
        if (after.exists != ours.exists || after.bytes != ours.bytes) {
          fail("bytes differ:\n  ours   \"" + Escape(ours.bytes, 2000) + "\"\n  system \"" +
               Escape(after.bytes, 2000) + "\"");
          break;
        }
      } else {
        ++contentWrites;
        if (std::string d = CompareContent(ours, system); !d.empty()) {
          fail("content differs after the write: " + d + "\n  ours   \"" +
               Escape(ours.bytes, 2000) + "\"\n  system \"" + Escape(after.bytes, 2000) + "\"");
          break;
        }
      }
    }
  }
  std::printf(
      "[ inidiff  ] %d reads, %d writes compared byte for byte, %d by content; "
      "%d quoted values one character longer than Wine's\n",
      reads, byteWrites, contentWrites, g_quoteCuts);
}

// ------------------------------------------------------------ exceptions

struct WindowsCase {
  const char* what;
  const char* why;
  bool exists;
  std::string bytes;  // the file before
  Op op;
  // Windows' result: a read's count and buffer, or the file after a write.
  uint32_t count;
  std::string expected;
  bool fileAfter;  // a write: whether the file exists afterwards
};

Op Get(Text section, Text key, std::string def, uint32_t size) {
  Op op;
  op.kind = Op::kRead;
  op.section = std::move(section);
  op.key = std::move(key);
  op.defaultValue = std::move(def);
  op.size = size;
  return op;
}

Op Put(Text section, Text key, Text value) {
  Op op;
  op.kind = Op::kWrite;
  op.section = std::move(section);
  op.key = std::move(key);
  op.value = std::move(value);
  return op;
}

const std::string kWineSample =
    "[section1]\r\nname1=val1\r\nname2=\"val2\"\r\nname3\r\nname4=a\r\n[section2]\r\n";

std::vector<WindowsCase> WindowsCases() {
  using namespace std::string_literals;
  return {
      {"keys before the first section header belong to no section",
       "Windows skips them; Wine files them under a section with an empty name (Wine's own "
       "test marks this todo_wine)",
       true, "\r\nkey=val_no_section\r\n[]\r\nkey=val_e_section\r\n[s]\r\n=val_no_key\r\n[t]\r\n",
       Get(""s, "key"s, "", 100), 13, "val_e_section", false},
      {"a written value keeps its leading blanks",
       "Windows writes the value as given (an empty value written as one blank gives "
       "\"key= \"); Wine drops blanks at its start",
       false, "", Put("App"s, "key"s, " "s), 0, "[App]\r\nkey= \r\n", true},
      {"a write keeps the rest of the file byte for byte",
       "Windows edits the file in place (Wine's own test: NULs before the first section are "
       "kept, todo_wine); Wine writes the whole file anew from what it parsed",
       true, "Data \0 before \0 first \0 section"s, Put("section1"s, "key1"s, "string1"s), 0,
       "Data \0 before \0 first \0 section\r\n[section1]\r\nkey1=string1\r\n"s, true},
      {"comments, blank lines and spacing stay where they are",
       "as above: only the changed line is touched, a new key goes after the section's last "
       "line that is not blank",
       true, "; settings\r\n\r\n[a]\r\nx = 1\r\n\r\n[b]\r\ny=2\r\n", Put("a"s, "z"s, "3"s), 0,
       "; settings\r\n\r\n[a]\r\nx = 1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n", true},
      {"deleting a key in a missing file creates the file empty",
       "Windows creates it (Wine's own test, todo_wine); Wine creates nothing", false, "",
       Put("App"s, "key"s, std::nullopt), 0, "", true},
      {"deleting a section in a missing file creates the file empty", "as above", false, "",
       Put("App"s, std::nullopt, "string"s), 0, "", true},
      {"a cut section list ends with two NULs",
       "Windows terminates the list in the last two characters (Wine's own test, todo_wine); "
       "Wine's ANSI call leaves the last character unwritten",
       true, kWineSample, Get(std::nullopt, "name1"s, "default", 16), 14, "section1\0secti\0\0"s,
       false},
      {"a cut key list ends with two NULs", "as above", true, kWineSample,
       Get("section1"s, std::nullopt, "default", 16), 14, "name1\0name2\0na\0\0"s, false},
      {"a quoted value in a buffer that holds exactly the text inside the quotes",
       "Windows drops the quotes and then cuts to size - 1 characters; Wine cuts first and "
       "then drops the last character it copied, which takes a letter in this case",
       true, "[s]\r\nk=\"abcd\"\r\n", Get("s"s, "k"s, "", 5), 4, "abcd"s, false},
      {"the flush form (no section, key or value) succeeds",
       "Windows returns TRUE (Wine's own test, todo_wine); Wine returns FALSE", true,
       "[s]\r\nk=1\r\n", Put(std::nullopt, std::nullopt, std::nullopt), 1, "[s]\r\nk=1\r\n", true},
  };
}

TEST_F(IniDiff, WindowsBehaviourWhereWineDiffers) {
  int n = 0;
  for (const WindowsCase& c : WindowsCases()) {
    SCOPED_TRACE(c.what);
    OurFile ours;
    ours.exists = c.exists;
    ours.bytes = c.bytes;
    SystemFile system(Path("x" + std::to_string(n++) + ".ini"));
    system.Put(ours);
    std::string wine;
    if (c.op.kind == Op::kRead) {
      std::string full;
      uint32_t count = ours.Read(c.op, full);
      EXPECT_EQ(count, c.count);
      EXPECT_EQ(Escape(full), Escape(c.expected));
      std::string buffer;
      uint32_t wineCount = system.Read(c.op, buffer);
      wine = std::to_string(wineCount) + " \"" + Escape(buffer) + "\"";
    } else {
      bool ok = ours.Write(c.op);
      if (c.op.section)
        EXPECT_TRUE(ok);
      else
        EXPECT_EQ(ok, c.count == 1);
      EXPECT_EQ(ours.exists, c.fileAfter);
      EXPECT_EQ(Escape(ours.bytes), Escape(c.expected));
      bool wineOk = system.Write(c.op);
      OurFile after = system.Get();
      wine = std::string(wineOk ? "TRUE " : "FALSE ") +
             (after.exists ? "\"" + Escape(after.bytes) + "\"" : "no file");
    }
    std::printf("[ windows  ] %s\n             why: %s\n             Wine gives: %s\n", c.what,
                c.why, wine.c_str());
  }
}

// Files saved as Unicode (UTF-16LE with its byte-order mark): every read
// through the program's profile functions gives what GetPrivateProfileStringA
// gives, and after the same write both files are still Unicode and read
// alike.
TEST_F(IniDiff, UnicodeFilesReadAndWriteAlike) {
  using namespace std::string_literals;
  const char* const texts[] = {
      "[GLOBAL]\r\nTyp=PROJECT\r\nKeepOEMFiles=1\r\n",
      "[A]\r\nk=\xE4\xF6\xFC \xDF\r\n[GLOBAL]\r\n Typ = SYSTEM_Q6 \r\n",
      "\r\n[GLOBAL]\r\nTyp=UPDATE",
      "",
  };
  const std::pair<const char*, const char*> keys[] = {
      {"GLOBAL", "Typ"}, {"GLOBAL", "KeepOEMFiles"}, {"A", "k"}, {"GLOBAL", "missing"}};
  int n = 0;
  for (const char* text : texts) {
    SCOPED_TRACE(Escape(text));
    const std::string bytes = "\xFF\xFE" + zel::AnsiToUtf16Le(text);
    OurFile unicode;
    unicode.exists = true;
    unicode.bytes = bytes;
    const std::string ours = Path("u" + std::to_string(n) + ".ini");
    SystemFile system(Path("w" + std::to_string(n++) + ".ini"));
    SystemFile oursCleanUp(ours);
    system.Put(unicode);
    oursCleanUp.Put(unicode);
    auto both = [&](const char* when) {
      for (const auto& [section, key] : keys) {
        std::string mine;
        uint32_t count = zel::profile::GetString(std::string(section), std::string(key), "-",
                                                 mine, 256, ours);
        Op op;
        op.section = std::string(section);
        op.key = std::string(key);
        op.defaultValue = "-";
        op.size = 256;
        std::string theirs;
        uint32_t wineCount = system.Read(op, theirs);
        EXPECT_EQ(count, wineCount) << when << " " << section << "/" << key;
        EXPECT_EQ(Escape(mine.substr(0, count)), Escape(theirs.substr(0, wineCount)))
            << when << " " << section << "/" << key;
      }
    };
    both("before the write");
    EXPECT_TRUE(zel::profile::WriteString("GLOBAL"s, "Typ"s, "DONE"s, ours));
    Op write;
    write.kind = Op::kWrite;
    write.section = "GLOBAL"s;
    write.key = "Typ"s;
    write.value = "DONE"s;
    EXPECT_TRUE(system.Write(write));
    both("after the write");
    EXPECT_EQ(oursCleanUp.Get().bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(system.Get().bytes.substr(0, 2), "\xFF\xFE");
  }
}

}  // namespace

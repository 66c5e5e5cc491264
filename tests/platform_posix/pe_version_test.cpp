/*
 * Tests the reading of a PE image's fixed file version, either from memory through MemorySource
 * and ReadFixedVersion or from a host path through ReadFileVersion, and the script host's
 * GetFileVersion on files of the test machine. Fixture images are built with mingw when the build
 * defines their paths, and they must report 6.2.15.0. Every prefix of a fixture, and thousands of
 * randomly damaged copies, must return without reading past their end. Hand-made headers, and a
 * small valid image (Synthetic) damaged one field at a time, must fail.
 */
#include "platform/pe_version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/errors.h"
#include "platform/scripthost.h"
#include "tests/platform_posix/helpers.h"
#include "tests/support/fixture_paths.h"
#include "tests/support/test_machine.h"

namespace zel::pe {
namespace {

std::string Fixture(const char* path) { return test::ReadHost(path); }

// Text is assigned only on success, so after a failed read the caller's string keeps whatever it
// held.
bool VersionOf(const std::string& image, std::string& text) {
  FixedVersion v;
  MemorySource source(image.data(), image.size());
  if (!ReadFixedVersion(source, v)) return false;
  text = v.Text();
  return true;
}

// Each fixture is added only when its macro is defined, so the list can be empty, and every caller
// skips in that case.
std::vector<std::string> FixtureImages() {
  std::vector<std::string> images;
#ifdef ZEL_FIXTURE_PANMAIN
  images.push_back(Fixture(ZEL_FIXTURE_PANMAIN));
#endif
#ifdef ZEL_FIXTURE_PANMAIN64
  images.push_back(Fixture(ZEL_FIXTURE_PANMAIN64));
#endif
  return images;
}

TEST(PeVersion, FixturesReportTheirFixedFileVersion) {
  std::vector<std::string> images = FixtureImages();
  if (images.empty()) GTEST_SKIP() << "no mingw to build the fixtures";
  for (const std::string& image : images) {
    // More than 1024 bytes shows the fixture was really read and is not an empty or missing host
    // file.
    ASSERT_GT(image.size(), 1024u);
    std::string text;
    ASSERT_TRUE(VersionOf(image, text));
    EXPECT_EQ(text, "6.2.15.0") << "the fixed info, not the string table's 06.02.15.00";
  }
}

TEST(PeVersion, ScriptHostReadsVersionsOfWorldFiles) {
  test::TestMachine machine;
#ifdef ZEL_FIXTURE_PANMAIN
  // The file is written in lower case and read back in upper case, so this passes only if world
  // paths match without case.
  machine.WriteFile("f:\\oem\\panmain.exe", Fixture(ZEL_FIXTURE_PANMAIN));
  std::string version;
  ASSERT_TRUE(script::GetFileVersion("F:\\OEM\\PANMAIN.EXE", version));
  EXPECT_EQ(version, "6.2.15.0");
#endif
  // Files without a version resource give an empty text, missing ones fail.
  machine.WriteFile("f:\\oem\\sleep.exe", test::ReadHost("/bin/sleep"));
  machine.WriteFile("f:\\oem\\empty.dll", "");
  machine.WriteFile("f:\\oem\\text.ocx", "MZ but nothing else");
  // Each of these files opens but holds no version resource; v starts as "unset" to show that the
  // call overwrites it with an empty text.
  for (const char* path : {"f:\\oem\\sleep.exe", "f:\\oem\\empty.dll", "f:\\oem\\text.ocx"}) {
    std::string v = "unset";
    EXPECT_TRUE(script::GetFileVersion(path, v)) << path;
    EXPECT_EQ(v, "") << path;
  }
  std::string v;
  // A missing file in an existing folder gives file-not-found, while a missing folder gives
  // path-not-found.
  EXPECT_FALSE(script::GetFileVersion("f:\\oem\\missing.exe", v));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  EXPECT_FALSE(script::GetFileVersion("f:\\nofolder\\missing.exe", v));
  EXPECT_EQ(LastErrorCode(), kErrPathNotFound);
}

TEST(PeVersion, ReadsImagesOfAnotherLinker) {
  // Wine's own DLLs are PE images with several sections and languages.
  const char* dlls[] = {"/usr/lib/i386-linux-gnu/wine/i386-windows/kernel32.dll",
                        "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/kernel32.dll"};
  int seen = 0;
  for (const char* dll : dlls) {
    FixedVersion v;
    bool opened = false;
    // opened tells an absent file apart from a present file whose version could not be read, so
    // hosts without Wine don't fail.
    bool ok = ReadFileVersion(dll, v, opened);
    if (!opened) continue;
    ++seen;
    EXPECT_TRUE(ok) << dll;
    // Only a nonzero first part is required, because the exact version depends on the Wine that is
    // installed.
    EXPECT_NE(v.part[0], 0) << dll;
  }
  if (seen == 0) GTEST_SKIP() << "no Wine DLLs here";
}

TEST(PeVersion, TruncatedImagesNeverReadPastTheirEnd) {
  std::vector<std::string> images = FixtureImages();
  if (images.empty()) GTEST_SKIP() << "no mingw to build the fixtures";
  for (const std::string& image : images) {
    // One past the largest n means that no prefix has succeeded yet; afterwards it holds the
    // shortest prefix that reads.
    size_t firstGood = image.size() + 1;
    for (size_t n = 0; n <= image.size(); ++n) {
      // A copy of exactly n bytes, so a sanitizer sees any read beyond it.
      std::vector<char> cut(image.begin(), image.begin() + static_cast<long>(n));
      FixedVersion v;
      MemorySource source(cut.data(), cut.size());
      if (ReadFixedVersion(source, v)) {
        EXPECT_EQ(v.Text(), "6.2.15.0");
        if (firstGood > n) firstGood = n;
      } else {
        // Success must be monotone in length: once some prefix reads, every longer prefix must
        // read too.
        EXPECT_GT(firstGood, n) << "a longer prefix failed after a shorter one succeeded";
      }
    }
    // The full image (n == size) must succeed, so firstGood must have dropped to at most the size.
    EXPECT_LE(firstGood, image.size());
  }
}

TEST(PeVersion, DamagedImagesAreHandled) {
  std::vector<std::string> images = FixtureImages();
  if (images.empty()) GTEST_SKIP() << "no mingw to build the fixtures";
  // The fixed seed makes the 3000 rounds per image the same on every run.
  std::mt19937 random(1234);
  for (const std::string& image : images) {
    for (int round = 0; round < 3000; ++round) {
      std::string damaged = image;
      // Between 1 and 8 bytes are overwritten in each round.
      int flips = 1 + static_cast<int>(random() % 8);
      for (int i = 0; i < flips; ++i) {
        // Mostly the headers, sometimes anywhere.
        size_t limit = (random() % 4) ? std::min<size_t>(1024, damaged.size()) : damaged.size();
        damaged[random() % limit] = static_cast<char>(random());
      }
      std::string text;
      // The result is ignored because a damaged copy may still carry a valid version; only a crash
      // or a sanitizer report fails here.
      VersionOf(damaged, text);  // must return, whatever it says
    }
  }
}

TEST(PeVersion, HandMadeGarbage) {
  // Grows the string with zero bytes when the write would pass its end, and stores the value in
  // host byte order.
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    if (s.size() < at + 4) s.resize(at + 4);
    std::memcpy(&s[at], &v, 4);
  };
  std::string cases[6];
  cases[0] = "";
  cases[1] = "MZ";
  cases[2] = std::string(64, '\0');
  cases[2][0] = 'M';
  cases[2][1] = 'Z';
  put32(cases[2], 0x3C, 0xFFFFFFF0u);  // header offset far beyond the end
  cases[3] = cases[2];
  put32(cases[3], 0x3C, 0x40);
  put32(cases[3], 0x40, 0x00004550);  // "PE" and nothing after it
  // Valid MZ and PE marks followed by 0xFF bytes, so every field after the signature holds its
  // largest value.
  cases[4] = std::string(4096, '\xFF');
  cases[4][0] = 'M';
  cases[4][1] = 'Z';
  put32(cases[4], 0x3C, 0x40);
  put32(cases[4], 0x40, 0x00004550);
  // One MiB of zeros with no MZ mark at all.
  cases[5] = std::string(1 << 20, '\0');
  for (const std::string& c : cases) {
    std::string text;
    EXPECT_FALSE(VersionOf(c, text));
  }
}

// A minimal PE32 image: one section holding a resource tree
// RT_VERSION / 1 / 0x409 with a VS_VERSIONINFO of 1.2.3.4.
struct Synthetic {
  // 0x400 zero bytes: the headers sit in the first 0x200 bytes and the one section's raw data in
  // the second 0x200.
  std::string image = std::string(0x400, '\0');
  static constexpr size_t kRsrc = 0x200;  // file offset of the section (RVA 0x1000)
  // These helpers never grow the image, so every offset passed to them must stay below 0x400.
  void Put16(size_t at, uint16_t v) { std::memcpy(&image[at], &v, 2); }
  void Put32(size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); }
  Synthetic() {
    image[0] = 'M';
    image[1] = 'Z';
    // The offset at 0x3C points to the signature at 0x40; the COFF header follows at 0x44, which
    // puts the section count at 0x46, the optional header size at 0x54 and the optional header at
    // 0x58.
    Put32(0x3C, 0x40);
    Put32(0x40, 0x00004550);
    Put16(0x44, 0x14C);  // i386
    Put16(0x46, 1);      // one section
    Put16(0x54, 224);    // optional header size
    const size_t opt = 0x58;
    // 0x10B is the PE32 optional header magic; the "unknown optional header" case changes it to
    // 0x107.
    Put16(opt, 0x10B);
    // opt+92 is the data directory count in PE32, and the directories start at opt+96 with 8 bytes
    // each, so the resource entry (index 2) sits at opt+96+16.
    Put32(opt + 92, 16);
    Put32(opt + 96 + 16, 0x1000);  // resource directory
    Put32(opt + 96 + 20, 0x200);
    // The section table follows the 224-byte optional header, at 0x58+224 = 0x138.
    const size_t sec = opt + 224;
    std::memcpy(&image[sec], ".rsrc", 5);
    // VirtualSize 0x200, VirtualAddress 0x1000, raw size 0x200 and raw offset kRsrc, so RVA
    // 0x1000+x maps to file offset 0x200+x.
    Put32(sec + 8, 0x200);
    Put32(sec + 12, 0x1000);
    Put32(sec + 16, 0x200);
    Put32(sec + 20, kRsrc);
    // Each resource directory is a 16-byte header whose +12 and +14 hold the named and id entry
    // counts, followed by 8-byte entries of id and offset; a set high bit marks a subdirectory
    // offset from the section start.
    Put16(kRsrc + 14, 1);  // type level: RT_VERSION
    Put32(kRsrc + 16, 16);
    Put32(kRsrc + 20, 0x80000000u | 0x18);
    Put16(kRsrc + 0x18 + 14, 1);  // name level: 1
    Put32(kRsrc + 0x28, 1);
    Put32(kRsrc + 0x2C, 0x80000000u | 0x30);
    Put16(kRsrc + 0x30 + 14, 1);  // language level: 0x409
    // This entry's offset 0x48 has no high bit, so it points to a data entry that holds an RVA
    // (0x1060, file 0x260) and a size of 92.
    Put32(kRsrc + 0x40, 0x409);
    Put32(kRsrc + 0x44, 0x48);
    Put32(kRsrc + 0x48, 0x1000 + 0x60);  // data entry
    Put32(kRsrc + 0x4C, 92);
    const size_t info = kRsrc + 0x60;
    // The VS_VERSIONINFO header holds length 92 and value length 52, with type 0; the 16-character
    // UTF-16 key at +6 ends at +38 and is padded to +40, where the fixed info begins.
    Put16(info, 92);
    Put16(info + 2, 52);
    const char key[] = "VS_VERSION_INFO";
    for (size_t i = 0; i < sizeof key; ++i) Put16(info + 6 + 2 * i, static_cast<uint16_t>(key[i]));
    Put32(info + 40, 0xFEEF04BD);
    Put32(info + 48, (1u << 16) | 2);
    Put32(info + 52, (3u << 16) | 4);
  }
};

TEST(PeVersion, SyntheticImagesWithBrokenResourceTrees) {
  {
    std::string text;
    // Proving first that the undamaged image reads means each failure below comes from its one
    // damage.
    ASSERT_TRUE(VersionOf(Synthetic().image, text));
    EXPECT_EQ(text, "1.2.3.4");
  }
  // Offsets damaged below: kRsrc+0x2C and +0x44 are the name and language entries' offsets, +0x48
  // and +0x4C the data RVA and size, +0x62 the value length, +0x60+40 the signature, 0x58+112 the
  // resource directory RVA, 0x54 the optional header size, and 0x58 the magic.
  const struct {
    const char* what;
    void (*damage)(Synthetic&);
  } cases[] = {
      {"name level points back to the root",
       [](Synthetic& s) { s.Put32(Synthetic::kRsrc + 0x2C, 0x80000000u); }},
      {"language level points to itself",
       [](Synthetic& s) { s.Put32(Synthetic::kRsrc + 0x44, 0x80000000u | 0x30); }},
      {"huge entry counts, no version type",
       [](Synthetic& s) {
         // Counts of 0xFFFF claim far more entries than the section holds, and the first entry's
         // id becomes 3 instead of RT_VERSION.
         s.Put16(Synthetic::kRsrc + 12, 0xFFFF);
         s.Put16(Synthetic::kRsrc + 14, 0xFFFF);
         s.Put32(Synthetic::kRsrc + 16, 3);
       }},
      {"data outside every section",
       [](Synthetic& s) { s.Put32(Synthetic::kRsrc + 0x48, 0x9000); }},
      {"data longer than its section",
       [](Synthetic& s) { s.Put32(Synthetic::kRsrc + 0x4C, 0x10000); }},
      {"no fixed file info", [](Synthetic& s) { s.Put16(Synthetic::kRsrc + 0x60 + 2, 0); }},
      {"wrong signature", [](Synthetic& s) { s.Put32(Synthetic::kRsrc + 0x60 + 40, 0x12345678); }},
      {"resource directory beyond the sections", [](Synthetic& s) { s.Put32(0x58 + 112, 0x7000); }},
      {"section table beyond the file", [](Synthetic& s) { s.Put16(0x54, 0xFFF0); }},
      {"unknown optional header", [](Synthetic& s) { s.Put16(0x58, 0x107); }},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh image, so damages never add up.
    Synthetic s;
    c.damage(s);
    std::string text;
    EXPECT_FALSE(VersionOf(s.image, text)) << c.what << " gave " << text;
  }
}

}  // namespace
}  // namespace zel::pe

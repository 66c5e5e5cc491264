/*
 * Tests winpath::Parse. Parse turns Windows path text into a Path made absolute against a given
 * current directory, with '.' and '..' resolved, separators normalized and a drive or UNC server
 * and share kept as the root. Each case checks the result's Text() or the error code Parse reports
 * on failure.
 */
#include "platform/posix/winpath.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace zel::winpath {
namespace {

// One parse case: the input text, the current directory it is resolved against, and the expected
// Text().
struct Case {
  const char* text;
  const char* current;
  const char* expected;
};

TEST(WinPath, MakesPathsAbsoluteAndCollapsesDots) {
  const Case cases[] = {
      {"d:\\Velmora\\hmi_inst.ini", "c:\\work", "d:\\Velmora\\hmi_inst.ini"},
      {"D:/Velmora//x.ini", "c:\\work", "D:\\Velmora\\x.ini"},
      {"c:\\a\\.\\b\\..\\c", "c:\\work", "c:\\a\\c"},
      {"c:\\..\\..\\x", "c:\\work", "c:\\x"},
      {"x.ini", "c:\\work\\dir", "c:\\work\\dir\\x.ini"},
      {"..\\x.ini", "c:\\work\\dir", "c:\\work\\x.ini"},
      {".", "c:\\work\\dir", "c:\\work\\dir"},
      {"\\root.ini", "d:\\work\\dir", "d:\\root.ini"},
      {"c:rel\\x", "c:\\work", "c:\\work\\rel\\x"},
      {"d:rel", "c:\\work", "d:\\rel"},
      {"d:", "c:\\work", "d:\\"},
      {"c:\\", "d:\\", "c:\\"},
      {"c:\\name. . ", "c:\\", "c:\\name"},
      {"c:\\dir.\\file", "c:\\", "c:\\dir\\file"},
      {"\\\\?\\c:\\x", "d:\\", "c:\\x"},
      {"\\\\PANEL1\\d$\\VELMORA", "c:\\", "\\\\PANEL1\\d$\\VELMORA"},
      {"//PANEL1/d$/a/../b", "c:\\", "\\\\PANEL1\\d$\\b"},
      {"\\\\PANEL1\\d$\\..\\..\\x", "c:\\", "\\\\PANEL1\\d$\\x"},
      {"\\\\PANEL1\\d$", "c:\\", "\\\\PANEL1\\d$"},
      {"\\x", "\\\\srv\\sh\\dir", "\\\\srv\\sh\\x"},
      {"x", "\\\\srv\\sh\\dir", "\\\\srv\\sh\\dir\\x"},
  };
  for (const Case& c : cases) {
    Path p;
    uint32_t error = 0;
    ASSERT_TRUE(Parse(c.text, c.current, p, error)) << c.text << " error " << error;
    EXPECT_EQ(p.Text(), c.expected) << c.text << " in " << c.current;
  }
}

TEST(WinPath, KeepsTrailingSeparatorAndRoot) {
  Path p;
  uint32_t error;
  ASSERT_TRUE(Parse("c:\\dir\\", "c:\\", p, error));
  EXPECT_TRUE(p.trailingSeparator);
  // names holds only the parts below the root; the final backslash is kept as a flag.
  EXPECT_EQ(p.names, std::vector<std::string>{"dir"});
  ASSERT_TRUE(Parse("\\\\Srv\\Share\\a", "c:\\", p, error));
  EXPECT_TRUE(p.unc);
  EXPECT_EQ(p.server, "Srv");
  EXPECT_EQ(p.share, "Share");
  EXPECT_EQ(p.RootText(), "\\\\Srv\\Share");
}

TEST(WinPath, RejectsMalformedPaths) {
  const std::string longName(256, 'a');
  std::string longPath = "c:";
  // 2 + 30 × 10 = 302 characters with every name short, so the whole path is what is too long. A
  // 255-character name, 258 characters in all, is accepted in the next test.
  for (int i = 0; i < 30; ++i) longPath += "\\abcdefghi";
  // A UNC path with a server but no share fails with kErrBadNetPath, with or without a trailing
  // backslash.
  const struct {
    std::string text;
    uint32_t error;
  } cases[] = {
      {"", kErrPathNotFound},
      {"c:\\a*b", kErrInvalidName},
      {"c:\\dir\\b?.txt", kErrInvalidName},
      {"c:\\a<b", kErrInvalidName},
      {"c:\\a\"b", kErrInvalidName},
      {"c:\\a:b", kErrInvalidName},
      {"\\\\server", kErrBadNetPath},
      {"\\\\server\\", kErrBadNetPath},
      {"c:\\" + longName, kErrFilenameTooLong},
      {longPath, kErrFilenameTooLong},
  };
  for (const auto& c : cases) {
    Path p;
    uint32_t error = 0;
    EXPECT_FALSE(Parse(c.text, "c:\\", p, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(WinPath, NameOfExactly255CharactersIsAccepted) {
  Path p;
  uint32_t error;
  EXPECT_TRUE(Parse("c:\\" + std::string(255, 'n'), "c:\\", p, error));
}

}  // namespace
}  // namespace zel::winpath

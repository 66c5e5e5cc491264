// The panel list: what a hand-edited list may hold, the first bad line by
// its number, and the result file that is the list of a second run.
#include "main/panel_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel {
namespace {

// The text mixes CRLF endings, a "#" and a ";" comment line, a blank line, leading blanks, a tab
// before a value and a trailing "# the second" comment, and still yields exactly three panels, so
// each of these is skipped or split off rather than refused.
TEST(PanelList, ReadsPanelsValuesCommentsAndBlankLines) {
  PanelList list;
  std::string error;
  // The first field is the system flag: the refusal cases below show that address= is accepted
  // only when it is true.
  PanelListUse system{true, false};
  ASSERT_TRUE(ParsePanelList("# Line 4\r\n\r\nparallel=2\r\n\\\\PANEL1\r\n"
                             "  \\\\PANEL2   address=7  keep=1   # the second\r\n"
                             "; more\r\n\\\\panel-3.line4\taddress=\r\n",
                             system, list, error))
      << error;
  ASSERT_EQ(list.panels.size(), 3u);
  EXPECT_EQ(list.parallel, 2);
  EXPECT_EQ(list.panels[0].Prefix(), "\\\\PANEL1");
  // hasAddress tells a missing address= from an empty one: the third panel has hasAddress set
  // while its address is "".
  EXPECT_FALSE(list.panels[0].hasAddress);
  EXPECT_EQ(list.panels[1].address, "7");
  EXPECT_EQ(list.panels[1].keep, "1");
  EXPECT_EQ(list.panels[1].line, 5);
  EXPECT_TRUE(list.panels[2].hasAddress);
  EXPECT_EQ(list.panels[2].address, "");
  // The same list object is parsed again; with no parallel= line its parallel is expected to be
  // kDefaultParallelPanels, not the earlier 2.
  ASSERT_TRUE(ParsePanelList("\\\\PANEL1\n", PanelListUse{}, list, error));
  EXPECT_EQ(list.parallel, kDefaultParallelPanels);
}

// Panel names are compared without case (\\p1 repeats \\P1), parallel= must lie in 1 to 16, and a
// list of only comments fails with no line number.
TEST(PanelList, RefusesTheFirstBadLineByItsNumber) {
  struct Case {
    const char* text;
    bool system, qz;
    const char* error;
  } cases[] = {
      {"\\\\P1\r\nPANEL2\r\n", false, false, "line 2: \"PANEL2\" is no panel (a panel is written \\\\PANEL1)"},
      {"\\\\P1\r\n\\\\p1\r\n", false, false, "line 2: \\\\p1 is listed twice (first in line 1)"},
      {"\\\\P1 address=7\r\n", false, false, "line 1: address= is for a system transfer only"},
      {"\\\\P1 address=x\r\n", true, false, "line 1: the control address \"x\" is not a number"},
      {"\\\\P1 address=10.0.0.9\r\n", true, false, "line 1: the control address \"10.0.0.9\" is not a number"},
      {"\\\\P1 keep=yes\r\n", false, false, "line 1: keep= takes 1 (keep the panel's own configuration files) or 0, not \"yes\""},
      {"\\\\P1 adress=7\r\n", true, false, "line 1: \"adress=7\" is no value of a panel (address= and keep=)"},
      {"\\\\P1\\d$\r\n", false, false, "line 1: \"\\\\P1\\d$\" is no panel name (letters, digits, \"-\", \"_\" and \".\" after \\\\)"},
      {"\\\\\r\n", false, false, "line 1: \"\\\\\" is no panel name (letters, digits, \"-\", \"_\" and \".\" after \\\\)"},
      {"parallel=0\r\n\\\\P1\r\n", false, false, "line 1: parallel= takes a number of 1 to 16, not \"0\""},
      {"parallel=17\r\n", false, false, "line 1: parallel= takes a number of 1 to 16, not \"17\""},
      {"parallel=2\r\nparallel=3\r\n", false, false, "line 2: parallel= is given twice"},
      {"\\\\P1\r\n\\\\P2\x01\r\n", false, false, "line 2: holds a character that is no text"},
      {"# nothing\r\n\r\n", false, false, "the list names no panel"},
  };
  // Each case gets a fresh list and error string, so text left by one case cannot satisfy the
  // next.
  for (const Case& c : cases) {
    PanelList list;
    std::string error;
    EXPECT_FALSE(ParsePanelList(c.text, PanelListUse{c.system, c.qz}, list, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  PanelList list;
  std::string error;
  // With both flags set, the dotted address refused above for system alone is accepted.
  EXPECT_TRUE(ParsePanelList("\\\\P1 address=10.0.0.9\r\n", PanelListUse{true, true}, list, error)) << error;
}

TEST(PanelList, ResultFileIsTheListOfTheRestAndLiesBesideTheList) {
  // ".txt" is replaced by ".result.txt"; a name already ending in ".result.txt" is kept, so a
  // second run writes to the same file.
  EXPECT_EQ(PanelListResultFile("d:\\Line4\\panels.txt"), "d:\\Line4\\panels.result.txt");
  EXPECT_EQ(PanelListResultFile("d:\\Line4\\panels.result.txt"), "d:\\Line4\\panels.result.txt");
  // The dot in the folder "Line.4" is not taken as an extension; only the file name's is replaced.
  EXPECT_EQ(PanelListResultFile("d:\\Line.4\\panels"), "d:\\Line.4\\panels.result.txt");
  EXPECT_EQ(PanelListLogFolder("d:\\Line4\\panels.txt"), "d:\\Line4\\panels.logs");

  PanelList list;
  std::string error;
  ASSERT_TRUE(ParsePanelList("parallel=8\r\n\\\\P1\r\n\\\\P2 address=5 keep=1\r\n\\\\P3\r\n",
                             PanelListUse{true, false}, list, error));
  // The staged panel's row is written as a "#" comment holding its status and numbers, so parsing
  // the result file passes over it.
  std::vector<PanelOutcome> outcomes(3);
  outcomes[0] = {kJobStaged, 40, 1606, 1.5, ""};
  outcomes[1] = {kPanelFailed, -1, -1, 2.0, "Could not copy x"};
  outcomes[2] = {kPanelRefused, -1, -1, 0, "the panel cannot be reached at \\\\P3\\d$"};
  const std::string text = PanelResultFileText("heading", list, outcomes);
  EXPECT_NE(text.find("# \\\\P1   job staged      40         1606      1.5\r\n"), std::string::npos) << text;
  PanelList again;
  // Parsing the result text as a list returns only P2 (failed) and P3 (refused), with parallel=8
  // and P2's address= and keep= kept; the system flag is needed because P2 has an address.
  ASSERT_TRUE(ParsePanelList(text, PanelListUse{true, false}, again, error)) << error << "\n" << text;
  ASSERT_EQ(again.panels.size(), 2u);
  EXPECT_EQ(again.parallel, 8);
  EXPECT_EQ(again.panels[0].name, "P2");
  EXPECT_EQ(again.panels[0].address, "5");
  EXPECT_EQ(again.panels[0].keep, "1");
  EXPECT_EQ(again.panels[1].name, "P3");
}

}  // namespace
}  // namespace zel

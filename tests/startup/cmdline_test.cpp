/*
 * Checks the command-line parsers: the quoted network-tool form, the task-stop words, the
 * bar-separated configuration modes with their parent-window field, the leading-number rule and
 * the removal of outer quotes. Each test feeds literal lines to one parser and compares the
 * optional result, where an empty result means the form was not recognised.
 */
#include "main/cmdline.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace zel {
namespace {

// The quote must be the very first character and a known word must follow; the closing quote may
// be missing. Empty fields between bars still count, so SetNetConfigXP|1|||||LAN gives 7 fields,
// the word included.
TEST(NetToolForm, NeedsLeadingQuoteAndWord) {
  struct Case {
    const char* line;
    bool matches;
    bool get;
    size_t fields;
  } cases[] = {
      {"\"SetNetConfigXP|1|||||LAN", true, false, 7},
      {"\"setnetconfigxp|0|10.0.0.2|255.0.0.0|10.0.0.1|1|LAN|PANEL7\"", true, false, 8},
      {"\"GetNetConfig|LAN|c:\\net.ini\"", true, true, 3},
      {"\"SetNetConfig|LAN|c:\\net.ini\"", true, false, 3},
      {"SetNetConfigXP|1|||||LAN", false, false, 0},  // no quote
      {" \"SetNetConfigXP|1", false, false, 0},       // quote not at position 1
      {"\"SetNet", false, false, 0},
      {"", false, false, 0},
  };
  // Only GetNetConfig sets getNetConfig. No field may keep a quote, so the closing quote after
  // PANEL7 must be stripped.
  for (const Case& c : cases) {
    auto cmd = ParseNetToolForm(c.line);
    ASSERT_EQ(cmd.has_value(), c.matches) << c.line;
    if (!cmd) continue;
    EXPECT_EQ(cmd->getNetConfig, c.get) << c.line;
    EXPECT_EQ(cmd->fields.size(), c.fields) << c.line;
    for (const std::string& f : cmd->fields) EXPECT_EQ(f.find('"'), std::string::npos);
  }
}

// Task-stop words match in exact case and only at position 0, but text may follow the word, as
// "Brevant x" shows.
TEST(TaskStopForm, ExactCaseAtTheStart) {
  EXPECT_EQ(ParseTaskStopForm("Standalone")->sectionPrefix, "TASKSTOP_Alone_");
  EXPECT_EQ(ParseTaskStopForm("Brevant x")->endLine, "ZELNAME END (Brevant)");
  EXPECT_FALSE(ParseTaskStopForm("standalone"));
  EXPECT_FALSE(ParseTaskStopForm("BREVANT"));
  EXPECT_FALSE(ParseTaskStopForm(" Standalone"));
}

// Mode words match in any case, but a bar must follow. The exception is TransferSystemVersionOLD,
// which matches alone while TransferSystemVersionNew alone does not.
TEST(ConfigMode, WordsInAnyCaseInTableOrder) {
  struct Case {
    const char* line;
    std::optional<ConfigMode> mode;
  } cases[] = {
      {"TransferSystem|0|\\\\PANEL1|0|c:\\l.txt", ConfigMode::TransferSystem},
      {"transfersystem|0", ConfigMode::TransferSystem},
      {"TransferSystemVersionNew|0", ConfigMode::TransferSystemVersionNew},
      {"TransferSystemVersionOLD", ConfigMode::TransferSystemVersionOLD},
      {"TransferSystemVersionNew", std::nullopt},  // the bar must follow the word
      {"TransferSystem", std::nullopt},
      {"MAKENEWPROJECT|12|p", ConfigMode::MakeNewProject},
      {"TransferProject|1|\\\\P|l.txt|1", ConfigMode::TransferProject},
      {"UpdateProject|1|c:\\p\\|l|L", ConfigMode::UpdateProject},
      {"DEBUG TransferSystem|0", std::nullopt},
      {"-Desktop", std::nullopt},
  };
  for (const Case& c : cases) {
    auto cmd = ParseConfigMode(c.line);
    ASSERT_EQ(cmd.has_value(), c.mode.has_value()) << c.line;
    if (cmd) {
      EXPECT_EQ(cmd->mode, *c.mode) << c.line;
    }
  }
}

// Field 1 goes through the leading-number rule, so "  4711xyz" gives 4711. Fields count from the
// mode word at 0, and indices past the last field give an empty string. TransferSystemVersionOLD
// and MakeNewProject expect parentWindow 0 whatever field 1 holds.
TEST(ConfigMode, FieldsAndParentWindow) {
  auto cmd = ParseConfigMode("TransferSystem|  4711xyz|\\\\PANEL1|3|lang.txt");
  ASSERT_TRUE(cmd);
  EXPECT_EQ(cmd->parentWindow, 4711);
  EXPECT_EQ(cmd->Field(2), "\\\\PANEL1");
  EXPECT_EQ(cmd->Field(5), "");  // missing fields read as empty
  EXPECT_EQ(cmd->Field(6), "");
  EXPECT_EQ(ParseConfigMode("TransferSystemVersionOLD|99")->parentWindow, 0);
  EXPECT_EQ(ParseConfigMode("MakeNewProject|abc")->parentWindow, 0);
}

// Numbers are read by one rule: blanks before it are skipped, then the
// longest run of decimal digits; no sign, no tab, anything else gives 0.
TEST(LeadingNumberRule, BlanksOnlyAndNoSign) {
  struct Case {
    const char* text;
    long long value;
  } cases[] = {{"12", 12},   {"  12abc", 12}, {"007", 7}, {"", 0},      {"abc", 0},
               {"-1", 0},    {"+12", 0},      {"\t5", 0}, {" -3", 0},  {"1 2", 1},
               {"99999999999999999999", 0}};
  // Each text is checked by LeadingNumber itself and again as field 1 of a TransferProject line,
  // so both must follow one rule. Twenty nines expect 0, and "1 2" stops at the blank.
  for (const Case& c : cases) {
    EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
    std::string line = std::string("TransferProject|") + c.text + "|\\\\PANEL1";
    EXPECT_EQ(ParseConfigMode(line)->parentWindow, c.value) << c.text;
  }
}

// At most one quote goes from each end, so inner quotes stay, and a missing opening quote still
// drops the closing one.
TEST(ConfigMode, OuterQuotesDroppedOnePerSide) {
  EXPECT_EQ(DropOuterQuotes("\"UpdateProject|1|\"c:\\p\"\""), "UpdateProject|1|\"c:\\p\"");
  EXPECT_EQ(DropOuterQuotes("\""), "");
  EXPECT_EQ(DropOuterQuotes("a\""), "a");
  EXPECT_EQ(DropOuterQuotes(""), "");
}

}  // namespace
}  // namespace zel

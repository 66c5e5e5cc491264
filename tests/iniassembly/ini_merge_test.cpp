/*
 * Tests the INI fragment merge helpers on a simulated machine. ParseIniFragment turns lines into
 * section/key/value entries and collects broken headers; MergeIniFile writes those entries into a
 * target, RemoveIniEntries deletes the keys they name, and AppendFileToOrgFile appends raw lines.
 * Failures go to the form's lblError as a report ending in " Line=N". WriteIniDataFromFileToFile's
 * single-pass rewrite and profile::WriteStrings' batch are checked byte for byte against applying
 * each entry with profile::WriteString. On Linux an inotify watch counts how often a 50-entry
 * merge replaces its target.
 */
#include "iniassembly/ini_merge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/posix/world.h"
#endif

#include "platform/files.h"
#include "platform/forms.h"
#include "platform/profile.h"
#include "platform/profile.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

class IniMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    form.Add("lblError", "TextBox", {{"Visible", "False"}, {"Text", ""}});
    State().ProgressForm = &form;
  }
  void TearDown() override { ResetState(); }
  std::string Errors() { return form.Get("lblError", "Text"); }
  test::TestMachine machine;
  ui::Form form{"TestInstaller"};
};

// Lines before the first header are dropped, as are ";" comments, lines without "=" and empty
// lines. " [B]=k" starts with a blank, so it is a key named "[B]" and not a header. Text after "]"
// is ignored. Duplicate keys are all kept in order. "[C" is reported as bad yet still names the
// section for "c=3".
TEST_F(IniMergeTest, FragmentLinesAreClassifiedByTheirFirstCharacter) {
  std::vector<std::string> bad;
  std::vector<IniEntry> entries = ParseIniFragment(
      {"before=ignored", "[A]", "x = 1", ";y=2", "z=", " [B]=k", "no equals sign", "",
       "[B] trailing", "k =  \"q v\" ; note  ", "dup=1", "dup=2", "[C", "c=3", "\tt\t=\tv"},
      &bad);
  std::vector<std::string> got;
  for (const IniEntry& e : entries) got.push_back(e.Section + "|" + e.Key + "|" + e.Value);
  EXPECT_EQ(got, (std::vector<std::string>{"A|x|1", "A|z|", "A|[B]|k", "B|k|\"q v\" ; note",
                                           "B|dup|1", "B|dup|2", "C|c|3",
                                           "C|\tt\t|\tv"}));  // only blanks are trimmed
  EXPECT_EQ(bad, (std::vector<std::string>{"[C"}));
}

TEST_F(IniMergeTest, MergeWritesEntriesIntoTheTarget) {
  // The entry before any section and the comment are dropped, and each entry is written back as
  // "key=value" with no blanks around the "=".
  machine.WriteFile("d:\\src.ini", "x=0\r\n[A]\r\nx = 1\r\n;y=2\r\nz=\r\n");
  MergeIniFile("d:\\src.ini", "d:\\t.ini");
  EXPECT_EQ(machine.ReadFile("d:\\t.ini"), "[A]\r\nx=1\r\nz=\r\n");

  // Names match without regard to case; the existing key gets the value.
  machine.WriteFile("d:\\t.ini", "[A]\r\nx=1\r\nw=0\r\n");
  machine.WriteFile("d:\\src.ini", "[a]\r\nX=2\r\n");
  MergeIniFile("d:\\src.ini", "d:\\t.ini");
  EXPECT_EQ(ReadIni("A", "x", "", "d:\\t.ini"), "2");
  EXPECT_EQ(ReadIni("A", "w", "", "d:\\t.ini"), "0");

  // Quotes and trailing comments stay part of the value; the later duplicate wins.
  machine.WriteFile("d:\\src.ini", "[S]\r\nk =  \"a b\" ; c  \r\nd=1\r\nd=2\r\n");
  MergeIniFile("d:\\src.ini", "d:\\q.ini");
  EXPECT_EQ(machine.ReadFile("d:\\q.ini"), "[S]\r\nk=\"a b\" ; c\r\nd=2\r\n");

  // Fragments with LF line ends count line by line as well.
  machine.WriteFile("d:\\lf.ini", "[L]\na=1\nb=2\n");
  MergeIniFile("d:\\lf.ini", "d:\\lfout.ini");
  EXPECT_EQ(machine.ReadFile("d:\\lfout.ini"), "[L]\r\na=1\r\nb=2\r\n");
  EXPECT_EQ(Errors(), "");
}

// Only the key's section and name matter, not its value. "w" is listed under Q, so A's w stays,
// and an absent key is ignored.
TEST_F(IniMergeTest, RemoveDeletesTheNamedKeys) {
  machine.WriteFile("d:\\t.ini", "[A]\r\nx=5\r\nw=6\r\n");
  machine.WriteFile("d:\\src.ini", "[A]\r\nx=anything\r\nnot_there=1\r\n[Q]\r\nw=1\r\n");
  RemoveIniEntries("d:\\src.ini", "d:\\t.ini");
  EXPECT_EQ(machine.ReadFile("d:\\t.ini"), "[A]\r\nw=6\r\n");

  RemoveIniEntries("d:\\src.ini", "d:\\missing.ini");
  EXPECT_FALSE(machine.Exists("d:\\missing.ini"));
  EXPECT_EQ(Errors(), "");
}

// A missing source changes nothing, creates nothing and reports nothing, for all three helpers.
TEST_F(IniMergeTest, MissingSourceIsSilent) {
  machine.WriteFile("d:\\t.ini", "[A]\r\nx=1\r\n");
  MergeIniFile("d:\\none.ini", "d:\\t.ini");
  MergeIniFile("d:\\none.ini", "d:\\new.ini");
  RemoveIniEntries("d:\\none.ini", "d:\\t.ini");
  AppendFileToOrgFile("d:\\none.ini", "d:\\t.ini");
  EXPECT_EQ(machine.ReadFile("d:\\t.ini"), "[A]\r\nx=1\r\n");
  EXPECT_FALSE(machine.Exists("d:\\new.ini"));
  EXPECT_EQ(form.Get("lblError", "Visible"), "False");
}

TEST_F(IniMergeTest, FailuresAreReportedAndTheMergeGoesOn) {
  // A header without "]" is reported; the rest of the line names the section.
  machine.WriteFile("d:\\src.ini", "[Open\r\nk=1\r\n");
  MergeIniFile("d:\\src.ini", "d:\\t.ini");
  EXPECT_EQ(ReadIni("Open", "k", "", "d:\\t.ini"), "1");
  EXPECT_NE(Errors().find("\r\nWriteIniDataFromFileToFile: "), std::string::npos);
  EXPECT_NE(Errors().find("[Open Line=40"), std::string::npos);

  // A target that cannot be written.
  machine.WriteFile("d:\\src.ini", "[A]\r\nk=1\r\n");
  MergeIniFile("d:\\src.ini", "d:\\no\\folder\\t.ini");
  EXPECT_THAT(Errors(), ::testing::EndsWith(" Line=50"));

  machine.WriteFile("d:\\ro.ini", "[A]\r\nk=0\r\n");
  ASSERT_TRUE(files::SetAttributes("d:\\ro.ini", files::kReadOnly));
  // Cleared so that the " Line=50" checked next comes from the read-only target and not from the
  // missing folder.
  form.Set("lblError", "Text", "");
  MergeIniFile("d:\\src.ini", "d:\\ro.ini");
  EXPECT_EQ(machine.ReadFile("d:\\ro.ini"), "[A]\r\nk=0\r\n");
  EXPECT_THAT(Errors(), ::testing::EndsWith(" Line=50"));
}

// Appending: the source's lines start on a new line and end with a line end.
TEST_F(IniMergeTest, AppendAddsTheSourceLinesOnANewLine) {
  // A line end is always written before the source, even after a target that already ends with
  // one, and every source line gets CR LF. Example: "old" plus "l1\r\nl2" gives
  // "old\r\nl1\r\nl2\r\n". An empty source adds only the line end.
  struct Case {
    const char* target;  // nullptr: missing
    const char* source;
    const char* result;
  } cases[] = {
      {"old\r\n", "l1\r\nl2\r\n", "old\r\n\r\nl1\r\nl2\r\n"},
      {"old", "l1\r\nl2", "old\r\nl1\r\nl2\r\n"},
      {nullptr, "l1\nl2\n", "\r\nl1\r\nl2\r\n"},
      {"old\r\n", "", "old\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Deleted each time so that the nullptr case really starts without a target.
    files::DeleteFile("d:\\t.txt");
    if (c.target) machine.WriteFile("d:\\t.txt", c.target);
    machine.WriteFile("d:\\s.txt", c.source);
    AppendFileToOrgFile("d:\\s.txt", "d:\\t.txt");
    EXPECT_EQ(machine.ReadFile("d:\\t.txt"), c.result);
  }
  EXPECT_EQ(Errors(), "");

  AppendFileToOrgFile("d:\\s.txt", "d:\\no\\t.txt");
  EXPECT_EQ(Errors().find("\r\nAppendFileToOrgFile: "), 0u);
  EXPECT_THAT(Errors(), ::testing::EndsWith(" Line=30"));
}

// The one-pass merge must leave exactly what one private-profile write per
// entry leaves.
TEST_F(IniMergeTest, OnePassMergeEqualsWritingEntryByEntry) {
  // The target has k0..k49=old. The fragment sets the same keys in reverse order and upper case
  // (K49 first). Every seventh i (0, 7, ..., 49) it switches to an Other section and back to
  // [Big]. The merge must therefore match names without regard to case and cannot rely on the
  // keys' order.
  std::string manyKeys, manyEntries;
  for (int i = 0; i < 50; ++i) {
    manyKeys += "k" + std::to_string(i) + "=old\r\n";
    manyEntries += "K" + std::to_string(49 - i) + " = new" + std::to_string(i) + "\r\n";
    if (i % 7 == 0)
      manyEntries += "[Other" + std::to_string(i) + "]\r\nn=" + std::to_string(i) + "\r\n[Big]\r\n";
  }
  struct Case {
    const char* name;
    std::optional<std::string> target;  // none: missing
    std::string fragment;
  } cases[] = {
      {"case-differing names", "[Sec]\r\nKey=1\r\nother=2\r\n",
       "[SEC]\r\nkey=2\r\nKEY=3\r\nOTHER=\r\n[sec]\r\nnew=4\r\n"},
      {"duplicate keys in the target", "[A]\r\nx=1\r\nx=2\r\ny=0\r\n", "[A]\r\nx=9\r\nx=8\r\n"},
      {"duplicate sections", "[A]\r\nx=1\r\n[B]\r\nb=1\r\n[a]\r\ny=1\r\n",
       "[A]\r\ny=5\r\nz=6\r\n[B]\r\nb=2\r\n"},
      {"new sections and keys", "; head\r\n[A]\r\nx=1\r\n\r\n\r\n[B]\r\n; c\r\nb=1\r\n\r\n",
       "[A]\r\nnew=1\r\n[C]\r\nc=1\r\nc2=2\r\n[B]\r\nb2=2\r\n[C]\r\nc=3\r\n"},
      {"missing target", std::nullopt, "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n"},
      {"no line end at the end", "[A]\r\nx=1", "[A]\r\ny=2\r\n[B]\r\nz=3\r\n"},
      {"LF line ends and blanks", "[ A ]\nx = 1\n[B]\n", "[A]\r\nx=2\r\n[ B ]\r\ny = 3\r\n"},
      {"unchanged values", "[A]\r\nx=1\r\n", "[A]\r\nx=1\r\n"},
      {"keys that look like headers", "[A]\r\nx=1\r\n", "[A]\r\n [k=1\r\n\t[j = 2\r\n"},
      {"empty target", "", "[A]\r\nx=\r\n"},
      {"fifty entries", "[Big]\r\n" + manyKeys, "[Big]\r\n" + manyEntries},
  };
  for (bool remove : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (remove ? " (remove)" : " (merge)"));
      files::DeleteFile("d:\\one\\t.ini");
      files::DeleteFile("d:\\each\\t.ini");
      machine.WriteFile("d:\\one\\src.ini", c.fragment);
      if (c.target) {
        machine.WriteFile("d:\\one\\t.ini", *c.target);
        machine.WriteFile("d:\\each\\t.ini", *c.target);
      } else {
        // Gives the missing-target case a d:\each folder, just as src.ini gives one to d:\one, so
        // either side can create t.ini.
        machine.WriteFile("d:\\each\\keep", "");
      }

      WriteIniDataFromFileToFile("d:\\one\\src.ini", "d:\\one\\t.ini", remove);

      std::vector<std::string> lines;
      ASSERT_TRUE(ReadLines("d:\\one\\src.ini", lines));
      // In remove mode a missing target is not written entry by entry, because a single-key
      // deletion would create the file while the one-pass removal leaves it missing.
      if (!remove || files::FileExists("d:\\each\\t.ini")) {
        for (const IniEntry& e : ParseIniFragment(lines))
          ASSERT_TRUE(profile::WriteString(
              e.Section, e.Key, remove ? std::nullopt : std::optional(e.Value), "d:\\each\\t.ini"));
      }

      EXPECT_EQ(machine.Exists("d:\\one\\t.ini"), machine.Exists("d:\\each\\t.ini"));
      EXPECT_EQ(machine.ReadFile("d:\\one\\t.ini"), machine.ReadFile("d:\\each\\t.ini"));
    }
  }
  EXPECT_EQ(Errors(), "");
}

#ifdef __linux__
// Counts how often a file of a host folder is written or renamed into place.
class ReplaceCounter {
 public:
  explicit ReplaceCounter(const std::string& hostFolder)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, hostFolder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~ReplaceCounter() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  // Drains the non-blocking descriptor until read returns no data, so each call counts only the
  // events since the previous one. Each event is a header followed by len name bytes; events with
  // len 0 carry no name and are skipped.
  int Count(const std::string& name) {
    int count = 0;
    alignas(inotify_event) char buf[8192];
    for (;;) {
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return count;
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if (e->len && name == e->name) ++count;
        p += sizeof(inotify_event) + e->len;
      }
    }
  }

 private:
  int fd_;
};

// Fifty changed entries must give one write or rename of t.ini, not one per entry, for both the
// merge and the removal.
TEST_F(IniMergeTest, AFiftyEntryFragmentReplacesTheTargetOnce) {
  std::string target = "[Big]\r\n", fragment = "[Big]\r\n";
  for (int i = 0; i < 50; ++i) {
    target += "k" + std::to_string(i) + "=old\r\n";
    fragment += "k" + std::to_string(i) + "=new\r\n";
  }
  machine.WriteFile("d:\\work\\t.ini", target);
  machine.WriteFile("d:\\src.ini", fragment);
  std::string host;
  // Maps the simulated d:\work path to the host folder that inotify can watch.
  ASSERT_TRUE(world::ToHostPath("d:\\work", host));
  ReplaceCounter counter(host);
  ASSERT_TRUE(counter.Ok());
  MergeIniFile("d:\\src.ini", "d:\\work\\t.ini");
  EXPECT_EQ(counter.Count("t.ini"), 1);
  EXPECT_EQ(ReadIni("Big", "k49", "", "d:\\work\\t.ini"), "new");

  RemoveIniEntries("d:\\src.ini", "d:\\work\\t.ini");
  EXPECT_EQ(counter.Count("t.ini"), 1);
  // Removing every key leaves the section header behind.
  EXPECT_EQ(machine.ReadFile("d:\\work\\t.ini"), "[Big]\r\n");
}
#endif

TEST_F(IniMergeTest, BatchWriteFollowsTheSingleWriteOnSectionDeletesAndEmptyBatches) {
  machine.WriteFile("d:\\a.ini", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
  machine.WriteFile("d:\\b.ini", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
  // The changes cover a section matched without regard to case ("b"), a section deletion (key
  // nullopt), a re-creation of the deleted section, and a key deletion (value nullopt). The batch
  // result must equal the result of applying each change on its own.
  std::vector<profile::core::Change> changes = {{"b", std::string("y"), std::string("3")},
                                                {"A", std::nullopt, std::nullopt},
                                                {"A", std::string("n"), std::string("1")},
                                                {"B", std::string("y"), std::nullopt}};
  ASSERT_TRUE(profile::WriteStrings(changes, "d:\\a.ini"));
  for (const auto& c : changes)
    ASSERT_TRUE(profile::WriteString(c.section, c.key, c.value, "d:\\b.ini"));
  EXPECT_EQ(machine.ReadFile("d:\\a.ini"), machine.ReadFile("d:\\b.ini"));

  // A deletion alone creates a missing file, as the single write does.
  changes = {{"A", std::string("x"), std::nullopt}};
  ASSERT_TRUE(profile::WriteStrings(changes, "d:\\c.ini"));
  ASSERT_TRUE(profile::WriteString("A", std::string("x"), std::nullopt, "d:\\d.ini"));
  EXPECT_EQ(machine.Exists("d:\\c.ini"), machine.Exists("d:\\d.ini"));

  // An empty batch succeeds and creates no file.
  EXPECT_TRUE(profile::WriteStrings({}, "d:\\e.ini"));
  EXPECT_FALSE(machine.Exists("d:\\e.ini"));
}

}  // namespace
}  // namespace zel

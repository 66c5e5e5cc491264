/*
 * Checks process lookup: ProcessInfo's Compare and CompareEx on path, name and id,
 * TerminateFirstMatch driven by an injected end function, and the live process table searched for
 * this test's own process. Make fills a ProcessInfo from an id and a full path, taking the name
 * from the path's executable part.
 */
#include "process/process_info.h"

#include <gtest/gtest.h>

#include "platform/system.h"
#include "platform/text.h"

namespace zel {
namespace {

ProcessInfo Make(int32_t id, const std::string& path) {
  ProcessInfo p;
  p.ProzessID = id;
  p.ProcessDirName = path;
  p.ProcessName = ExecutableName(path);
  return p;
}

TEST(ProcessInfo, CompareAndCompareEx) {
  ProcessInfo a = Make(7, "c:\\RunOEM\\Seq\\zelname.exe");
  ProcessInfo same = Make(7, "C:\\RUNOEM\\SEQ\\ZELNAME.EXE");
  ProcessInfo longer = Make(8, "c:\\RunOEM\\Seq\\zelname.exe.bak");
  ProcessInfo parent = Make(7, "c:\\RunOEM\\zelname.exe");
  // Compare ignores case: the all-upper path equals the original, while the name with ".bak"
  // appended does not.
  EXPECT_TRUE(a.Compare(same));
  EXPECT_FALSE(a.Compare(longer));
  // With flags 0 nothing is required, so even a different id and name match; -1 gives the same
  // results as Compare.
  struct Case {
    const ProcessInfo& other;
    int16_t flags;
    bool result;
  } cases[] = {
      {same, -1, true},       {longer, -1, false},
      {longer, 1, true},      // other's name contains ours
      {longer, 0x101, false}, // names equal required
      {longer, 5, false},     // ids differ
      {parent, 2, false},     // our folder path must contain the other's whole path
      {same, 0x203, true},    {longer, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(a.CompareEx(c.other, c.flags), c.result) << c.flags << " " << c.other.ProcessDirName;
}

std::vector<uint32_t> g_terminateCalls;
// Records every id it is asked to end and reports failure only for id 2, so the test sees which
// matches were tried and in what order.
bool EndsAllButTwo(uint32_t id) {
  g_terminateCalls.push_back(id);
  return id != 2;
}

// A process that can be listed but not ended is passed over like one that
// cannot be opened: the next match is ended, and only that one.
TEST(ProcessInfo, TerminatePassesOverWhatCannotBeEnded) {
  // Entry 0 matches the name but is never tried, id 2 is tried and fails, id 5 is ended, and id 9
  // is left alone; "other" matches other.exe without its extension.
  const std::vector<proc::ProcessEntry> list = {{0, "c:\\idle\\panmain.exe"},
                                                {7, "c:\\tools\\other.exe"},
                                                {2, "c:\\RunOEM\\PANMAIN.exe"},
                                                {5, "f:\\oem\\panmain.exe"},
                                                {9, "f:\\oem\\PanMain.exe"}};
  g_terminateCalls.clear();
  TerminateFirstMatch(list, "PANMAIN.exe", EndsAllButTwo);
  EXPECT_EQ(g_terminateCalls, (std::vector<uint32_t>{2, 5}));
  g_terminateCalls.clear();
  TerminateFirstMatch(list, "other", EndsAllButTwo);
  EXPECT_EQ(g_terminateCalls, (std::vector<uint32_t>{7}));
  g_terminateCalls.clear();
  TerminateFirstMatch(list, "none", EndsAllButTwo);
  EXPECT_TRUE(g_terminateCalls.empty());
}

TEST(ProcessInfo, OwnProcessIsFoundByNameInAnyCase) {
  std::vector<ProcessInfo> table;
  // The table must include the running test process itself, found by comparing each id with the
  // current process id.
  EXPECT_GT(FillProcessTable(table), 0);
  const ProcessInfo* self = nullptr;
  for (const ProcessInfo& p : table)
    if (static_cast<uint32_t>(p.ProzessID) == sys::CurrentProcessId()) self = &p;
  ASSERT_NE(self, nullptr);
  std::string name = self->ProcessName;
  EXPECT_GE(SearchProcessCountNT(name), 1);
  // The count ignores case; an unknown name gives 0 for both count and id, and
  // TerminateProcessByName on it ends nothing.
  EXPECT_EQ(SearchProcessCountNT(Upper(name)), SearchProcessCountNT(name));
  EXPECT_NE(FindProcessId(name), 0u);
  EXPECT_EQ(SearchProcessCountNT("no-such-process-name-zel"), 0);
  EXPECT_EQ(FindProcessId("no-such-process-name-zel"), 0u);
  TerminateProcessByName("no-such-process-name-zel");  // nothing to end
}

}  // namespace
}  // namespace zel

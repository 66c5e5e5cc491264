// Files held open by another program without sharing (Windows only; the
// Linux build has no mandatory file locks).
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include "copyjobs/copy_jobs.h"
#include "platform/forms.h"
#include "startup/globals.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

// The test needs a progress form with an lblError text box, because copy failures are reported
// there and read back after the run.
TEST(CopyFaultsWin32, FilesInUseAreNotReplaced) {
  test::TestMachine machine;
  ResetState();
  State().LogFile = "e:\\temp\\zelname.log";
  Jobs() = CopyJobState();
  ui::Form form("TestProgress");
  form.Add("Label3", "Label", {{"Caption", ""}});
  form.Add("lblError", "TextBox", {{"Visible", "False"}, {"Text", ""}});
  SetProgressForm(&form, "", "op", "", "", "", "", "");
  ResetCopyJobs();

  machine.WriteFile("d:\\s\\a.txt", "new a");
  machine.WriteFile("d:\\s\\b.txt", "new b");
  machine.WriteFile("d:\\s\\c.txt", "new c");
  machine.WriteFile("e:\\t\\a.txt", "old a");
  // Another program holds one target and one source without sharing.
  HANDLE target = CreateFileA("e:\\t\\a.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A share mode of 0 makes every other open of this file fail until CloseHandle, so the copy can
  // neither replace the target nor read the source.
  ASSERT_NE(target, INVALID_HANDLE_VALUE);
  HANDLE source = CreateFileA("d:\\s\\b.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(source, INVALID_HANDLE_VALUE);
  ConfigCopyJob("d:\\s", "e:\\t", "*.*", "", true);
  int32_t result = RunCopyJobs();
  // Both handles are closed only after RunCopyJobs, so the whole run sees the locks.
  CloseHandle(target);
  CloseHandle(source);

  // One failed file makes the run report kJobFailed, yet c.txt is still copied, so the job goes on
  // past a failed file.
  EXPECT_EQ(result, kJobFailed);
  EXPECT_EQ(machine.ReadFile("e:\\t\\a.txt"), "old a");
  // The source b.txt could not be read, so no target is created for it.
  EXPECT_FALSE(machine.Exists("e:\\t\\b.txt"));
  EXPECT_EQ(machine.ReadFile("e:\\t\\c.txt"), "new c");
  std::string errors = form.Get("lblError", "Text");
  EXPECT_NE(errors.find("Could not copy d:\\s\\a.txt to e:\\t\\"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Could not copy d:\\s\\b.txt to e:\\t\\"), std::string::npos) << errors;
  // No temporary copy is left beside the targets.
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA("e:\\t\\~zel*", &found);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE);
  // FindClose is called only when FindFirstFileA returned a handle.
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  // Clears the state set at the start, such as the log file path, for the tests that follow.
  ResetState();
}

}  // namespace
}  // namespace zel
#endif

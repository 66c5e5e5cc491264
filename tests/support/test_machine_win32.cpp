// The Windows test machine: the unit-test Wine prefix of the build tree,
// whose d:, e: and f: are folders of the build tree (scripts/wine-run.sh).
// Everything goes through the platform layer; the machine is made clean
// before each test and left as it is afterwards for a look.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/scripthost.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win32/files_win32.h"
#include "tests/support/test_machine.h"

namespace zel::test {

namespace {

// The prefix's own top-level folders of c:, which Wine needs.
const char* const kPrefixFolders[] = {"windows", "Program Files", "Program Files (x86)",
                                      "ProgramData", "users"};

bool IsPrefixFolder(const std::string& name) {
  for (const char* keep : kPrefixFolders)
    if (EqualNoCase(name, keep)) return true;
  return false;
}

void Empty(const std::string& root, bool keepPrefixFolders) {
  std::vector<files::Entry> entries;
  if (!files::ListFolder(root, entries)) {
    ADD_FAILURE() << "cannot list " << root << ": " << LastErrorText();
    return;
  }
  for (const files::Entry& e : entries) {
    if (keepPrefixFolders && IsPrefixFolder(e.name)) continue;
    std::string path = root + e.name;
    bool ok;
    if (e.attributes & files::kReparsePoint) {
      // A link goes, never what it leads to.
      ok = files::win32::RemoveFolderLinkForTests(path);
    } else if (e.attributes & files::kDirectory) {
      ok = script::DeleteFolderForce(path);
    } else {
      if (e.attributes & files::kReadOnly) files::SetAttributes(path, files::kNormal);
      ok = files::DeleteFile(path);
    }
    if (!ok) ADD_FAILURE() << "cannot delete " << path << ": " << LastErrorText();
  }
}

void MakeFolder(const std::string& path) {
  if (!files::FolderExists(path) && !files::CreateFolder(path))
    ADD_FAILURE() << "cannot create " << path << ": " << LastErrorText();
}

}  // namespace

TestMachine::TestMachine() {
  // Only the test prefix may be wiped; on any other machine this would
  // destroy real data.
  std::string flag;
  if (!sys::GetEnv("ZELNAME_TEST_PREFIX", flag) || flag != "1") {
    const char* why =
        "refusing to clean this machine: ZELNAME_TEST_PREFIX is not 1 (run the tests through "
        "scripts/wine-run.sh --test, the cross build's test runner)";
    ADD_FAILURE() << why;
    throw std::runtime_error(why);
  }

  for (const char* drive : {"d:\\", "e:\\", "f:\\"}) Empty(drive, false);
  Empty("c:\\", true);
  MakeFolder("c:\\RunOEM");
  MakeFolder("c:\\RunOEM\\Seq");
  MakeFolder("e:\\temp");
  MakeFolder("e:\\winnt");

  EXPECT_TRUE(sys::SetEnv("TMP", "e:\\temp"));
  EXPECT_TRUE(sys::SetEnv("TEMP", "e:\\temp"));
  EXPECT_TRUE(sys::SetEnv("SystemRoot", "e:\\winnt"));
  EXPECT_TRUE(sys::SetEnv("WINDIR", "e:\\winnt"));
  EXPECT_TRUE(files::SetCurrentDirectory("c:\\"));

  if (!registry::DeleteKeyTree(registry::Hive::LocalMachine, "SOFTWARE\\Tervane") &&
      LastErrorCode() != kErrFileNotFound)
    ADD_FAILURE() << "cannot delete HKLM\\SOFTWARE\\Tervane: " << LastErrorText();
  registry::DeleteValue(registry::Hive::LocalMachine,
                        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "PANMAIN");

  sys::SetRestartEndsProgramForTests(false);
}

TestMachine::~TestMachine() { sys::SetRestartEndsProgramForTests(true); }

void TestMachine::WriteFile(const std::string& path, const std::string& data) {
  // Create the folders below the root one by one.
  size_t start = path.size() >= 2 && path[0] == '\\' && path[1] == '\\' ? path.find('\\', 2) : 2;
  if (start != std::string::npos) start = path.find('\\', start + 1);
  for (size_t p = start; p != std::string::npos; p = path.find('\\', p + 1)) {
    std::string folder = path.substr(0, p);
    if (!files::FolderExists(folder)) files::CreateFolder(folder);
  }
  EXPECT_TRUE(files::WriteAll(path, data)) << "cannot write " << path << ": " << LastErrorText();
}

std::string TestMachine::ReadFile(const std::string& path) {
  std::string data;
  if (!files::ReadAll(path, data)) return "";
  return data;
}

bool TestMachine::Exists(const std::string& path) { return files::PathExists(path); }

}  // namespace zel::test

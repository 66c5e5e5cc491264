// The Linux test machine: a fresh world in a folder of its own, dropped
// again when the test ends.
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/posix/world.h"
#include "platform/system.h"
#include "tests/support/test_machine.h"
#include "tests/support/fixture_paths.h"

namespace zel::test {

namespace {

// The world folder of the live machine, empty when none was made; these globals are shared by
// every instance, so two live machines would overwrite them.
std::string g_folder;
// ZELNAME_WORLD as it was before the constructor; the flag tells unset from set to empty, so the
// destructor can restore either.
std::string g_previousWorld;
bool g_hadPreviousWorld = false;

// Makes each slash-ended prefix and then the whole path, ignoring mkdir errors such as an existing
// folder: "/tmp/a/b" makes /tmp, /tmp/a and /tmp/a/b.
void MakeDirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0777);
}

// Writes straight to the host file system, because the world that maps drive paths is not loaded
// yet.
void WriteHost(const std::string& path, const std::string& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

// With FTW_DEPTH a folder comes as FTW_DP after its contents, so rmdir finds it empty; every other
// entry is unlinked.
int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

std::string WorldsRoot() {
#ifdef ZEL_TEST_WORLD_ROOT
  return ZEL_TEST_WORLD_ROOT;
#else
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/zelname-worlds";
#endif
}

const char kWorldIni[] =
    "[Machine]\n"
    "ComputerName=PANEL1\n"
    "PlatformId=2\n"
    "Major=5\n"
    "Minor=1\n"
    "Build=2600\n"
    "ProgramDir=c:\\RunOEM\\Seq\n"
    "CurrentDirectory=c:\\\n"
    "\n"
    "[Drives]\n"
    "c=drives/c\n"
    "d=drives/d\n"
    "e=drives/e\n"
    "f=drives/f\n"
    "\n"
    "[Shares]\n"
    "\n"
    "[Environment]\n"
    "TMP=e:\\temp\n"
    "TEMP=e:\\temp\n"
    "SystemRoot=e:\\winnt\n"
    "WINDIR=e:\\winnt\n"
    "\n"
    "[Registry]\n"
    "File=registry.reg\n";

}  // namespace

TestMachine::TestMachine() {
  std::string root = WorldsRoot();
  MakeDirs(root);
  std::string pattern = root + "/world-XXXXXX";
  // mkdtemp fills in the XXXXXX in the string's own buffer and creates the folder; on failure no
  // world is loaded.
  if (!::mkdtemp(&pattern[0])) {
    ADD_FAILURE() << "cannot create a world below " << root;
    return;
  }
  g_folder = pattern;
  for (const char* d :
       {"drives/c/RunOEM/Seq", "drives/d", "drives/e/temp", "drives/e/winnt", "drives/f", "log"})
    MakeDirs(g_folder + "/" + d);
  WriteHost(g_folder + "/world.ini", kWorldIni);
  WriteHost(g_folder + "/registry.reg", "REGEDIT4\r\n\r\n");

  // Saved before the new world loads, so the destructor can put the variable back before it calls
  // world::Load() again.
  const char* previous = std::getenv("ZELNAME_WORLD");
  g_hadPreviousWorld = previous != nullptr;
  g_previousWorld = previous ? previous : "";
  EXPECT_TRUE(world::Load(g_folder));
  sys::SetRestartEndsProgramForTests(false);
}

TestMachine::~TestMachine() {
  // FTW_PHYS keeps the walk from following symbolic links out of the world.
  if (!g_folder.empty()) ::nftw(g_folder.c_str(), RemoveEntry, 32, FTW_DEPTH | FTW_PHYS);
  g_folder.clear();
  if (g_hadPreviousWorld)
    ::setenv("ZELNAME_WORLD", g_previousWorld.c_str(), 1);
  else
    ::unsetenv("ZELNAME_WORLD");
  world::Load();
  sys::SetRestartEndsProgramForTests(true);
}

void TestMachine::WriteFile(const std::string& path, const std::string& data) {
  // Create the folders below the root one by one.
  size_t start = path.size() >= 2 && path[0] == '\\' && path[1] == '\\' ? path.find('\\', 2) : 2;
  // Folders are made below the root: for d:\a\b\f.txt start goes from 2 to 4, making d:\a and then
  // d:\a\b; for \\srv\share\x\f the first folder checked is \\srv\share.
  if (start != std::string::npos) start = path.find('\\', start + 1);
  for (size_t p = start; p != std::string::npos; p = path.find('\\', p + 1)) {
    std::string folder = path.substr(0, p);
    if (!files::FolderExists(folder)) files::CreateFolder(folder);
  }
  EXPECT_TRUE(files::WriteAll(path, data)) << "cannot write " << path;
}

std::string TestMachine::ReadFile(const std::string& path) {
  std::string data;
  if (!files::ReadAll(path, data)) return "";
  return data;
}

bool TestMachine::Exists(const std::string& path) { return files::PathExists(path); }

}  // namespace zel::test

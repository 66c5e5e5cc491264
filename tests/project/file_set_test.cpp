// The project file set: the table's structure, and what CopyProjectFilesToOP
// queues from it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "copyjobs/copy_jobs.h"
#include "platform/folder_lists.h"
#include "platform/text.h"
#include "project/copy_dlg.h"
#include "project/project_file_set.h"
#include "tests/project/project_fixture.h"

namespace zel {
namespace {

struct Row {
  size_t index;
  const ProjectFileEntry* e;
};

// Collects one group's entries in table order, each with its position in kProjectFileSet, so tests
// can check both content and where it sits; if group A is the leading block of 44,
// Rows('A').back().index is 43.
std::vector<Row> Rows(char group) {
  std::vector<Row> rows;
  for (size_t i = 0; i < kProjectFileSetSize; ++i)
    if (kProjectFileSet[i].group == group) rows.push_back({i, &kProjectFileSet[i]});
  return rows;
}

// Only '*' counts as a pattern here, so a name with just '?' would count as plain.
bool IsPattern(const char* name) { return std::strchr(name, '*') != nullptr; }
// Exact, case-sensitive comparison, unlike the name match in Find.
bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Returns the first entry whose name matches ignoring case and whose target matches exactly, or
// kProjectFileSetSize when none does; so EXPECT_LT(Find(...), kProjectFileSetSize) asserts
// presence, and a bound like 32u also asserts the entry lies in group A's hmi block.
size_t Find(const char* name, const char* target) {
  for (size_t i = 0; i < kProjectFileSetSize; ++i)
    if (EqualNoCase(kProjectFileSet[i].name, name) && Is(kProjectFileSet[i].target, target))
      return i;
  return kProjectFileSetSize;
}

TEST(ProjectFileSet, GroupsHaveTheirCountsOrderAndFlags) {
  std::vector<Row> a = Rows('A'), b = Rows('B');
  // ASSERT rather than EXPECT, so the fixed indices used below, up to b[91], never run past the
  // vectors.
  ASSERT_EQ(a.size(), 44u);
  ASSERT_EQ(b.size(), 92u);
  ASSERT_EQ(kProjectFileSetSize, 136u);
  // Group A comes first as a block.
  EXPECT_EQ(a.back().index, 43u);

  // Group A: 2 to language, 30 to hmi, 11 to oem, then the job file.
  for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(Is(a[i].e->target, "language")) << i;
  EXPECT_TRUE(Is(a[0].e->name, "re_*.ini"));
  EXPECT_TRUE(Is(a[0].e->targetName, "re_*.ino"));
  EXPECT_TRUE(Is(a[1].e->name, "re_*.oe*"));
  int hmiPlain = 0, hmiPatterns = 0;
  for (size_t i = 2; i < 32; ++i) {
    EXPECT_TRUE(Is(a[i].e->target, "hmi")) << a[i].e->name;
    // Index 31 (*.xml) is left out of the counts, so 26 plain plus 3 patterns cover the other 29
    // of the 30 hmi entries.
    if (i < 31) (IsPattern(a[i].e->name) ? hmiPatterns : hmiPlain)++;
  }
  EXPECT_EQ(hmiPlain, 26);
  EXPECT_EQ(hmiPatterns, 3);
  EXPECT_TRUE(Is(a[31].e->name, "*.xml"));
  // *.xml is one of the three entries that never overwrite, checked by the count at the end.
  EXPECT_FALSE(a[31].e->overwrite);
  int oemPlain = 0, oemPatterns = 0;
  for (size_t i = 32; i < 43; ++i) {
    // An empty target means the target folder itself, which is the oem folder T in the queuing
    // test.
    EXPECT_TRUE(Is(a[i].e->target, "")) << a[i].e->name;
    (IsPattern(a[i].e->name) ? oemPatterns : oemPlain)++;
  }
  EXPECT_EQ(oemPlain, 6);
  EXPECT_EQ(oemPatterns, 5);
  EXPECT_TRUE(Is(a[43].e->name, "hmi_inst.ini"));
  // kToStagingFolder is resolved to the current staging folder rather than a subfolder of the
  // target; see how the queuing test builds the expected target.
  EXPECT_TRUE(Is(a[43].e->target, kToStagingFolder));
  for (const char* name : {"hmi.zus", "hmi.ver", "transfer.ini", "transfer.ver", "mdebdeax.ini"})
    EXPECT_LT(Find(name, "hmi"), 32u) << name;
  for (const char* name : {"netnames.ini", "fremdexe.ini", "hmi.oem", "zel.mn", "melvox.plc",
                           "zel.oe*", "melvox.oe*", "regie.oe*"}) {
    size_t i = Find(name, "");
    EXPECT_GE(i, 32u) << name;
    EXPECT_LT(i, 43u) << name;
  }
  for (const Row& r : a) {
    EXPECT_TRUE(Is(r.e->source, "")) << r.e->name;
    EXPECT_FALSE(r.e->tree) << r.e->name;
  }

  // Group B: 14 picture and document extensions to hmi.
  const char* kExtensions[] = {"*.bmp", "*.png", "*.dib", "*.gif", "*.jpg", "*.wmf", "*.emf",
                               "*.ico", "*.cur", "*.pdf", "*.htm", "*.chm", "*.hlp", "*.html"};
  for (size_t i = 0; i < 14; ++i) {
    EXPECT_TRUE(Is(b[i].e->name, kExtensions[i])) << i;
    EXPECT_TRUE(Is(b[i].e->target, "hmi")) << i;
  }
  // The six folder jobs.
  struct Folder {
    const char* source;
    const char* name;
    const char* target;
    bool tree;
  };
  // The only entries with a source folder; of these, only ico copies a whole tree.
  const Folder kFolders[] = {{"script", "*.*", "hmi\\script", false},
                             {"usermask", "*.*", "hmi\\usermask", false},
                             {"hmi", "*yyy.*", "hmi\\usermask", false},
                             {"ico", "*.*", "hmi\\ico", true},
                             {"usermask\\hlp", "*.*", "hlp", false},
                             {"NSBMP", "*.*", "hmi\\NSBMP", false}};
  for (size_t i = 0; i < 6; ++i) {
    const ProjectFileEntry& e = *b[14 + i].e;
    EXPECT_TRUE(Is(e.source, kFolders[i].source)) << i;
    EXPECT_TRUE(Is(e.name, kFolders[i].name)) << i;
    EXPECT_TRUE(Is(e.target, kFolders[i].target)) << i;
    EXPECT_EQ(e.tree, kFolders[i].tree) << i;
  }
  // 64 further entries: 50 to hmi (48 names, 2 patterns), 6 to language, 8 to oem.
  std::map<std::string, int> plain, patterns;
  // b[20] to b[83]: the 64 entries between the folder jobs and the working copies.
  for (size_t i = 20; i < 84; ++i) {
    const ProjectFileEntry& e = *b[i].e;
    EXPECT_TRUE(Is(e.source, "")) << e.name;
    EXPECT_TRUE(Is(e.targetName, "")) << e.name;
    (IsPattern(e.name) ? patterns : plain)[e.target]++;
  }
  EXPECT_EQ(plain["hmi"], 48);
  EXPECT_EQ(patterns["hmi"], 2);
  EXPECT_EQ(plain["language"] + patterns["language"], 6);
  // Six plain names plus two patterns with an empty target make the 8 oem entries.
  EXPECT_EQ(plain[""], 6);
  EXPECT_EQ(patterns[""], 2);
  for (const char* name : {"prefs.ini", "triggerskript.ini", "*.cfg", "HwKonfig*.xml"})
    EXPECT_LT(Find(name, "hmi"), kProjectFileSetSize) << name;
  for (const char* name : {"*.txt", "*.dat"})
    EXPECT_LT(Find(name, "language"), kProjectFileSetSize) << name;
  // Five working copies replace their .ini, after the plain copies of it.
  const char* kReplaced[] = {"varlayout", "list", "prefs", "LokaleVar", "grids"};
  for (size_t i = 0; i < 5; ++i) {
    const ProjectFileEntry& e = *b[84 + i].e;
    std::string base = kReplaced[i];
    EXPECT_EQ(e.name, base + ".tmp");
    EXPECT_EQ(e.targetName, base + ".ini");
    EXPECT_TRUE(Is(e.target, "hmi"));
    size_t plainCopy = Find((base + ".ini").c_str(), "hmi");
    // Jobs are queued in table order, so requiring the plain .ini copy earlier means the .tmp
    // copy, renamed to the same .ini, is queued after it.
    EXPECT_LT(plainCopy, b[84 + i].index) << base;
  }
  EXPECT_TRUE(Is(b[89].e->name, "sk_*.txt"));
  EXPECT_TRUE(Is(b[89].e->target, "language"));
  // Here both name and target name are patterns, so each sk_ file keeps its middle part and only
  // its extension changes.
  EXPECT_TRUE(Is(b[89].e->targetName, "sk_*.tmp"));
  // Last the two tool-data entries, which keep what the panel has.
  for (size_t i = 90; i < 92; ++i) {
    EXPECT_TRUE(Is(b[i].e->target, "hmi"));
    EXPECT_FALSE(b[i].e->overwrite);
  }

  int keep = 0;
  // Counts entries that must not overwrite: *.xml in group A and the two tool-data entries, 3 in
  // all.
  for (size_t i = 0; i < kProjectFileSetSize; ++i) keep += kProjectFileSet[i].overwrite ? 0 : 1;
  EXPECT_EQ(keep, 3);
}

// What the system transfer stages per panel type and patches with the
// panel's control address stays the panel's: no project file may replace it.
TEST(ProjectFileSet, LeavesThePanelsOwnFilesAlone) {
  for (const char* name : {"netnames.org", "zel.plc", "regie.plc", "keys.ini", "baudrate.reg",
                           "zeltoplc.nsk", "keys_xp.nsk"}) {
    for (size_t i = 0; i < kProjectFileSetSize; ++i) {
      const ProjectFileEntry& e = kProjectFileSet[i];
      if (*e.source) continue;  // the folder jobs take subfolders only
      // The table entry is the pattern and the panel's file name the subject, so a pattern such as
      // "*.ini" would fail for keys.ini.
      EXPECT_FALSE(WildcardMatch(e.name, name)) << name << " by " << e.name;
    }
  }
}

using FileSetTest = test::ProjectTest;

// A project with a file for every entry and every folder: each entry
// queues exactly one job (the icon tree has no subfolders here).
TEST_F(FileSetTest, EveryEntryQueuesOneJobInTableOrder) {
  // T ends in the oem folder; the staging folder set below is its parent, so kToStagingFolder jobs
  // must land outside T.
  const std::string S = "d:\\proj\\", T = "e:\\stage\\VELMORA\\oem\\";
  // One file in each source folder, so every folder job has something to queue.
  for (const char* folder : {"script", "usermask", "hmi", "ico", "usermask\\hlp", "NSBMP"})
    machine.WriteFile(S + folder + "\\x.dat", "x");
  machine.WriteFile(S + "prefs.ini", "[GLOBAL]\r\n");
  machine.WriteFile(T + "hmi\\prefs.ini", "");
  State().CurrentStagingFolder = "e:\\stage\\VELMORA\\";
  CopyDlg& dialog = ProgressDialog();

  // The same call runs twice; ResetCopyJobs clears the list between runs so each count starts from
  // nothing.
  for (bool connectionOnly : {false, true}) {
    ResetCopyJobs();
    dialog.CopyProjectFilesToOP(S, T, connectionOnly);
    const std::vector<CopyJob>& jobs = Jobs().JobList;
    // A connection-only transfer skips group A: 136 - 44 = 92 table jobs. The extra one is
    // jobs[0], queued ahead of the table, which is why j starts at 1.
    size_t expected = connectionOnly ? 92 : 136;
    ASSERT_EQ(jobs.size(), expected + 1) << connectionOnly;
    size_t j = 1;
    int keep = 0;
    for (size_t i = 0; i < kProjectFileSetSize; ++i) {
      const ProjectFileEntry& e = kProjectFileSet[i];
      if (connectionOnly && e.group == 'A') continue;
      const CopyJob& job = jobs[j++];
      EXPECT_EQ(job.Pattern, e.name) << i;
      // Tree jobs get a trailing backslash on both source and target: for ico, Source is
      // "d:\\proj\\ico\\" and Target is T + "hmi\\ico\\"; an entry with an empty source copies
      // from S itself.
      EXPECT_EQ(job.Source, e.tree ? S + e.source + "\\" : S + e.source) << i;
      std::string to = Is(e.target, kToStagingFolder) ? "e:\\stage\\VELMORA\\" : T + e.target;
      EXPECT_EQ(job.Target, e.tree ? to + "\\" : to) << i;
      EXPECT_EQ(job.TargetName, e.targetName) << i;
      // The engine's tree copy always overwrites.
      EXPECT_EQ(job.Overwrite, e.overwrite || e.tree) << i;
      EXPECT_FALSE(job.IsDelete);
      keep += job.Overwrite ? 0 : 1;
    }
    // Without group A, the non-overwriting *.xml entry is gone, leaving the two tool-data entries.
    EXPECT_EQ(keep, connectionOnly ? 2 : 3);
    // Folders of the project get their targets where these are missing.
    for (const char* folder : {"hmi\\script", "hmi\\usermask", "hmi\\ico", "hlp", "hmi\\NSBMP"})
      EXPECT_TRUE(files::FolderExists(T + folder)) << folder;
  }
}

// fremdexe.ini is in group A's oem block. The project holds no fremdexe.ini, so the staged copy
// can only vanish because the call itself removes it, not because a newer one replaced it.
TEST_F(FileSetTest, StagedFremdexeIsDeletedBeforeItIsQueued) {
  const std::string S = "d:\\proj\\", T = "e:\\stage\\oem\\";
  machine.WriteFile(T + "fremdexe.ini", "old");
  machine.WriteFile(S + "readme.doc", "x");
  ProgressDialog().CopyProjectFilesToOP(S, T, true);
  EXPECT_TRUE(machine.Exists(T + "fremdexe.ini"));  // a connection has no group A
  ProgressDialog().CopyProjectFilesToOP(S, T, false);
  EXPECT_FALSE(machine.Exists(T + "fremdexe.ini"));
}

}  // namespace
}  // namespace zel

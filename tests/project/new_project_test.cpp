// New project and project update: the runtime file set, the softkey texts,
// the PROFIBUS merge, the project scripts and the checks that keep a
// project folder as it was when the input is bad.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"
#include "process/process_info.h"
#include "project/copy_dlg.h"
#include "project/folder_guard.h"
#include "project/new_project.h"
#include "project/runtime_file_set.h"
#include "startup/globals.h"
#include "main/main.h"
#include "tests/project/project_fixture.h"

#ifndef _WIN32
#include <dirent.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/posix/world.h"
#else
#include "platform/errors.h"
#include "platform/system.h"
#include "platform/win32/files_win32.h"
#endif

namespace zel {
namespace {

// The runtime and project folders of most tests. Both end in a backslash, so file names append
// directly, and Queued cuts R's six characters off each job's source.
const std::string R = "d:\\rt\\";
const std::string P = "d:\\proj\\";

// Keeps the table's own order within the group, so a test can address a row by its position, as
// l1[15] for the sixteenth Language1 row.
std::vector<const ProjectRuntimeFile*> Rows(RuntimeGroup g) {
  std::vector<const ProjectRuntimeFile*> rows;
  for (size_t i = 0; i < kProjectRuntimeFileSetSize; ++i)
    if (kProjectRuntimeFileSet[i].group == g) rows.push_back(&kProjectRuntimeFileSet[i]);
  return rows;
}
// The table's fields are C strings, so they are compared by content; == would compare only the
// pointers.
bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
// A row whose name holds an asterisk is a wildcard pattern; any other row names one file.
bool Pattern(const char* name) { return std::strchr(name, '*') != nullptr; }

// Checks the shape of the runtime file table group by group: row counts, which rows overwrite,
// their target names, their conditions and their source folders.
TEST(RuntimeFileSet, GroupsHaveTheirCountsKindsAndFlags) {
  // Per-language group 1: 9 working copies, 7 references, 2 PROFIBUS texts.
  auto l1 = Rows(RuntimeGroup::Language1);
  // 18 rows: the 16 scanned in the loop below, then the two PROFIBUS rows at 16 and 17, which are
  // checked on their own.
  ASSERT_EQ(l1.size(), 18u);
  EXPECT_TRUE(Is(l1[0]->name, "n*_{code}.txt"));
  // Working copies (no overwrite) are split by where they come from: 7 .txt, 1 .dat and 1 from oem
  // make the 9 counted below.
  int working = 0, references = 0, txt = 0, dat = 0, fromOem = 0;
  for (size_t i = 0; i < 16; ++i) {
    const ProjectRuntimeFile& e = *l1[i];
    // Each of the first 16 rows carries the language code mark, so it is expanded once for each
    // language.
    EXPECT_NE(std::strstr(e.name, kCodeMark), nullptr) << e.name;
    // A row that overwrites is a reference copy and must land under a .org name; a working copy
    // keeps its own name, so its target name stays empty.
    if (e.overwrite) {
      ++references;
      EXPECT_NE(std::strstr(e.targetName, ".org"), nullptr) << e.name;
    } else {
      ++working;
      EXPECT_TRUE(Is(e.targetName, "")) << e.name;
      if (Is(e.source, "oem")) ++fromOem;
      else if (std::strstr(e.name, ".dat")) ++dat;
      else ++txt;
    }
  }
  // 9 working copies plus 7 references account for all 16 rows the loop scans.
  EXPECT_EQ(working, 9);
  EXPECT_EQ(references, 7);
  EXPECT_EQ(txt, 7);
  EXPECT_EQ(dat, 1);
  EXPECT_EQ(fromOem, 1);
  // Each of these fixed .org targets belongs to exactly one row of the group.
  for (const char* fixed : {"n2.org", "n21.org", "n22.org"}) {
    int n = 0;
    for (auto* e : l1) n += Is(e->targetName, fixed);
    EXPECT_EQ(n, 1) << fixed;
  }
  // The two references of prefixes with a working copy follow it directly.
  int paired = 0;
  // A pair is a reference row with the same name pattern as the working row just before it.
  // Exactly two such pairs must exist.
  for (size_t i = 1; i < 16; ++i)
    if (l1[i]->overwrite && Is(l1[i]->name, l1[i - 1]->name) && !l1[i - 1]->overwrite) ++paired;
  EXPECT_EQ(paired, 2);
  // The softkey text reference closes the 16 rows; Language2 lists sk_{code}.txt again as its
  // first, kept row.
  EXPECT_TRUE(Is(l1[15]->name, "sk_{code}.txt"));
  EXPECT_TRUE(Is(l1[15]->targetName, "sk_{code}.org"));
  EXPECT_TRUE(Is(l1[16]->name, "0*_{code}.txt"));
  EXPECT_TRUE(Is(l1[17]->name, "8*_{code}.txt"));
  // The two PROFIBUS text rows depend on the NotP0 condition and never overwrite. With the mark
  // "P0", the copy test below expects 0*_gr.txt to be left out.
  for (size_t i = 16; i < 18; ++i) {
    EXPECT_EQ(l1[i]->condition, RuntimeCondition::NotP0);
    EXPECT_FALSE(l1[i]->overwrite);
  }

  // Common group: 31 kept (*.cfg, 6 of oem, 24 of oem\hmi), then 10.
  auto c1 = Rows(RuntimeGroup::Common1);
  // 31 rows: the *.cfg pattern of oem\hmi first, then 30 plain names, 6 from oem and 24 from
  // oem\hmi.
  ASSERT_EQ(c1.size(), 31u);
  EXPECT_TRUE(Is(c1[0]->name, "*.cfg"));
  EXPECT_TRUE(Is(c1[0]->source, "oem\\hmi"));
  std::map<std::string, int> plain;
  // From index 1 on no row is a pattern, and each one is counted under its source folder.
  for (size_t i = 1; i < 31; ++i) {
    EXPECT_FALSE(Pattern(c1[i]->name)) << c1[i]->name;
    plain[c1[i]->source]++;
  }
  EXPECT_EQ(plain["oem"], 6);
  EXPECT_EQ(plain["oem\\hmi"], 24);
  for (auto* e : c1) EXPECT_FALSE(e->overwrite) << e->name;
  auto c2 = Rows(RuntimeGroup::Common2);
  // Common2 is one plain name, the eight picture patterns in the order of kPictures, then one more
  // plain name.
  ASSERT_EQ(c2.size(), 10u);
  const char* kPictures[] = {"*.bmp", "*.png", "*.gif", "*.jpg", "*.wmf", "*.emf", "*.ico", "*.pdf"};
  for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(Is(c2[i + 1]->name, kPictures[i]));
  // The first nine rows keep existing files; only the last row, c2[9], overwrites.
  for (size_t i = 0; i < 9; ++i) EXPECT_FALSE(c2[i]->overwrite);
  EXPECT_FALSE(Pattern(c2[0]->name));
  EXPECT_FALSE(Pattern(c2[9]->name));
  EXPECT_TRUE(c2[9]->overwrite);
  for (auto* e : c2) EXPECT_TRUE(Is(e->source, "oem\\hmi"));

  // Per-language group 2: 3 kept, then the function texts, their .fko and two more.
  auto l2 = Rows(RuntimeGroup::Language2);
  // Three kept rows (the third a .com file from oem), then four that overwrite, among them the
  // function texts and their .fko copies.
  ASSERT_EQ(l2.size(), 7u);
  EXPECT_TRUE(Is(l2[0]->name, "sk_{code}.txt"));
  EXPECT_TRUE(Is(l2[2]->source, "oem"));
  EXPECT_NE(std::strstr(l2[2]->name, ".com"), nullptr);
  // The flag follows the position: rows 0 to 2 keep, rows 3 to 6 overwrite.
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(l2[i]->overwrite, i >= 3) << i;
  EXPECT_TRUE(Is(l2[3]->name, "*_{code}.fkt"));
  EXPECT_TRUE(Is(l2[4]->targetName, "*_{code}.fko"));

  // Fixed entries of the main project, in their order.
  auto m = Rows(RuntimeGroup::Main);
  // 1+2+15+1+9+7+3 = 38 rows, one term per section below: the FixedCodes row, two overwriting
  // oem\hmi rows, fifteen kept oem\hmi rows, prefs.ini, nine kept rows, seven overwriting rows and
  // three QZ rows.
  ASSERT_EQ(m.size(), 1u + 2 + 15 + 1 + 9 + 7 + 3);
  EXPECT_EQ(m[0]->condition, RuntimeCondition::FixedCodes);
  EXPECT_TRUE(m[0]->overwrite);
  for (size_t i = 1; i < 3; ++i) EXPECT_TRUE(m[i]->overwrite && Is(m[i]->source, "oem\\hmi"));
  int zus = 0, mdi = 0, mdo = 0, ver = 0;
  // Rows 3 to 17 keep existing files and all come from oem\hmi.
  for (size_t i = 3; i < 18; ++i) {
    EXPECT_FALSE(m[i]->overwrite);
    EXPECT_TRUE(Is(m[i]->source, "oem\\hmi"));
    zus += Is(m[i]->name, "*.zus");
    mdi += Is(m[i]->name, "*.mdi");
    mdo += Is(m[i]->targetName, "hmi.mdo");
    ver += Is(m[i]->name, "hmi.ver");
  }
  // The four markers (*.zus, *.mdi, a target hmi.mdo, hmi.ver) occur four times in all among these
  // fifteen rows.
  EXPECT_EQ(zus + mdi + mdo + ver, 4);
  // prefs.ini has a row of its own with the Prefs condition; the copy test shows it overwrites on
  // a new project and keeps on an update.
  EXPECT_TRUE(Is(m[18]->name, "prefs.ini"));
  EXPECT_EQ(m[18]->condition, RuntimeCondition::Prefs);
  // Rows 19 to 27 keep existing files; transfer.ini and mdebdeax.org appear among them twice in
  // all.
  int transfer = 0, mdeOrg = 0;
  for (size_t i = 19; i < 28; ++i) {
    EXPECT_FALSE(m[i]->overwrite);
    transfer += Is(m[i]->name, "transfer.ini");
    mdeOrg += Is(m[i]->name, "mdebdeax.org");
  }
  EXPECT_EQ(transfer + mdeOrg, 2);
  // The last kept row copies netnames.q6 under the name netnames.org.
  EXPECT_TRUE(Is(m[27]->name, "netnames.q6") && Is(m[27]->targetName, "netnames.org"));
  // Names expected for rows 28 to 33; the nullptr leaves the name of row 30 unchecked, and only
  // its source, text, is tested below.
  const char* kLast[] = {"zelname.exe", "setupvelmora.lnk", nullptr, "hmi.ver", "hmi.mdi", "hmi.mdi"};
  for (size_t i = 0; i < 6; ++i)
    if (kLast[i]) {
      EXPECT_TRUE(Is(m[28 + i]->name, kLast[i])) << i;
    }
  // zelname.exe and setupvelmora.lnk come straight from the runtime folder, with an empty source.
  EXPECT_TRUE(Is(m[28]->source, "") && Is(m[29]->source, "") && Is(m[30]->source, "text"));
  // Of the two hmi.mdi rows, the second (row 33) lands as hmi.mdo; row 32 copies the file under
  // its own name.
  EXPECT_TRUE(Is(m[33]->targetName, "hmi.mdo"));
  // All ten rows from 28 on overwrite.
  for (size_t i = 28; i < 38; ++i) EXPECT_TRUE(m[i]->overwrite) << m[i]->name;
  // 15 is the length of "qz\qz_rt\lingen": two, one, five, one and six characters, so the last
  // three rows come from below that folder.
  for (size_t i = 35; i < 38; ++i) EXPECT_TRUE(std::strncmp(m[i]->source, "qz\\qz_rt\\lingen", 15) == 0);

  // Every source folder is one of the delivery's.
  for (size_t i = 0; i < kProjectRuntimeFileSetSize; ++i) {
    // The source of any row, in any group, must be empty or one of six delivery folders.
    std::string s = kProjectRuntimeFileSet[i].source;
    EXPECT_TRUE(s == "" || s == "oem" || s == "oem\\hmi" || s == "oem\\language" || s == "text" ||
                s == "qz\\qz_rt\\lingen\\hmi\\cfg" || s == "qz\\qz_rt\\lingen\\hmi\\lng")
        << s;
  }
}

// Fixture for the runtime copy, softkey, PROFIBUS, script and folder-guard tests. The runtime sits
// in R and the project in P unless a test uses the program folder.
class NewProjectTest : public test::ProjectTest {
 protected:
  // Starts each test non-interactive; the tests that go through Main reset the state themselves.
  void SetUp() override {
    ProjectTest::SetUp();
    State().Interactive = false;
  }
  // The files every run needs, and one file for a few rows of each group.
  void WriteRuntime(const std::string& r = R) {
    // A small runtime: hmi.mdi lists the screens Start and Tools as 1 and 2, hmi.zus maps them to
    // sections 11 and 12, and each .fkt gives one text per screen.
    const std::map<std::string, std::string> files = {
        {"zelname.exe", "MZ zelname"},
        {"setupvelmora.lnk", "link"},
        {"text\\install.bat", "rem"},
        {"oem\\hmi\\hmi.ver", "[GLOBAL]\r\nVersion=06.04.01\r\n"},
        {"oem\\hmi\\hmi.mdi", "B\"Start\",1\r\nB\"Tools\",2\r\n"},
        {"oem\\hmi\\hmi.zus", "[11] \"Start\"\r\n[12] \"Tools\"\r\n"},
        {"oem\\hmi\\prefs.ini", "[GLOBAL]\r\nFrom=runtime\r\n"},
        {"oem\\hmi\\transfer.ini", "[GLOBAL]\r\nQuarzo=0\r\n"},
        {"oem\\hmi\\colors.ini", "[C]\r\nFrom=runtime\r\n"},
        {"oem\\hmi\\version.hmi", "runtime"},
        {"oem\\hmi\\profibus.txt", "0001 a\r\n0003 c\r\n"},
        {"oem\\hmi\\logo.bmp", "BM"},
        {"oem\\netnames.q6", "[NET]\r\n"},
        {"oem\\language\\nv_gr.txt", "nv gr runtime"},
        {"oem\\language\\nv_uk.txt", "nv uk runtime"},
        {"oem\\language\\nv_fr.txt", "nv fr runtime"},
        {"oem\\language\\n2_uk.txt", "n2 uk"},
        {"oem\\language\\0p_uk.txt", "profibus texts"},
        {"oem\\language\\hmi_gr.fkt", "head\r\n1|Start\r\n2|Werkzeuge\r\n"},
        {"oem\\language\\hmi_uk.fkt", "head\r\n1|Start\r\n2|Tools\r\n"},
        {"oem\\language\\mps_it.txt", "mps it"},
    };
    // Writes every file below r: R by default, the program folder in the tests that run Main.
    for (const auto& f : files) machine.WriteFile(r + f.first, f.second);
  }
  std::string Read(const std::string& path) { return machine.ReadFile(path); }
  std::string Log() { return machine.ReadFile("e:\\temp\\zelname.log"); }
  bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }
  // Jobs queued: "<source>|<pattern>|<target name>|<overwrite>".
  std::vector<std::string> Queued() {
    std::vector<std::string> out;
    // The list's first entry is not reported. Each later job reads as source|pattern|target|flag,
    // its source made relative to R: d:\rt\oem\hmi becomes "oem\hmi\".
    for (size_t i = 1; i < Jobs().JobList.size(); ++i) {
      const CopyJob& j = Jobs().JobList[i];
      out.push_back(WithBackslash(j.Source).substr(R.size()) + "|" + j.Pattern + "|" + j.TargetName + "|" +
                    (j.Overwrite ? "1" : "0"));
    }
    return out;
  }
  bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
  // The shared progress dialog is loaded before the new project is made on it, with R as the
  // runtime.
  int32_t Make(std::string project = P) {
    CopyDlg& dialog = ProgressDialog();
    dialog.Load();
    return dialog.MakeNewProject(R, project);
  }
  // Both folders are passed as local copies, so R and P stay as they are.
  int32_t Update() {
    std::string r = R, p = P;
    CopyDlg& dialog = ProgressDialog();
    dialog.Load();
    return dialog.UpdateProject(r, p);
  }
  // Files directly in a folder, as RootFiles lists them.
  std::vector<std::string> Root(const std::string& folder) {
    std::vector<std::string> names;
    EXPECT_EQ(RootFiles(folder, names), FolderListing::kListed) << folder;
    return names;
  }
  // Every file and folder of the machine's drives with its content, but
  // the log: what a refusal must leave as it was.
  std::map<std::string, std::string> MachineTree(
      const std::vector<std::string>& roots = {"c:\\", "d:\\", "e:\\", "f:\\"}) {
    std::map<std::string, std::string> out;
    for (const std::string& drive : roots)
      for (const std::string& rel : test::Tree(drive))
        if (rel != "temp\\zelname.log")
          out[drive + rel] = rel.back() == '\\' ? "<folder>" : machine.ReadFile(drive + rel);
    return out;
  }
  // A command line the operation refuses, and the reason the log gives.
  struct Refusal {
    const char* line;
    const char* reason;
  };
  // Each line is refused before anything is touched: the reason and the END
  // line in the log, no question, no dialog, the machine as it was.
  // (roots: where the machine is compared; all of its drives by default)
  void ExpectRefusals(const std::vector<Refusal>& cases, const std::string& operation,
                      const std::vector<std::string>& roots = {"c:\\", "d:\\", "e:\\",
                                                               "f:\\"}) {
    // Dialog, state, jobs, view calls and log are reset for each line, so nothing one refusal
    // leaves behind shows up in the next.
    for (const Refusal& c : cases) {
      SCOPED_TRACE(c.line);
      ResetProgressDialog();
      ResetState();
      Jobs() = CopyJobState();
      view.calls.clear();
      State().LogFile = "e:\\temp\\zelname.log";
      files::DeleteFile("e:\\temp\\zelname.log");
      // Taken before Main; an equal tree afterwards shows that nothing was written, created or
      // deleted, the log aside.
      auto before = MachineTree(roots);
      Main(c.line);
      EXPECT_TRUE(LogHas(c.reason)) << Log();
      // A refusal logs its reason, then "; nothing was changed", then an END line that names the
      // operation as refused.
      EXPECT_TRUE(LogHas("; nothing was changed")) << Log();
      EXPECT_TRUE(LogHas("ZELNAME END (" + operation + " refused)"));
      EXPECT_FALSE(view.Saw("show QuestionDlg"));
      EXPECT_EQ(MachineTree(roots), before);
      EXPECT_FALSE(ProgressDialog().Loaded());
    }
  }
  // Checksums of every file below the project, to tell "left as it was".
  std::map<std::string, std::string> Snapshot(const std::string& folder = P) {
    std::map<std::string, std::string> out;
    for (const std::string& rel : test::Tree(folder))
      if (rel.back() != '\\') out[rel] = machine.ReadFile(folder + rel);
    return out;
  }
};

// Calls CopyFilesToProject directly and checks the jobs it queues for languages, the PROFIBUS
// mark, a connection folder and the update's prefs.ini rule.
TEST_F(NewProjectTest, FileSetQueuesLanguagesProfibusConnectionAndPrefsRules) {
  WriteRuntime();
  // conn_1 exists below P; the connection case copies into it.
  machine.WriteFile(P + "conn_1\\x", "");
  // One call: the language list (empty for all), the mark, the connection and update flags, and
  // jobs that must or must not be queued.
  struct Case {
    const char* name;
    const char* languages;
    const char* mark;
    bool connection, update;
    std::vector<std::string> present, absent;
  };
  // With "gr uk" each {code} row is expanded, so nv_gr.txt and nv_uk.txt are queued and the
  // wildcard nv_*.txt is not; with the empty list it stays a wildcard.
  const Case cases[] = {
      {"all languages", "", "", false, false,
       {"oem\\language\\|nv_*.txt|nv_*.org|1", "oem\\language\\|0*_*.txt||0",
        "oem\\language\\|*_*.fkt|*_*.fko|1", "oem\\hmi\\|prefs.ini||1",
        "oem\\language\\|mps_gr.txt||1", "oem\\language\\|mps_it.txt||1", "|zelname.exe||1",
        "oem\\|netnames.q6|netnames.org|0", "oem\\hmi\\|hmi.mdi|hmi.mdo|1"},
       {}},
      {"gr uk, no PROFIBUS", "gr uk", "P0", false, false,
       {"oem\\language\\|nv_gr.txt|nv_gr.org|1", "oem\\language\\|nv_uk.txt|nv_uk.org|1",
        "oem\\language\\|n2_uk.txt|n2.org|1"},
       {"oem\\language\\|0*_gr.txt||0", "oem\\language\\|nv_*.txt|nv_*.org|1"}},
      {"an update keeps prefs.ini", "", "P1", false, true,
       {"oem\\hmi\\|prefs.ini||0", "oem\\language\\|8*_*.txt||0"},
       {"oem\\hmi\\|prefs.ini||1"}},
      {"a connection", "", "", true, true,
       {"oem\\language\\|nv_*.txt|nv_*.org|1", "oem\\hmi\\|*.bmp||0", "oem\\hmi\\|version.hmi||1"},
       {"|zelname.exe||1", "oem\\hmi\\|hmi.ver||1", "oem\\language\\|*_*.fkt||1",
        "oem\\hmi\\|prefs.ini||0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The queue is emptied first, so only this call's jobs are compared.
    ResetCopyJobs();
    // The connection case copies into conn_1 instead of P.
    CopyFilesToProject(R, c.connection ? "d:\\proj\\conn_1" : P, c.connection, c.update,
                       c.languages, c.mark);
    std::vector<std::string> q = Queued();
    for (const std::string& s : c.present) EXPECT_TRUE(Has(q, s)) << s;
    for (const std::string& s : c.absent) EXPECT_FALSE(Has(q, s)) << s;
    // Later jobs win: the runtime's hmi.ver is queued with overwrite after the kept one.
    if (!c.connection) {
      // When one of the two is missing, std::find returns end() and the comparison fails.
      auto kept = std::find(q.begin(), q.end(), "oem\\hmi\\|hmi.ver||0");
      auto replaced = std::find(q.begin(), q.end(), "oem\\hmi\\|hmi.ver||1");
      // The kept hmi.ver comes from a kept row and the replacing one from an overwriting row later
      // in the table, so the kept job must come first.
      EXPECT_LT(kept, replaced);
    }
  }
  // The QZ entries queue nothing without the QZ folders.
  for (const std::string& s : Queued()) EXPECT_EQ(s.find("qz\\"), std::string::npos) << s;
  // Icon folders, in the connection folder too.
  for (const char* f : kProjectIconFolders) {
    EXPECT_TRUE(files::FolderExists(P + f)) << f;
    EXPECT_TRUE(files::FolderExists("d:\\proj\\conn_1\\" + std::string(f))) << f;
  }
}

// Runs CopyFilesToProject on P and compares triggerskript.ini afterwards, the file being absent,
// holding the example trigger, or holding its own trigger.
TEST_F(NewProjectTest, TriggerScriptSettingsAreAdjustedAtOnce) {
  WriteRuntime();
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
    const char* after;
  };
  // Missing file: written with no scripts and no interval. Example trigger link: AnzahlTrigger
  // goes from 3 to 0 while the listed script stays. Own trigger: stays 2, and AnzahlSkript 4
  // without script entries becomes 0 with Interval 0 added.
  const Case cases[] = {
      {"no file", nullptr, "[ZYKLUS]\r\nAnzahlSkript=0\r\nInterval=0\r\n"},
      {"example trigger, a cyclic script",
       "[GLOBAL]\r\nTriggerLinkItem1=/plc/datablock/byte[c200,0]\r\nAnzahlTrigger=3\r\n"
       "[ZYKLUS]\r\nSkript1=run.js\r\nAnzahlSkript=1\r\nInterval=500\r\n",
       "[GLOBAL]\r\nTriggerLinkItem1=/plc/datablock/byte[c200,0]\r\nAnzahlTrigger=0\r\n"
       "[ZYKLUS]\r\nSkript1=run.js\r\nAnzahlSkript=1\r\nInterval=500\r\n"},
      {"own trigger, no script",
       "[GLOBAL]\r\nTriggerLinkItem1=/plc/x\r\nAnzahlTrigger=2\r\n[ZYKLUS]\r\nAnzahlSkript=4\r\n",
       "[GLOBAL]\r\nTriggerLinkItem1=/plc/x\r\nAnzahlTrigger=2\r\n[ZYKLUS]\r\nAnzahlSkript=0\r\n"
       "Interval=0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files::DeleteFile(P + "triggerskript.ini");
    // A file in P so the project folder exists before the copy.
    machine.WriteFile(P + "x", "");
    if (c.before) machine.WriteFile(P + "triggerskript.ini", c.before);
    ResetCopyJobs();
    CopyFilesToProject(R, P, false, false, "", "");
    EXPECT_EQ(Read(P + "triggerskript.ini"), c.after);
  }
}

// A new project in "d:\proj", given without its backslash, must take its files from R, name the
// runtime in the dialog and hide two folders.
TEST_F(NewProjectTest, NewProjectTakesTheRuntimesFilesAndShowsItsVersion) {
  WriteRuntime();
  EXPECT_EQ(Make("d:\\proj"), kJobOk);
  CopyDlg& d = ProgressDialog();
  EXPECT_EQ(d.Get("", "Caption"), "New project");
  EXPECT_EQ(d.Get("lblFrom", "Caption"), "Runtime-path:");
  EXPECT_EQ(d.Get("txtLabel12", "Text"), R);
  // No panmain.exe and no QZ dialog library: no version to show.
  EXPECT_EQ(d.Get("lblVersion", "Caption"), "Project version: ");
  // On a new project prefs.ini is overwritten, so it equals the runtime's copy.
  EXPECT_EQ(Read(P + "prefs.ini"), Read(R + "oem\\hmi\\prefs.ini"));
  EXPECT_EQ(Read(P + "nv_uk.org"), "nv uk runtime");
  // n2.org comes from n2_uk.txt, a Language1 row with a fixed target name.
  EXPECT_EQ(Read(P + "n2.org"), "n2 uk");
  // The .fko copy is a byte copy of the runtime's .fkt; the same holds for hmi.mdo and hmi.mdi
  // below.
  EXPECT_EQ(Read(P + "hmi_gr.fko"), Read(R + "oem\\language\\hmi_gr.fkt"));
  EXPECT_EQ(Read(P + "hmi.mdo"), Read(R + "oem\\hmi\\hmi.mdi"));
  EXPECT_EQ(Read(P + "netnames.org"), "[NET]\r\n");
  EXPECT_EQ(Read(P + "mps_it.txt"), "mps it");
  EXPECT_EQ(Read(P + "0p_uk.txt"), "profibus texts");
  EXPECT_EQ(Read(P + "install.bat"), "rem");
  // The usermask folders must carry the hidden attribute.
  for (const char* f : {"usermask", "usermask\\hlp"}) {
    uint32_t a = 0;
    ASSERT_TRUE(files::GetAttributes(P + f, a)) << f;
    EXPECT_TRUE(a & files::kHidden) << f;
  }
}

// An update of a customised project: working copies kept, references and hmi.ver replaced,
// settings patched, softkeys added, PROFIBUS list merged and the connection folder conn_3 updated
// too.
TEST_F(NewProjectTest, UpdateKeepsCustomisedFilesRefreshesReferencesAndPatchesSettings) {
  WriteRuntime();
  // KeepOEMFiles=1, and the project's own From value must survive the update.
  machine.WriteFile(P + "prefs.ini", "[GLOBAL]\r\nFrom=project\r\nKeepOEMFiles=1\r\n");
  machine.WriteFile(P + "hmi.ver", "[GLOBAL]\r\nVersion=06.03.00\r\n");
  machine.WriteFile(P + "colors.ini", "[C]\r\nFrom=project\r\n");
  machine.WriteFile(P + "nv_uk.txt", "customised");
  machine.WriteFile(P + "nv_uk.org", "old reference");
  machine.WriteFile(P + "hmi.mdi", "B\"Start\",1\r\nB\"Tools\",2\r\n");
  machine.WriteFile(P + "hmi.zus", "[11] \"Start\"\r\n[12] \"Tools\"\r\n");
  machine.WriteFile(P + "sk_uk.txt", "[GLOBAL]\r\nSK_H11=Own\r\n");
  machine.WriteFile(P + "mdebdeax.org", "[PLC]\r\nITEM_PLC_STATUS=old\r\n");
  machine.WriteFile(P + "still1.txt", "old");
  machine.WriteFile(P + "profibus.txt", "0001 own\r\n\r\n0002 own\r\n");
  machine.WriteFile(P + "conn_3\\netnames.ini", "[NET]\r\n");

  // The dialog's caption and version label follow the update.
  EXPECT_EQ(Update(), kJobOk);
  EXPECT_EQ(ProgressDialog().Get("", "Caption"), "Project Update");
  // No panmain.exe in the runtime: the new version reads as 0.
  EXPECT_EQ(ProgressDialog().Get("lblVersion", "Caption"), "Project Update: 6.3.0 --> 0");
  EXPECT_EQ(Ini(P + "prefs.ini", "GLOBAL", "From"), "project");
  EXPECT_EQ(Ini(P + "colors.ini", "C", "From"), "project");
  EXPECT_EQ(Read(P + "nv_uk.txt"), "customised");
  // The reference nv_uk.org is refreshed from the runtime while the working copy nv_uk.txt stays;
  // nv_fr.txt, missing before, is copied.
  EXPECT_EQ(Read(P + "nv_uk.org"), "nv uk runtime");
  EXPECT_EQ(Read(P + "nv_fr.txt"), "nv fr runtime");
  // hmi.ver is always replaced by the runtime's, even though the project had one.
  EXPECT_EQ(Read(P + "hmi.ver"), Read(R + "oem\\hmi\\hmi.ver"));
  // still1.txt is gone after the update.
  EXPECT_FALSE(machine.Exists(P + "still1.txt"));
  // mdebdeax.org only: no mdebdeax.ini appears.
  EXPECT_FALSE(machine.Exists(P + "mdebdeax.ini"));
  // mdebdeax.org gets the PLC status item replaced and the KONFIG and TIMER sections added.
  EXPECT_EQ(Read(P + "mdebdeax.org"),
            "[PLC]\r\nITEM_PLC_STATUS=/plc/datablock/byte[c59,86,#11]\r\n[KONFIG]\r\n"
            "InaktiveAlarmTypen=8,255\r\n[TIMER]\r\nOndaraKeepAlive=90\r\n");
  // Softkey texts: built for gr (NV file, no sk file), uk kept.
  EXPECT_EQ(Ini(P + "sk_gr.txt", "GLOBAL", "SK_H12"), "Werkzeuge");
  EXPECT_EQ(Read(P + "sk_uk.txt"), "[GLOBAL]\r\nSK_H11=Own\r\n");
  // Merge: the blank line between the entries goes, 0001 keeps the project's text, the runtime's
  // 0003 c is added, and a blank line ends the list.
  EXPECT_EQ(Read(P + "profibus.txt"), "0001 own\r\n0002 own\r\n0003 c\r\n\r\n");
  // The connection: the common part only, and its folders.
  EXPECT_TRUE(machine.Exists("d:\\proj\\conn_3\\nv_uk.org"));
  EXPECT_FALSE(machine.Exists("d:\\proj\\conn_3\\zelname.exe"));
  EXPECT_TRUE(files::FolderExists("d:\\proj\\conn_3\\usermask\\hlp"));
  EXPECT_TRUE(files::FolderExists("d:\\proj\\conn_3\\script"));
}

// transfer.ini with Quarzo=1 makes the label compare the QZ versions: the project's hmi.ver gives
// 02.01.07 and the runtime's vantrixver.ini 02.02.00, shown as 2.1.7 --> 2.2.0.
TEST_F(NewProjectTest, UpdateShowsTheQzVersionsOfAQzProject) {
  WriteRuntime();
  machine.WriteFile(P + "transfer.ini", "[GLOBAL]\r\nQuarzo=1\r\n");
  machine.WriteFile(P + "hmi.ver", "[GLOBAL]\r\nVersion=06.03.00\r\nVersionQZ=02.01.07\r\n");
  machine.WriteFile(R + "qz\\qz_rt\\wingen\\hmi\\cfg\\vantrixver.ini",
                    "[GLOBAL]\r\nVersionQZ=02.02.00\r\n");
  Update();
  EXPECT_EQ(ProgressDialog().Get("lblVersion", "Caption"), "Project Update: 2.1.7 --> 2.2.0");
}

TEST_F(NewProjectTest, SoftkeyFileIsBuiltFromScreensSectionsAndFunctionTexts) {
  WriteRuntime();
  machine.WriteFile(P + "hmi.mdi", "B\"A\",1\r\nB\"B\",2\r\nB\"C\",3\r\nB\"D\",4\r\nB\"Tools\",5\r\n");
  machine.WriteFile(R + "oem\\language\\hmi_xx.fkt",
                    "header|h\r\nfa\r\nfb\r\nfc\r\n4|fd\r\n5|Tool list\r\nextra line\r\n");
  // Section [23] names Tools and gives SK_H23; [031] reads as 31 for screen A; [10] lies outside
  // the grid; [44] names no listed screen; [45] has no name.
  machine.WriteFile(P + "hmi.zus",
                    "[10] \"Tools\" never\r\n[23] \"Tools\" text\r\nKey=1\r\n[031]\"A\"\r\n"
                    "[44] \"Lost\"\r\n[45] no name\r\n");
  // Builds for the language code xx only.
  BuildSoftkeyFile(R, P, "xx");
  const std::string sk = P + "sk_xx.txt";
  EXPECT_EQ(Ini(sk, "GLOBAL", "SK_H23"), "Tool list");  // fifth screen, sixth text
  EXPECT_EQ(Ini(sk, "GLOBAL", "SK_H31"), "fa");
  // A screen that is not listed keeps its blank (not the text after the list).
  EXPECT_NE(Read(sk).find("SK_H44= \r\nSK_H45= \r\n"), std::string::npos) << Read(sk);
  // Key numbers run from SK_H11 to SK_H88, tens and ones each from 1 to 8, so SK_H10 is never
  // written.
  EXPECT_EQ(Ini(sk, "GLOBAL", "SK_H10"), "<none>");
  int keys = 0;
  // 8 times 8 = 64 keys, each written even when it has only a blank.
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 8; ++j)
      keys += Ini(sk, "GLOBAL", "SK_H" + std::to_string(i * 10 + j)) != "<none>";
  EXPECT_EQ(keys, 64);

  // An input that cannot be read: no file at all, and the log says why.
  for (const std::string& missing : {P + "hmi.mdi", R + "oem\\language\\hmi_xx.fkt", P + "hmi.zus"}) {
    // Each of the three inputs is removed in turn, the other two being valid.
    SCOPED_TRACE(missing);
    WriteRuntime();
    machine.WriteFile(P + "hmi.mdi", "B\"A\",1\r\n");
    machine.WriteFile(P + "hmi.zus", "[11] \"A\"\r\n");
    machine.WriteFile(R + "oem\\language\\hmi_xx.fkt", "h\r\nA\r\n");
    files::DeleteFile(sk);
    files::DeleteFile(missing);
    BuildSoftkeyFile(R, P, "xx");
    // No partial file: nothing is written when one of the inputs cannot be read.
    EXPECT_FALSE(machine.Exists(sk));
    EXPECT_TRUE(LogHas(missing + " cannot be read"));
  }
}

// AddMissingSoftkeyFiles makes sk files only for the languages of the list, and only where none
// exist.
TEST_F(NewProjectTest, MissingSoftkeyFilesFollowTheLanguageList) {
  WriteRuntime();
  machine.WriteFile(P + "hmi.mdi", "B\"Start\",1\r\n");
  machine.WriteFile(P + "hmi.zus", "[11] \"Start\"\r\n");
  for (const char* code : {"fr", "uk"})
    machine.WriteFile(R + "oem\\language\\hmi_" + std::string(code) + ".fkt", "h\r\nS\r\n");
  struct Case {
    const char* languages;
    std::vector<std::string> made;
  };
  // "GR uk" makes gr and uk, so the upper-case GR still ends as sk_gr.txt; the empty list makes
  // all three.
  const Case cases[] = {{"GR uk", {"gr", "uk"}}, {"", {"fr", "gr", "uk"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.languages);
    // The three files are deleted before each case, so their presence afterwards comes from this
    // call alone.
    for (const char* code : {"fr", "gr", "uk"}) files::DeleteFile(P + "sk_" + code + ".txt");
    AddMissingSoftkeyFiles(R, P, c.languages);
    for (const char* code : {"fr", "gr", "uk"}) {
      bool expected = std::find(c.made.begin(), c.made.end(), code) != c.made.end();
      EXPECT_EQ(machine.Exists(P + "sk_" + code + ".txt"), expected) << code;
    }
  }
  // An existing file stays as it is, outdated or not.
  machine.WriteFile(P + "sk_fr.txt", "old");
  AddMissingSoftkeyFiles(R, P, "");
  EXPECT_EQ(Read(P + "sk_fr.txt"), "old");
}

// MergeProfibusFile: the project's list gains the runtime's new entries, keeps its own texts, and
// stays as it was when a line cannot be read as text.
TEST_F(NewProjectTest, ProfibusListIsMergedOrLeftAsItWas) {
  struct Case {
    const char* name;
    const char* runtime;  // nullptr: no file
    const char* project;  // nullptr: no file
    const char* after;    // nullptr: no file
    bool reported;
  };
  // "merged": project entries 0001 and 0002 keep their texts, 0003 c is added once (not "0003
  // twice"), 004 is added, blank lines go and one ends the list.
  const Case cases[] = {
      {"merged", "0001 new text\r\n0003 c\r\n\r\n0003 twice\r\n004\r\n",
       "\r\n0001 a\r\n\r\n0002 b\r\n", "0001 a\r\n0002 b\r\n0003 c\r\n004\r\n\r\n", false},
      {"nothing new: blank lines go", "0001 x\r\n", "0001 a\r\n\r\n", "0001 a\r\n\r\n", false},
      {"no runtime list", nullptr, "0001 a\r\n\r\n", "0001 a\r\n\r\n", false},
      {"empty runtime list", "", "0001 a\r\n\r\n", "0001 a\r\n\r\n", false},
      {"no project list", "0001 a\r\n", nullptr, nullptr, false},
      {"runtime line no text", "0001 a\r\n00\x01\x02 x\r\n", "0009 z\r\n\r\n",
       "0009 z\r\n\r\n", true},
      {"project line no text", "0001 a\r\n", "0009 z\r\n\x01\x02\x03\x04\r\n", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files::DeleteFile(R + "oem\\hmi\\profibus.txt");
    files::DeleteFile(P + "profibus.txt");
    files::DeleteFile("e:\\temp\\zelname.log");
    // Files in R and P make sure both folders exist, whatever the case.
    machine.WriteFile(R + "x", "");
    machine.WriteFile(P + "x", "");
    if (c.runtime) machine.WriteFile(R + "oem\\hmi\\profibus.txt", c.runtime);
    // A missing project list is read back as the empty text written nowhere; after == nullptr
    // means the file must equal what was there before.
    std::string before = c.project ? c.project : "";
    if (c.project) machine.WriteFile(P + "profibus.txt", before);
    MergeProfibusFile(R, P);
    if (c.after)
      EXPECT_EQ(Read(P + "profibus.txt"), c.after);
    else
      EXPECT_EQ(Read(P + "profibus.txt"), before);
    // The log line appears in the two reported cases and in no other.
    EXPECT_EQ(LogHas("is no text; the project's PROFIBUS list is left as it was"), c.reported);
  }
}

// Each case spoils one input of a valid project; new project or update must fail, leave every file
// below P as it was and log the reason.
TEST_F(NewProjectTest, BadInputIsRefusedBeforeTheProjectIsTouched) {
  struct Case {
    const char* name;
    bool update;
    std::function<void(test::TestMachine&)> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"runtime lacks files", false,
       [](test::TestMachine&) {
         files::DeleteFile(R + "oem\\hmi\\hmi.mdi");
         files::DeleteFile(R + "zelname.exe");
       },
       "lacks zelname.exe, oem\\hmi\\hmi.mdi"},
      {"runtime lacks files (update)", true,
       [](test::TestMachine&) { files::DeleteFile(R + "oem\\hmi\\prefs.ini"); },
       "lacks oem\\hmi\\prefs.ini"},
      {"runtime's hmi.ver damaged", false,
       [](test::TestMachine& m) { m.WriteFile(R + "oem\\hmi\\hmi.ver", std::string("MZ\x90\0\x03", 5)); },
       "hmi.ver is damaged: line 1 is no text"},
      {"project's hmi.ver damaged", true,
       [](test::TestMachine& m) { m.WriteFile(P + "hmi.ver", "Version=6\r\nno section\r\n"); },
       "hmi.ver is damaged: it has no section"},
      {"project's prefs.ini damaged", true,
       [](test::TestMachine& m) {
         m.WriteFile(P + "prefs.ini", std::string("[GLOBAL]\r\nA=\x01\x02\r\n"));
       },
       "prefs.ini is damaged: line 2 is no text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProgressDialog();
    files::DeleteFile("e:\\temp\\zelname.log");
    WriteRuntime();
    // A valid project with settings, version, mdebdeax.ini and an extra file, so the snapshot
    // holds files a run going on could reach.
    machine.WriteFile(P + "prefs.ini", "[GLOBAL]\r\nKeepOEMFiles=1\r\n");
    machine.WriteFile(P + "hmi.ver", "[GLOBAL]\r\nVersion=1\r\n");
    machine.WriteFile(P + "mdebdeax.ini", "[PLC]\r\n");
    machine.WriteFile(P + "still.txt", "x");
    c.spoil(machine);
    // The snapshot is taken after the spoiling, so only the operation's own writes could change
    // it.
    auto before = Snapshot();
    // Update cases call Update, the others Make; both must give kJobFailed.
    EXPECT_EQ(c.update ? Update() : Make(), kJobFailed);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(LogHas(c.reason)) << Log();
    EXPECT_TRUE(LogHas("; nothing was changed"));
  }
}

// Settings files are text as the profile reader reads them: a Unicode file
// (UTF-16LE with its byte-order mark) too.
TEST_F(NewProjectTest, SettingsAreCheckedAsTheProfileReaderReadsThem) {
  // The UTF-16LE byte-order mark, FF FE.
  const std::string bom = "\xFF\xFE";
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;  // "" when usable
  };
  // Usable: ANSI, Unicode with the mark, umlauts, CR-only line ends with a form feed and a closing
  // ^Z, and an empty file. Refused: a control-character line, Unicode without its mark, no
  // section, a program.
  const Case cases[] = {
      {"ANSI", "[GLOBAL]\r\nKeepOEMFiles=1\r\n", ""},
      {"Unicode", bom + AnsiToUtf16Le("[GLOBAL]\r\nSprachkennungen=gr uk\r\n"), ""},
      {"Unicode with umlauts", bom + AnsiToUtf16Le("[GLOBAL]\r\nName=M\xFChle\r\n"), ""},
      {"line ends of CR alone, a form feed, ^Z at the end", "[GLOBAL]\rA=1\f\r\x1A", ""},
      {"empty", "", ""},
      {"Unicode, a line that is no text",
       bom + AnsiToUtf16Le("[GLOBAL]\r\nA=\x01\x02\r\n"), "line 2 is no text"},
      {"Unicode without its mark", AnsiToUtf16Le("[GLOBAL]\r\n"), "line 1 is no text"},
      {"Unicode without a section", bom + AnsiToUtf16Le("A=1\r\n"), "it has no section"},
      {"a program", std::string("MZ\x90\0\x03", 5), "line 1 is no text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine.WriteFile(P + "prefs.ini", c.bytes);
    // IniFileProblem returns an empty string for a usable file, otherwise a text naming the
    // problem.
    std::string problem = IniFileProblem(P + "prefs.ini");
    // A non-empty expected problem must be found in the returned text.
    if (*c.problem)
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    else
      EXPECT_EQ(problem, "");
  }

  // An update of a project whose prefs.ini is Unicode runs, takes its
  // languages, and leaves the file Unicode.
  WriteRuntime();
  // A Unicode prefs.ini naming gr as the only language.
  const std::string prefs =
      bom + AnsiToUtf16Le("[GLOBAL]\r\nSprachkennungen=gr\r\nKeepOEMFiles=1\r\n");
  machine.WriteFile(P + "prefs.ini", prefs);
  machine.WriteFile(P + "hmi.ver", "[GLOBAL]\r\nVersion=06.03.00\r\n");
  // With the project's languages in use, only gr is copied: nv_gr.txt appears and nv_uk.txt does
  // not.
  State().UseProjectLanguages = true;
  EXPECT_EQ(Update(), kJobOk) << Log();
  EXPECT_FALSE(LogHas("damaged")) << Log();
  // The update leaves the Unicode file byte for byte as it was.
  EXPECT_EQ(Read(P + "prefs.ini"), prefs);
  EXPECT_TRUE(machine.Exists(P + "nv_gr.txt"));
  EXPECT_FALSE(machine.Exists(P + "nv_uk.txt"));
}

#ifndef _WIN32
// A project script in cmd and sh alike: it notes its own name and its
// arguments beside itself.
std::string Script(const std::string& sh) {
  // Each ":;" line is a label to cmd and a no-op followed by a command to sh. The printf logs the
  // name without .bat, then $2 and $1, to runs.log in the folder above the script's own.
  return ":; printf '%s %s %s\\n' \"$(basename \"$0\" .bat)\" \"$2\" \"$1\" >> "
         "\"$(dirname \"$0\")/../runs.log\"\n:; " +
         sh + "\n@echo off\n";
}

// The program's wait for a script goes through the test clock: once the
// clock has gone on long enough, and the script has noted its run, the view
// acts on it (by default it ends it as another program would).
class HangView : public test::ScriptedView {
 public:
  // 0 disarms the view; once it has acted, it sets 0 again, so it acts only once.
  uint64_t endAt = 0;
  std::string script;  // name without .bat
  std::string runs;    // the scripts' runs.log
  test::TestMachine* machine = nullptr;
  // By default the view ends the script's process by its name with .bat.
  std::function<void()> act = [this] { TerminateProcessByName(script + ".bat"); };
  // Acts only after the clock passed endAt and the script logged its name, so the script has
  // started before it is ended; the base pump runs in any case.
  void Pump() override {
    if (endAt && clock::NowMs() >= endAt &&
        machine->ReadFile(runs).find(script + " ") != std::string::npos) {
      endAt = 0;
      act();
    }
    ScriptedView::Pump();
  }
};

// Four script folders: a_hangs loops, b_fails exits 3, c_ok exits 0, and d_nobatch holds
// other.bat, not named after its folder.
TEST_F(NewProjectTest, ProjectScriptsRunInNameOrderAndTheirFailuresChangeNothing) {
  HangView hang;
  ui::SetView(&hang);
  WriteRuntime();
  machine.WriteFile(P + "hmi.ver", "[GLOBAL]\r\nVersion=1\r\n");
  machine.WriteFile(R + "project\\b_fails\\b_fails.bat", Script("exit 3"));
  machine.WriteFile(R + "project\\a_hangs\\a_hangs.bat",
                    Script("while :; do sleep 1; done"));
  machine.WriteFile(R + "project\\c_ok\\c_ok.bat", Script("exit 0"));
  machine.WriteFile(R + "project\\d_nobatch\\other.bat", Script("exit 0"));
  const uint64_t start = clock::NowMs();
  // 20 * 60 * 1000 = 1,200,000 ms of test clock before the hanging script is ended.
  hang.endAt = start + 20 * 60 * 1000;
  hang.script = "a_hangs";
  hang.runs = R + "project\\runs.log";
  hang.machine = &machine;

  EXPECT_EQ(Update(), kJobOk);
  // The hanging script was waited for until it ended, then the others ran,
  // in the order of their names.
  EXPECT_GE(clock::NowMs() - start, 20u * 60 * 1000);
  std::string runs = machine.ReadFile(R + "project\\runs.log");
  // Runs in name order, each with UPDATE_Project and d:\proj. b_fails exiting with 3 neither stops
  // c_ok nor fails the update.
  EXPECT_EQ(runs,
            "a_hangs UPDATE_Project d:\\proj\nb_fails UPDATE_Project d:\\proj\n"
            "c_ok UPDATE_Project d:\\proj\n");
  for (const char* s : {"a_hangs", "b_fails", "c_ok"})
    EXPECT_TRUE(LogHas("project script \"d:\\rt\\project\\" + std::string(s) + "\\" + s +
                       ".bat\" \"d:\\proj\" UPDATE_Project"))
        << s;
  // d_nobatch's other.bat is never run nor named.
  EXPECT_FALSE(LogHas("other.bat"));
  EXPECT_FALSE(LogHas("ended by the user"));
  // The fixture's view comes back; the local HangView ends with this test.
  ui::SetView(&view);
}

// A project folder given relative to the current folder reaches the scripts
// in full: each script runs in a folder of its own.
TEST_F(NewProjectTest, ProjectScriptsGetTheFullProjectFolder) {
  WriteRuntime();
  machine.WriteFile(P + "hmi.ver", "[GLOBAL]\r\nVersion=1\r\n");
  machine.WriteFile(R + "project\\c_ok\\c_ok.bat", Script("exit 0"));
  const std::string previous = files::CurrentDirectory();
  // The relative "proj" is resolved against d:\, giving d:\proj.
  ASSERT_TRUE(files::SetCurrentDirectory("d:\\"));
  std::string r = R, p = "proj";
  CopyDlg& dialog = ProgressDialog();
  dialog.Load();
  EXPECT_EQ(dialog.UpdateProject(r, p), kJobOk);
  // The current folder is restored before the checks, so the tests after this one start where they
  // expect.
  files::SetCurrentDirectory(previous);
  // The script logs the full folder d:\proj, not "proj".
  EXPECT_EQ(machine.ReadFile(R + "project\\runs.log"), "c_ok UPDATE_Project d:\\proj\n");
  EXPECT_TRUE(LogHas("project script \"d:\\rt\\project\\c_ok\\c_ok.bat\" \"d:\\proj\" UPDATE_Project"))
      << Log();
}

// A hanging script keeps the wait, but the dialog's Cancel (answered Yes)
// ends it, and the scripts after it do not start.
TEST_F(NewProjectTest, CancelInTheDialogEndsAHangingProjectScript) {
  // When the hanging script is due, the dialog is shown, Cancel is clicked and the small question
  // is answered Command1.
  HangView hang;
  hang.act = [&hang] {
    ProgressDialog().Show();  // as Main shows it
    hang.ClickWhenShown("CopyDlg", "cmdCancel");
    hang.ClickWhenShown("QuestionDlgSmall", "Command1");
  };
  ui::SetView(&hang);
  WriteRuntime();
  machine.WriteFile(P + "hmi.ver", "[GLOBAL]\r\nVersion=1\r\n");
  machine.WriteFile(R + "project\\a_ok\\a_ok.bat", Script("exit 0"));
  machine.WriteFile(R + "project\\b_hangs\\b_hangs.bat", Script("while :; do sleep 1; done"));
  machine.WriteFile(R + "project\\c_later\\c_later.bat", Script("exit 0"));
  const uint64_t start = clock::NowMs();
  // 30 * 60 * 1000 = 1,800,000 ms; the Cancel comes then.
  hang.endAt = start + 30 * 60 * 1000;
  hang.script = "b_hangs";
  hang.runs = R + "project\\runs.log";
  hang.machine = &machine;

  EXPECT_EQ(Update(), kJobOk);
  EXPECT_TRUE(hang.AllClicked());
  // Waited for until the user's Cancel, and not a poll longer.
  EXPECT_GE(clock::NowMs() - start, 30u * 60 * 1000);
  // At most 1000 ms past the Cancel: the wait ends within one poll.
  EXPECT_LT(clock::NowMs() - start, 30u * 60 * 1000 + 1000);
  // c_later never logged a run, and the cancelled run still returns kJobOk.
  EXPECT_EQ(machine.ReadFile(R + "project\\runs.log"),
            "a_ok UPDATE_Project d:\\proj\nb_hangs UPDATE_Project d:\\proj\n");
  EXPECT_TRUE(LogHas("project script ended by the user (Cancel): "
                     "d:\\rt\\project\\b_hangs\\b_hangs.bat\r\n"))
      << Log();
  EXPECT_TRUE(LogHas("project script not run, the user cancelled: "
                     "d:\\rt\\project\\c_later\\c_later.bat"));
  // The script is gone: the program ended it before it went on.
  EXPECT_EQ(SearchProcessCountNT("b_hangs"), 0);
  ui::SetView(&view);
}

// MakeNewProject through Main, cancelled at the first pump: the result is 2, files the user had
// stay, copied ones go, folders stay and no project script runs.
TEST_F(NewProjectTest, FailedNewProjectDeletesOnlyWhatItBrought) {
  WriteRuntime();
  machine.WriteFile(R + "project\\s\\s.bat", Script("exit 0"));
  struct Case {
    const char* name;
    std::vector<std::string> before;
  };
  // An empty folder and one whose hmi.ver clashes with a runtime file.
  const Case cases[] = {{"empty folder", {}}, {"folder with files", {"notes.txt", "hmi.ver"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProgressDialog();
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    // "mine " plus the name tells the user's files from copied ones.
    for (const std::string& f : c.before) machine.WriteFile("d:\\new\\" + f, "mine " + f);
    // The user cancels at once: the engine stops after its first file.
    struct CancelView : test::ScriptedView {
      // Every pump asks the copy engine to cancel.
      void Pump() override { Jobs().CancelRequested = true; }
    } cancel;
    ui::SetView(&cancel);
    // The runtime is the program's folder here.
    std::string r = WithBackslash(files::ProgramDir());
    WriteRuntime(r);
    // Fields: operation, window 5, project d:\new, e:\none.txt, and an empty last field.
    Main("MakeNewProject|5|d:\\new|e:\\none.txt|");
    ui::SetView(&view);
    // Result 2 in the END line is the cancelled run.
    EXPECT_NE(Log().find("ZELNAME END (MakeNewProject result=2"), std::string::npos) << Log();
    std::set<std::string> left;
    // Names are compared in lower case, so a change of case alone still matches.
    for (const std::string& f : Root("d:\\new")) left.insert(Lower(f));
    std::set<std::string> expected;
    for (const std::string& f : c.before) expected.insert(Lower(f));
    EXPECT_EQ(left, expected);
    for (const std::string& f : c.before) EXPECT_EQ(Read("d:\\new\\" + f), "mine " + f);
    // Folders stay.
    EXPECT_TRUE(files::FolderExists("d:\\new\\ico\\ico640"));
    EXPECT_FALSE(machine.Exists(r + "project\\runs.log"));
    // The files are removed so the next case starts with its own set; folders remain.
    for (const std::string& f : test::Tree("d:\\new"))
      if (f.back() != '\\') files::DeleteFile("d:\\new\\" + f);
  }
}

// A machine with the user's files in the places a bad folder field would
// reach, and a staged job that must stay as it is.
void UsersFilesEverywhere(test::TestMachine& m, const std::string& program) {
  // A staged job in hmi_inst.ini that must survive every refusal.
  m.WriteFile("d:\\VELMORA\\hmi_inst.ini", "[GLOBAL]\r\nTyp=PROJECT\r\nKeepOEMFiles=1\r\n");
  // Each folder a bad field could reach gets files the runtime set also names, so any copy or
  // clean-up there would show in the tree.
  for (const std::string& folder : {std::string("d:\\"), std::string("e:\\winnt\\"),
                                    std::string("e:\\winnt\\system32\\"), program,
                                   program + "oem\\hmi\\", std::string("d:\\notes\\")}) {
    m.WriteFile(folder + "stillstand_2024.txt", "the user's notes");
    m.WriteFile(folder + "prefs.ini", "[GLOBAL]\r\nOwn=1\r\n");
    m.WriteFile(folder + "install.bat", "rem the user's own");
  }
  // These two look like projects, so their refusal must come from what they are, not from a
  // missing hmi.ver.
  for (const std::string& folder : {std::string("d:\\"), std::string("e:\\winnt\\")})
    m.WriteFile(folder + "hmi.ver", "[GLOBAL]\r\nVersion=1\r\n");
}

// MakeNewProject through Main with project fields that are no project folders; each must be
// refused with the machine unchanged.
TEST_F(NewProjectTest, MainRefusesFoldersThatAreNoProjectsBeforeTouchingThem) {
  const std::string program = WithBackslash(files::ProgramDir());
  WriteRuntime(program);
  UsersFilesEverywhere(machine, program);
  const std::vector<Refusal> cases = {
      {"MakeNewProject|5||e:\\none.txt|", "no project folder"},
      {"MakeNewProject|5|d:\\|e:\\none.txt|", "is a drive root"},
      {"MakeNewProject|5|d:\\Projects\\..|e:\\none.txt|", "(d:\\) is a drive root"},
      {"MakeNewProject|5|d:\\.|e:\\none.txt|", "is a drive root"},
      {"MakeNewProject|5|c:\\RunOEM\\Seq|e:\\none.txt|", "is the runtime folder"},
      {"MakeNewProject|5|c:/runoem/seq/.|e:\\none.txt|", "is the runtime folder"},
      {"MakeNewProject|5|c:\\RunOEM\\Seq\\oem\\hmi|e:\\none.txt|", "inside the runtime folder"},
      {"MakeNewProject|5|e:\\winnt\\.|e:\\none.txt|", "is the Windows folder"},
      {"MakeNewProject|5|e:\\WINNT\\System32\\Drivers|e:\\none.txt|", "lies in the system folder"},
      {"MakeNewProject|0||e:\\none.txt|", "no runtime folder"},
      {"MakeNewProject|0|\"c:\\RunOEM\\Seq\"|e:\\none.txt|", "is the runtime folder"},
  };
  ExpectRefusals(cases, "MakeNewProject");
}

// The update's guard comes before the KeepOEMFiles question and before
// anything else: the machine stays exactly as it was.
TEST_F(NewProjectTest, UpdateRefusesFoldersThatAreNoProjectsBeforeTheQuestion) {
  const std::string program = WithBackslash(files::ProgramDir());
  WriteRuntime(program);
  UsersFilesEverywhere(machine, program);
  // "d:" is reported as d:\; d:\notes exists but has no hmi.ver; d:\missing does not exist.
  const std::vector<Refusal> cases = {
      {"UpdateProject|77|d:|e:\\none.txt|", "the project folder d:\\ is a drive root"},
      {"UpdateProject|77|d:\\Projects\\..\\|e:\\none.txt|", "is a drive root"},
      {"UpdateProject|77|c:\\RunOEM\\Seq|e:\\none.txt|", "is the runtime folder"},
      {"UpdateProject|77|C:\\runoem\\SEQ\\.|e:\\none.txt|", "is the runtime folder"},
      {"UpdateProject|77|c:\\RunOEM\\Seq\\oem\\hmi|e:\\none.txt|", "inside the runtime folder"},
      {"UpdateProject|77|e:\\winnt|e:\\none.txt|", "is the Windows folder"},
      {"UpdateProject|77|e:\\winnt\\system32\\|e:\\none.txt|", "is the system folder"},
      {"UpdateProject|77|d:\\notes|e:\\none.txt|", "holds no project (it has no hmi.ver)"},
      {"UpdateProject|77|d:\\missing|e:\\none.txt|", "does not exist"},
      {"UpdateProject|0|\"d:\\\"|e:\\none.txt|", "is a drive root"},
  };
  ExpectRefusals(cases, "UpdateProject");
}

// A folder link made on the host below d:\Projects, onto target.
void LinkFolder(const std::string& link, const std::string& target) {
  // ToHostPath turns the machine's path into the host's, where the link is made.
  std::string linkHost, targetHost;
  ASSERT_TRUE(world::ToHostPath(link, linkHost) && world::ToHostPath(target, targetHost));
  // The link lies below d:\Projects and points at target on the host.
  ASSERT_EQ(::symlink(targetHost.c_str(), linkHost.c_str()), 0) << link;
}

// Links, shares and mapped drives onto a drive root, the runtime's folders
// or a system folder are those folders: refused by what they are, with the
// machine (which holds a staged job) exactly as it was.
TEST_F(NewProjectTest, FoldersReachedThroughLinksSharesAndMappedDrivesAreRefused) {
  const std::string program = WithBackslash(files::ProgramDir());
  WriteRuntime(program);
  UsersFilesEverywhere(machine, program);
  machine.WriteFile("e:\\winnt\\system32\\drivers\\disk.sys", "sys");
  machine.WriteFile("d:\\Projects\\Line4\\hmi.ver", "[GLOBAL]\r\nVersion=1\r\n");
  machine.WriteFile("d:\\Delivery\\zelname.exe", "MZ");
  machine.WriteFile("d:\\Delivery\\oem\\hmi\\hmi.ver", "[GLOBAL]\r\n");
  LinkFolder("d:\\Projects\\toRoot", "d:\\");
  LinkFolder("d:\\Projects\\toOem", program + "oem");
  LinkFolder("d:\\Projects\\toDrivers", "e:\\winnt\\system32\\drivers");
  LinkFolder("d:\\Projects\\toWindows", "e:\\winnt");
  // A share and two mapped drives onto the runtime's oem folder, the runtime folder and system32.
  ASSERT_TRUE(world::SetWorldValue("Shares", "\\\\PANEL1\\oem$", "drives/c/RunOEM/Seq/oem"));
  ASSERT_TRUE(world::SetWorldValue("Drives", "x", "drives/c/RunOEM/Seq"));
  ASSERT_TRUE(world::SetWorldValue("Drives", "y", "drives/e/winnt/system32"));
  // The same reaching cases for both operations; word is the part before the first '|', as
  // "MakeNewProject".
  for (const char* op : {"MakeNewProject|5|", "UpdateProject|77|"}) {
    const std::string o = op;
    const std::string word = o.substr(0, o.find('|'));
    const std::vector<Refusal> cases = {
        {"d:\\Projects\\toRoot", "is a drive root (reached through"},
        {"d:\\Projects\\toRoot\\", "is a drive root (reached through"},
        {"d:\\Projects\\toOem", "lies inside the runtime folder"},
        {"d:\\Projects\\toOem\\hmi", "lies inside the runtime folder"},
        {"d:\\Projects\\toDrivers", "lies in the system folder"},
        {"d:\\Projects\\toWindows", "is the Windows folder"},
        {"\\\\PANEL1\\oem$\\hmi", "lies inside the runtime folder"},
        {"x:\\oem\\hmi", "lies inside the runtime folder"},
        {"y:\\drivers", "lies in the system folder"},
        {"d:\\Delivery", "holds a runtime delivery"},
    };
    // All lines are built before any c_str is taken, so no later growth of lines can move the
    // strings the refusals point to.
    std::vector<std::string> lines;
    for (const Refusal& c : cases) lines.push_back(o + c.line + "|e:\\none.txt|");
    std::vector<Refusal> refusals;
    for (size_t i = 0; i < cases.size(); ++i) refusals.push_back({lines[i].c_str(), cases[i].reason});
    ExpectRefusals(refusals, word);
  }
  // A link onto an ordinary folder is that folder.
  EXPECT_EQ(ProjectFolderProblem("d:\\Projects\\toLine4", program, true),
            "the project folder d:\\Projects\\toLine4 does not exist");
  LinkFolder("d:\\Projects\\toLine4", "d:\\Projects\\Line4");
  // Through the link it is Line4, a project, and accepted.
  EXPECT_EQ(ProjectFolderProblem("d:\\Projects\\toLine4", program, true), "");
  // With false, a folder not yet there below the link is accepted.
  EXPECT_EQ(ProjectFolderProblem("d:\\Projects\\toLine4\\new", program, false), "");
}

// A damaged prefs.ini stops the update before the KeepOEMFiles question and before any file
// changes.
TEST_F(NewProjectTest, UpdateOfADamagedProjectIsRefusedBeforeTheQuestion) {
  const std::string program = WithBackslash(files::ProgramDir());
  WriteRuntime(program);
  machine.WriteFile(P + "hmi.ver", "[GLOBAL]\r\nVersion=1\r\n");
  machine.WriteFile(P + "prefs.ini", std::string("[GLOBAL]\r\n\x01\x02\x03\r\n"));
  auto before = Snapshot();
  Main("UpdateProject|5|d:\\proj|e:\\none.txt|");
  EXPECT_FALSE(view.Saw("show QuestionDlg"));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(LogHas("prefs.ini is damaged: line 2 is no text; nothing was changed"));
  EXPECT_TRUE(LogHas("ZELNAME END (UpdateProject refused)"));
}

// A read-only drive of its own (a small tmpfs remounted read-only).
TEST_F(NewProjectTest, ReadOnlyProjectFolderIsRefusedWithoutAChange) {
  // A tmpfs mounted as the machine's drive g; without the right to mount, the test is skipped.
  std::string mount = world::Folder() + "/drives/g";
  ::mkdir(mount.c_str(), 0777);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here; read-only folder not tested";
  ASSERT_TRUE(world::SetWorldValue("Drives", "g", mount));
  WriteRuntime();
  const std::string p = "g:\\proj\\";
  machine.WriteFile(p + "hmi.ver", "[GLOBAL]\r\nVersion=1\r\n");
  machine.WriteFile(p + "prefs.ini", "[GLOBAL]\r\nKeepOEMFiles=0\r\n");
  // The project files are written first, then the mount is made read-only.
  ASSERT_EQ(::mount(nullptr, mount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  auto before = Snapshot(p);
  // New project and update in turn, on the same unchanged folder.
  for (bool update : {false, true}) {
    SCOPED_TRACE(update);
    files::DeleteFile("e:\\temp\\zelname.log");
    std::string r = R, project = p;
    ResetProgressDialog();
    CopyDlg& d = ProgressDialog();
    d.Load();
    State().Interactive = false;
    EXPECT_EQ(update ? d.UpdateProject(r, project) : d.MakeNewProject(r, project), kJobFailed);
    // The reason names the folder as given, with its backslash.
    EXPECT_TRUE(LogHas("the project folder g:\\proj\\ cannot be written")) << Log();
    EXPECT_EQ(Snapshot(p), before);
  }
  ::umount2(mount.c_str(), MNT_DETACH);
}

// Root may list any folder; without these two capabilities it is held to
// the folder's permissions like anyone else. False when they cannot be set.
bool ListAnyFolder(bool on) {
  // Version 3 takes two data structs; capabilities below 32 live in data[0].
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  // Switching on sets only the bits also in the permitted set; switching off clears them.
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    if (on)
      data[0].effective |= (1u << cap) & data[0].permitted;
    else
      data[0].effective &= ~(1u << cap);
  }
  // capset returns 0 on success, so false means the change did not take effect.
  return ::syscall(SYS_capset, &header, data) == 0;
}

// A project folder that exists but cannot be listed: the run stops before
// anything changes, and a clean-up deletes nothing it cannot tell apart.
TEST_F(NewProjectTest, AFolderThatCannotBeListedStopsTheRunBeforeAnyChange) {
  const std::string program = WithBackslash(files::ProgramDir());
  WriteRuntime(program);
  machine.WriteFile("d:\\VELMORA\\hmi_inst.ini", "[GLOBAL]\r\nTyp=PROJECT\r\n");
  machine.WriteFile("d:\\new\\mine.txt", "mine");
  machine.WriteFile("d:\\new\\prefs.ini", "[GLOBAL]\r\nOwn=1\r\n");
  std::vector<std::string> names;
  // RootFiles tells a missing folder from a path that exists but cannot be listed, here a file.
  EXPECT_EQ(RootFiles("d:\\missing", names), FolderListing::kMissing);
  EXPECT_EQ(RootFiles("d:\\new\\mine.txt", names), FolderListing::kUnlistable);
  auto before = MachineTree();
  std::string host;
  ASSERT_TRUE(world::ToHostPath("d:\\new", host));
  // 0300: the owner may write and enter the folder but not read it.
  ASSERT_EQ(::chmod(host.c_str(), 0300), 0);  // written and entered, not read
  bool dropped = false;
  // If the folder still opens, the process has the capabilities, so they are dropped and the
  // folder tried again.
  if (DIR* d = ::opendir(host.c_str())) {
    ::closedir(d);
    dropped = ListAnyFolder(false);
  }
  DIR* d = ::opendir(host.c_str());
  // Still listable: capabilities and permissions are restored and the test skipped.
  if (d) {
    ::closedir(d);
    if (dropped) ListAnyFolder(true);
    ::chmod(host.c_str(), 0755);
    GTEST_SKIP() << "this process lists any folder; an unlistable folder is not tested";
  }

  // Main must refuse because d:\new cannot be listed.
  Main("MakeNewProject|5|d:\\new|e:\\none.txt|");
  EXPECT_EQ(RootFiles("d:\\new", names), FolderListing::kUnlistable);
  // The clean-up alone, on a folder it cannot list, deletes nothing.
  CleanUpNewProject("d:\\new", {});

  // Capabilities and permissions come back before the tree is walked, or the walk could not read
  // d:\new.
  if (dropped) {
    ASSERT_TRUE(ListAnyFolder(true));
  }
  ASSERT_EQ(::chmod(host.c_str(), 0755), 0);
  EXPECT_TRUE(LogHas("the project folder d:\\new cannot be listed")) << Log();
  EXPECT_TRUE(LogHas("ZELNAME END (MakeNewProject refused)"));
  EXPECT_TRUE(LogHas("CleanUpNewProject: d:\\new\\ cannot be listed"));
  // Nothing changed anywhere, the log aside.
  EXPECT_EQ(MachineTree(), before);
}

// Without a host window the runtime folder comes in field 2: in quotes, as
// the engineering tool writes it, or without them.
TEST_F(NewProjectTest, WithoutAHostWindowTheRuntimeFieldIsUsedAsItStands) {
  // With window 0 the project is the program folder, and R written by WriteRuntime is the runtime.
  WriteRuntime();
  const std::string project = WithBackslash(files::ProgramDir());
  // Quoted or not, with or without its backslash, the field must name d:\rt.
  for (const char* field : {"\"d:\\rt\"", "d:\\rt", "d:\\rt\\", "\"d:\\rt\\\""}) {
    SCOPED_TRACE(field);
    ResetProgressDialog();
    ResetState();
    Jobs() = CopyJobState();
    files::DeleteFile("e:\\temp\\zelname.log");
    // hmi.ver is deleted each round, so its return proves this run copied it.
    files::DeleteFile(project + "hmi.ver");
    Main("MakeNewProject|0|" + std::string(field) + "|e:\\none.txt|");
    EXPECT_TRUE(LogHas("ZELNAME END (MakeNewProject result=0")) << Log();
    EXPECT_EQ(Read(project + "hmi.ver"), Read(R + "oem\\hmi\\hmi.ver"));
  }
}

// The end line counts the questions the user was shown, a failed copy's
// among them.
TEST_F(NewProjectTest, EndLineCountsTheQuestionsShown) {
  // A new project whose copy fails once, with the user answering No to go on.
  const std::string program = WithBackslash(files::ProgramDir());
  WriteRuntime(program);
  machine.WriteFile("d:\\new\\hmi.ver", "mine");
  // A read-only hmi.ver in d:\new makes the copy of the runtime's hmi.ver fail.
  ASSERT_TRUE(files::SetAttributes("d:\\new\\hmi.ver", files::kReadOnly));
  view.boxAnswer = ui::kIdNo;  // go on after the failed copy
  Main("MakeNewProject|5|d:\\new|e:\\none.txt|");
  size_t questions = 0;
  // Questions whose text holds "|Could not copy"; at least one must have come.
  for (const std::string& box : view.boxes) questions += box.find("|Could not copy") != std::string::npos;
  EXPECT_GE(questions, 1u);
  EXPECT_TRUE(LogHas("ZELNAME END (MakeNewProject result=1, ")) << Log();
  EXPECT_TRUE(LogHas(", " + std::to_string(State().QuestionsShown) + " question(s) shown)"));
  // The state's count is the number of those questions, the same count the END line gives.
  EXPECT_EQ(State().QuestionsShown, static_cast<int32_t>(questions));
  // The read-only file keeps the user's content.
  EXPECT_EQ(Read("d:\\new\\hmi.ver"), "mine");
}
#endif

#ifdef _WIN32
// Folder links of this machine (made on the host under Wine), removed again
// before anything empties the machine: never what they lead to.
class FolderLinks {
 public:
  // Removes every link Make recorded, including one whose creation failed.
  ~FolderLinks() {
    for (const std::string& link : links_) files::win32::RemoveFolderLinkForTests(link);
  }
  bool Make(const std::string& link, const std::string& target) {
    // The link is recorded before it is made, so the destructor also tries a link left half made.
    links_.push_back(link);
    return files::win32::MakeFolderLinkForTests(link, target);
  }

 private:
  std::vector<std::string> links_;
};

// Disabled: in one full run under Wine it did not end within ten minutes
// (most likely the before/after walk of d:\ went through toRoot while Wine
// did not yet show it as a link), and the links it left behind broke the
// tests after it. Run it with --gtest_also_run_disabled_tests.
TEST_F(NewProjectTest, DISABLED_FoldersReachedThroughLinksAreRefused) {
  const std::string program = WithBackslash(files::ProgramDir());
  WriteRuntime(program);
  machine.WriteFile("d:\\VELMORA\\hmi_inst.ini", "[GLOBAL]\r\nTyp=PROJECT\r\nKeepOEMFiles=1\r\n");
  for (const std::string& folder : {std::string("d:\\"), program + "oem\\hmi\\"}) {
    machine.WriteFile(folder + "stillstand_2024.txt", "the user's notes");
    machine.WriteFile(folder + "prefs.ini", "[GLOBAL]\r\nOwn=1\r\n");
  }
  machine.WriteFile("d:\\Projects\\Line4\\hmi.ver", "[GLOBAL]\r\nVersion=1\r\n");
  // The system's drivers folder, with its backslash, as the third link's target and as a compared
  // root.
  const std::string drivers = sys::WindowsDirectory() + "\\system32\\drivers\\";
  // The whole of c:\ is the prefix under Wine: its folders that count.
  const std::vector<std::string> roots = {"d:\\", "e:\\", "f:\\", program, drivers};
  // On GTEST_SKIP the function returns and the destructor still removes the links made so far.
  FolderLinks links;
  for (const auto& [link, target] : std::vector<std::pair<std::string, std::string>>{
           {"d:\\Projects\\toRoot", "d:\\"},
           {"d:\\Projects\\toOem", program + "oem"},
           {"d:\\Projects\\toDrivers", drivers}}) {
    // Without folder links on this machine the test is skipped with the system's error text.
    if (!links.Make(link, target)) GTEST_SKIP() << "no folder links here: " << LastErrorText();
  }
  // The trees are compared only below roots, not the whole of c:\.
  ExpectRefusals({{"MakeNewProject|5|d:\\Projects\\toRoot|e:\\none.txt|", "is a drive root"},
                  {"MakeNewProject|5|d:\\Projects\\toOem\\hmi|e:\\none.txt|",
                   "lies inside the runtime folder"},
                  {"MakeNewProject|5|d:\\Projects\\toDrivers|e:\\none.txt|",
                   "lies in the system folder"}},
                 "MakeNewProject", roots);
  ExpectRefusals({{"UpdateProject|77|d:\\Projects\\toRoot\\|e:\\none.txt|", "is a drive root"},
                  {"UpdateProject|77|d:\\Projects\\toOem|e:\\none.txt|",
                   "lies inside the runtime folder"},
                  {"UpdateProject|77|d:\\Projects\\toDrivers|e:\\none.txt|",
                   "lies in the system folder"}},
                 "UpdateProject", roots);
}
#endif

}  // namespace
}  // namespace zel

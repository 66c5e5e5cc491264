// The runtime file set against what the system transfer fixes: the groups'
// counts, kinds, folders and order, and the names that keep the runtime's
// delivery apart from a project's.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/text.h"
#include "project/project_file_set.h"
#include "systemtransfer/runtime_file_set.h"

namespace zel {
namespace {

using Kind = RuntimeEntryKind;

// Collects the entries of kRuntimeFileSet whose group field equals g, in table order. The tests
// index the result by position, so that order is what they check. A group with no entries gives an
// empty vector, which the ASSERT_EQ size checks catch before any indexing.
std::vector<RuntimeFileEntry> Group(int g) {
  std::vector<RuntimeFileEntry> out;
  for (size_t i = 0; i < kRuntimeFileSetSize; ++i)
    if (kRuntimeFileSet[i].group == g) out.push_back(kRuntimeFileSet[i]);
  return out;
}

// Case-insensitive suffix test. The size check comes first because s.size() - end.size() would
// wrap around for a shorter s, and substr with that position throws std::out_of_range.
bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && EqualNoCase(s.substr(s.size() - end.size()), end);
}

// True when kLanguageMark appears anywhere in the name, which is how a per-language entry is
// recognised.
bool HasMark(const char* name) { return std::string(name).find(kLanguageMark) != std::string::npos; }

// Takes a plain function pointer, so only lambdas without captures, as used below, can be passed.
int CountIf(const std::vector<RuntimeFileEntry>& g, bool (*pred)(const RuntimeFileEntry&)) {
  return static_cast<int>(std::count_if(g.begin(), g.end(), pred));
}

// Both the name (without regard to case) and the kind must match, so a Pattern entry with a fixed
// file's name does not count as that File.
bool Contains(const std::vector<RuntimeFileEntry>& g, const std::string& name, Kind kind) {
  for (const RuntimeFileEntry& e : g)
    if (EqualNoCase(e.name, name) && e.kind == kind) return true;
  return false;
}

// Group kLanguageFiles: ten marked Pattern entries that keep their folder. Seven come from
// oem\language (one .dll, six .txt), then a .chm and a "*_" .hlp from oem\hmi, then one .txt from
// oem.
TEST(RuntimeFileSet, LanguageFilesAreTenPatternsPerLanguage) {
  std::vector<RuntimeFileEntry> g = Group(kLanguageFiles);
  ASSERT_EQ(g.size(), 10u);
  for (const RuntimeFileEntry& e : g) {
    EXPECT_TRUE(HasMark(e.name)) << e.name;
    EXPECT_EQ(e.kind, Kind::Pattern);
    EXPECT_STREQ(e.source, e.target);
  }
  // EndsWith returns bool, so adding it counts each match as one.
  int dll = 0, txt = 0;
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(g[i].source, "oem\\language");
    dll += EndsWith(g[i].name, ".dll");
    txt += EndsWith(g[i].name, ".txt");
  }
  EXPECT_EQ(dll, 1);
  EXPECT_EQ(txt, 6);
  EXPECT_STREQ(g[7].source, "oem\\hmi");
  EXPECT_TRUE(EndsWith(g[7].name, ".chm"));
  EXPECT_STREQ(g[8].source, "oem\\hmi");
  EXPECT_EQ(std::string(g[8].name).substr(0, 2), "*_");
  EXPECT_TRUE(EndsWith(g[8].name, ".hlp"));
  EXPECT_STREQ(g[9].source, "oem");
  EXPECT_TRUE(EndsWith(g[9].name, ".txt"));
}

// Group kCommonFiles by position: 0 to 55 come from oem, 56 to 69 from oem\hmi, 70 is a language
// pattern, 71 to 77 are folders copied as they are, 78 is the script folder moved, and 79 is the
// brevant tree.
TEST(RuntimeFileSet, CommonFilesAreEightyEntriesInTheirOrder) {
  std::vector<RuntimeFileEntry> g = Group(kCommonFiles);
  ASSERT_EQ(g.size(), 80u);
  // oem holds indexes 0 to 55 (56 entries) and hmi holds 56 to 69 (14 entries); the tail from 70
  // on is checked by index below.
  std::vector<RuntimeFileEntry> oem(g.begin(), g.begin() + 56), hmi(g.begin() + 56, g.begin() + 70);
  for (const RuntimeFileEntry& e : oem) {
    EXPECT_STREQ(e.source, "oem") << e.name;
    EXPECT_STREQ(e.target, "oem") << e.name;
  }
  // 48 Files plus the 8 wildcard Patterns counted next make 56, so every oem entry is one of these
  // two kinds.
  EXPECT_EQ(CountIf(oem, [](const RuntimeFileEntry& e) { return e.kind == Kind::File; }), 48);
  EXPECT_EQ(CountIf(oem, [](const RuntimeFileEntry& e) {
              return e.kind == Kind::Pattern && std::string(e.name).find('*') != std::string::npos;
            }),
            8);
  for (const char* fixed : {"panmain.exe", "hmi.ini", "keys_xp.ini", "netnames.nc", "netnames.q6",
                            "netnames.vx", "netnames.slo", "zel.nc", "zel.q6"})
    EXPECT_TRUE(Contains(oem, fixed, Kind::File)) << fixed;
  EXPECT_TRUE(Contains(oem, "regie*.q6", Kind::Pattern));
  // 12 Files plus 2 Patterns again cover all 14 entries of the hmi slice.
  for (const RuntimeFileEntry& e : hmi) EXPECT_STREQ(e.source, "oem\\hmi") << e.name;
  EXPECT_EQ(CountIf(hmi, [](const RuntimeFileEntry& e) { return e.kind == Kind::File; }), 12);
  EXPECT_EQ(CountIf(hmi, [](const RuntimeFileEntry& e) { return e.kind == Kind::Pattern; }), 2);
  for (const char* fixed : {"version.hmi", "version.prj", "version.chk", "version.tl"})
    EXPECT_TRUE(Contains(hmi, fixed, Kind::File)) << fixed;

  EXPECT_STREQ(g[70].source, "oem\\language");
  EXPECT_EQ(g[70].kind, Kind::Pattern);
  const char* folders[] = {"oem\\hmi\\diagbmp",       "oem\\hmi\\ico\\ico640",  "oem\\hmi\\ico\\ico800",
                           "oem\\hmi\\ico\\ico1024",  "oem\\hmi\\ico\\ico1280", "oem\\hmi\\ico\\ico1600",
                           "oem\\hmi\\tolvra"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(g[71 + i].source, folders[i]);
    EXPECT_STREQ(g[71 + i].target, folders[i]);
    EXPECT_EQ(g[71 + i].kind, Kind::FolderFiles);
  }
  EXPECT_STREQ(g[78].source, "oem\\hmi\\script");
  EXPECT_STREQ(g[78].target, "oem\\hmi\\script_intern");
  EXPECT_EQ(g[78].kind, Kind::FolderFiles);
  EXPECT_STREQ(g[79].source, "brevant");
  EXPECT_EQ(g[79].kind, Kind::Tree);
  // Only the scripts change their folder on the way.
  for (int i = 0; i < 80; ++i) {
    if (i != 78) EXPECT_STREQ(g[i].source, g[i].target) << g[i].name;
  }
}

// Four groups: kLanguageScreens (4), kConfigStem (1), kLanguageMessages (9) and kConfigFiles (15).
TEST(RuntimeFileSet, ScreensStemMessagesAndConfiguration) {
  std::vector<RuntimeFileEntry> screens = Group(kLanguageScreens);
  ASSERT_EQ(screens.size(), 4u);
  for (const RuntimeFileEntry& e : screens) {
    EXPECT_TRUE(HasMark(e.name) && EndsWith(e.name, ".hmi")) << e.name;
    EXPECT_STREQ(e.source, "oem\\language");
  }

  std::vector<RuntimeFileEntry> stem = Group(kConfigStem);
  ASSERT_EQ(stem.size(), 1u);
  EXPECT_TRUE(EndsWith(stem[0].name, ".*"));
  EXPECT_STREQ(stem[0].source, "oem");

  std::vector<RuntimeFileEntry> msg = Group(kLanguageMessages);
  ASSERT_EQ(msg.size(), 9u);
  // The first four message entries are marked language texts that are not tied to Profibus.
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(msg[i].source, "oem\\language");
    EXPECT_TRUE(HasMark(msg[i].name) && EndsWith(msg[i].name, ".txt"));
    EXPECT_FALSE(msg[i].profibus);
  }
  // Entries 4 and 5 are the Profibus ones. Their names take the form two digits, then "*_", then
  // "%.txt", as the checks on n[0..1], substr(2, 2) and substr(4) require.
  for (int i = 4; i < 6; ++i) {
    std::string n = msg[i].name;
    EXPECT_TRUE(msg[i].profibus);
    // The cast to unsigned char keeps isdigit defined for char values above 127.
    EXPECT_TRUE(isdigit(static_cast<unsigned char>(n[0])) && isdigit(static_cast<unsigned char>(n[1])));
    EXPECT_EQ(n.substr(2, 2), "*_");
    EXPECT_EQ(n.substr(4), "%.txt");
  }
  EXPECT_STREQ(msg[6].source, "oem");
  EXPECT_TRUE(EndsWith(msg[6].name, ".com"));
  EXPECT_STREQ(msg[7].source, "oem");
  EXPECT_TRUE(EndsWith(msg[7].name, ".txt"));
  EXPECT_STREQ(msg[8].source, "oem\\hmi");
  EXPECT_STREQ(msg[8].name, "*_%.com");

  // Ten patterns from oem\hmi in exactly this order, then five fixed .ini files from oem.
  std::vector<RuntimeFileEntry> cfg = Group(kConfigFiles);
  ASSERT_EQ(cfg.size(), 15u);
  const char* patterns[] = {"*.ini", "*.cfg", "*.ico", "*.dat", "*.mdi",
                            "*.ver", "*.zus", "*.txt", "*.reg", "*.hmi"};
  for (int i = 0; i < 10; ++i) {
    EXPECT_STREQ(cfg[i].name, patterns[i]);
    EXPECT_STREQ(cfg[i].source, "oem\\hmi");
  }
  for (int i = 10; i < 15; ++i) {
    EXPECT_EQ(cfg[i].kind, Kind::File);
    EXPECT_STREQ(cfg[i].source, "oem");
    EXPECT_TRUE(EndsWith(cfg[i].name, ".ini")) << cfg[i].name;
  }
}

// Group 7 as the install type stages it: source -> staged name, in order.
std::vector<std::string> ConnectionJobs(int type) {
  // An entry's types string lists the install type digits it applies to; '0' + type turns type 1
  // into '1', so only types 0 to 9 can be matched. An empty targetName means the file is staged
  // under its own name, so each job reads "name->staged name".
  std::vector<std::string> jobs;
  for (const RuntimeFileEntry& e : Group(kConnectionFiles))
    if (std::string(e.types).find(static_cast<char>('0' + type)) != std::string::npos)
      jobs.push_back(std::string(e.name) + "->" + (*e.targetName ? e.targetName : e.name));
  return jobs;
}

// Type 2 stages nothing from this group. Types 1 and 3 differ only in the netnames source (nc or
// vx), and so do types 0 and 4 (q6 or slo). Only 0 and 4 add *.nsk, keys.ini and regie.q6, and
// they use plcmpi.reg where 1 and 3 use ncplcmpi.reg.
TEST(RuntimeFileSet, ConnectionFilesFollowTheInstallType) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ConnectionJobs(1), (V{"zel.nc->zel.plc", "ncplcmpi.reg->baudrate.reg",
                                  "netnames.nc->netnames.ini", "netnames.nc->netnames.org"}));
  EXPECT_EQ(ConnectionJobs(3), (V{"zel.nc->zel.plc", "ncplcmpi.reg->baudrate.reg",
                                  "netnames.vx->netnames.ini", "netnames.vx->netnames.org"}));
  EXPECT_EQ(ConnectionJobs(0),
            (V{"*.nsk->*.nsk", "keys.ini->keys.ini", "zel.q6->zel.plc", "regie.q6->regie.plc",
               "plcmpi.reg->baudrate.reg", "netnames.q6->netnames.ini", "netnames.q6->netnames.org"}));
  EXPECT_EQ(ConnectionJobs(4),
            (V{"*.nsk->*.nsk", "keys.ini->keys.ini", "zel.q6->zel.plc", "regie.q6->regie.plc",
               "plcmpi.reg->baudrate.reg", "netnames.slo->netnames.ini", "netnames.slo->netnames.org"}));
  EXPECT_TRUE(ConnectionJobs(2).empty());
  for (const RuntimeFileEntry& e : Group(kConnectionFiles)) {
    EXPECT_STREQ(e.source, "oem");
    EXPECT_STREQ(e.target, "oem");
  }
}

// kRootComponents holds 14 Files with empty source and target, that is the delivery's root, and
// the first nine names are fixed in this order. kDatabaseTools holds four .exe files moved from
// oem to MSDE, then DBServerTask.* from MSDE.
TEST(RuntimeFileSet, RootComponentsAndDatabaseTools) {
  std::vector<RuntimeFileEntry> root = Group(kRootComponents);
  ASSERT_EQ(root.size(), 14u);
  for (const RuntimeFileEntry& e : root) {
    EXPECT_EQ(e.kind, Kind::File);
    EXPECT_STREQ(e.source, "");
    EXPECT_STREQ(e.target, "");
  }
  const char* fixed[] = {"MSCOMCTL.ocx", "Mscomct2.ocx", "Msscript.ocx", "msflxgrd.ocx",
                         "Mschrt20.ocx", "gdiplus.dll",  "msvcr71.dll",  "msvcp71.dll",
                         "Desktop_anzeigen.scf"};
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(root[i].name, fixed[i]);

  std::vector<RuntimeFileEntry> db = Group(kDatabaseTools);
  ASSERT_EQ(db.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(db[i].kind, Kind::File);
    EXPECT_TRUE(EndsWith(db[i].name, ".exe"));
    EXPECT_STREQ(db[i].source, "oem");
    EXPECT_STREQ(db[i].target, "MSDE");
  }
  EXPECT_STREQ(db[4].name, "DBServerTask.*");
  EXPECT_STREQ(db[4].source, "MSDE");
}

// Staged path of a plain entry, in lower case: what a project transfer and a
// system transfer both put on the panel by name.
std::string Lower(std::string s) {
  // Lower-cases both path sets so that std::set lookups compare as EqualNoCase does.
  std::transform(s.begin(), s.end(), s.begin(), ::tolower);
  return s;
}

// Builds the set of fixed paths the project delivery stages under oem, then intersects it with the
// runtime's File entries; exactly the two paths in fixedByBoth may overlap.
TEST(RuntimeFileSet, NoFileIsStagedByBothDeliveries) {
  std::set<std::string> project;
  for (size_t i = 0; i < kProjectFileSetSize; ++i) {
    const ProjectFileEntry& e = kProjectFileSet[i];
    std::string name = *e.targetName ? e.targetName : e.name;
    // Wildcard names and entries aimed at kToStagingFolder name no fixed path under oem, so they
    // are left out.
    if (name.find('*') != std::string::npos || std::string(e.target) == kToStagingFolder) continue;
    // A project target is relative to oem, so an empty target gives "oem\name" and target "hmi"
    // with name "version.prj" gives "oem\hmi\version.prj". Runtime targets already start with oem,
    // so the path at 239 is just target plus name.
    project.insert(Lower(std::string("oem\\") + (*e.target ? std::string(e.target) + "\\" : "") + name));
  }
  // Both formats fix these: netnames.ini carries a project's connection
  // names and the panel's patched address; version.prj is a named part of
  // the runtime's oem\hmi.
  const std::set<std::string> fixedByBoth = {"oem\\netnames.ini", "oem\\hmi\\version.prj"};
  std::set<std::string> both;
  for (size_t i = 0; i < kRuntimeFileSetSize; ++i) {
    const RuntimeFileEntry& e = kRuntimeFileSet[i];
    std::string name = *e.targetName ? e.targetName : e.name;
    // Only File entries have a single fixed staged name; patterns, folders and trees are skipped.
    if (e.kind != Kind::File) continue;
    std::string staged = Lower(std::string(e.target) + "\\" + name);
    if (project.count(staged)) both.insert(staged);
  }
  EXPECT_EQ(both, fixedByBoth);
  // The files the runtime owns and patches never come from a project.
  for (const char* own : {"oem\\netnames.org", "oem\\zel.plc", "oem\\regie.plc", "oem\\keys.ini",
                          "oem\\baudrate.reg", "oem\\keys_xp.ini", "oem\\taskdock.ini", "oem\\hmi.ini"})
    EXPECT_EQ(project.count(own), 0u) << own;
}

}  // namespace
}  // namespace zel

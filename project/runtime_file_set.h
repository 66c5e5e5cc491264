// The files of a VELMORA runtime folder that a project folder receives:
// working copies a project may customise (kept when the project has them)
// and reference copies that always follow the runtime. Configuration data
// of the VELMORA package, queued in table order by CopyFilesToProject.
#pragma once
#include <cstddef>

namespace zel {

// Where a row belongs in the run of CopyFilesToProject.
enum class RuntimeGroup {
  Language1,  // per language, also for connection folders
  Common1,    // before the trigger-script settings
  Common2,    // after them; the last group of a connection folder
  Language2,  // per language, main project only
  Main,       // fixed entries of the main project
};

enum class RuntimeCondition {
  Always,
  NotP0,       // left out when the PROFIBUS mark is exactly "P0"
  FixedCodes,  // once for each of gr, uk, fr, it, whatever the language list
  Prefs,       // overwrite only for a new project: an update keeps the project's
};

// In a per-language row, this stands for the language code ("*" for all).
inline constexpr char kCodeMark[] = "{code}";

struct ProjectRuntimeFile {
  RuntimeGroup group;
  // Subfolder of the runtime folder ("" the folder itself).
  const char* source;
  // File name or pattern; per-language rows hold kCodeMark.
  const char* name;
  // "" keeps the name; with "*" the name takes the rule's extension; else
  // this fixed name. May hold kCodeMark.
  const char* targetName;
  bool overwrite;
  RuntimeCondition condition;
};

extern const ProjectRuntimeFile kProjectRuntimeFileSet[];
extern const size_t kProjectRuntimeFileSetSize;

// The language codes of the FixedCodes rows.
extern const char* const kFixedLanguageCodes[4];  // gr, uk, fr, it

// Icon folders every project (and connection) folder gets, in creation order.
extern const char* const kProjectIconFolders[6];

// What a runtime folder must hold to serve a project: without these the
// project would be incomplete, so nothing starts.
extern const char* const kRequiredRuntimeFiles[];
extern const size_t kRequiredRuntimeFilesSize;

}  // namespace zel

// The files of a runtime delivery that a system transfer stages on a panel:
// configuration data of the VELMORA runtime, queued in table order by
// CopyRTFilesToOP.
#pragma once
#include <cstddef>

namespace zel {

// Stands for the language code in a name ("hmi_%.txt" is hmi_gr.txt).
inline constexpr char kLanguageMark = '%';

enum class RuntimeEntryKind {
  File,         // one plain file name
  Pattern,      // a name with "*"
  FolderFiles,  // the files of a folder ("*.*")
  Tree,         // a folder with everything below it
};

// Groups, each queued under its own condition.
enum RuntimeGroup : int {
  kLanguageFiles = 1,     // per language
  kCommonFiles = 2,       // always
  kLanguageScreens = 3,   // per language
  kConfigStem = 4,        // not for an update
  kLanguageMessages = 5,  // per language, not for an update
  kConfigFiles = 6,       // not for an update
  kConnectionFiles = 7,   // by install type, not for an update
  kRootComponents = 10,   // always
  kDatabaseTools = 15,    // always, to MSDE
};

struct RuntimeFileEntry {
  int group;
  // Folder below the runtime folder; "" is the runtime folder itself.
  const char* source;
  // Folder below the staging folder; "" is the staging folder itself.
  const char* target;
  const char* name;
  // "" keeps the name; else the staged name.
  const char* targetName;
  RuntimeEntryKind kind;
  // Connection files: the install type codes the entry is for.
  const char* types;
  // Message files left out for the Profibus identifier "P0".
  bool profibus;
};

extern const RuntimeFileEntry kRuntimeFileSet[];
extern const size_t kRuntimeFileSetSize;

}  // namespace zel

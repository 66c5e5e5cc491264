// The files of a project (or of one of its connection folders) that a
// project transfer stages on the panel: source, target folder, target name
// and whether an existing target is replaced. Configuration data of the
// VELMORA package, queued in table order by CopyProjectFilesToOP.
#pragma once
#include <cstddef>

namespace zel {

// Target of the job file: the staging folder itself, not the oem folder.
extern const char* const kToStagingFolder;

struct ProjectFileEntry {
  // 'A': main project only; 'B': also every connection folder.
  char group;
  // File name or pattern.
  const char* name;
  // Subfolder of the project (or connection) folder; "" is the folder itself.
  const char* source;
  // Subfolder of the staged oem folder ("" itself), or kToStagingFolder.
  const char* target;
  // "" keeps the name; with "*" the name takes the rule's extension; else
  // this fixed name.
  const char* targetName;
  bool overwrite;
  // The source folder with all its subfolders.
  bool tree;
};

extern const ProjectFileEntry kProjectFileSet[];
extern const size_t kProjectFileSetSize;

}  // namespace zel

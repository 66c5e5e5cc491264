// The folders a new project or a project update may work on. Both write
// into the project folder's root and delete there (a failed new project
// its new root files, an update the old "still*.txt"), so a folder that is
// no project's is refused before anything is touched.
#pragma once
#include <string>

namespace zel {

// The sign of a project folder: every project made from a runtime holds
// it, and every update refreshes it.
inline constexpr char kProjectSign[] = "hmi.ver";

// Why project must not be worked on as a project folder with runtime as
// the runtime folder; "" when it may. Refused: no folder given, a drive or
// share root, the Windows folder, a system folder or a folder inside one,
// the runtime folder or a folder inside it; for an update also a folder
// that does not exist or holds no project (no kProjectSign). Paths are
// compared in their full form (files::FullPathName: ".", "..", either
// separator, relative paths, trailing separators, short names), without
// case, and as folders where they exist (two paths onto one folder).
// Beyond the spelling, folders are compared by what they are: the folder
// and each folder that holds it, reached through links, junctions, shares
// and mapped drives, against the drive roots, the Windows and system
// folders and the runtime folder with the folders in it; and a folder that
// holds a runtime delivery is none for a project.
std::string ProjectFolderProblem(const std::string& project, const std::string& runtime,
                                 bool update);

// The full form of a project folder, with its trailing backslash, as the
// run and the project scripts use it; false when it cannot be made.
bool ProjectFolderFullPath(const std::string& project, std::string& full);

}  // namespace zel

// Internals of the Win32 file layer that the tests reach directly.
#pragma once
#include <string>

namespace zel::files::win32 {

// The long form of a path found component by component with FindFirstFileA,
// for systems without GetLongPathNameA (NT 4.0).
bool LongPathNameByFind(const std::string& path, std::string& longPath);
// The short (8.3) form of an existing path (GetShortPathNameA), for tests
// that give the program a short name.
bool ShortPathName(const std::string& path, std::string& shortPath);

// Tests: a folder link at link onto target: a link made on the host under
// Wine, a directory symbolic link on Windows.
bool MakeFolderLinkForTests(const std::string& link, const std::string& target);
// Tests: removes such a link (not what it leads to).
bool RemoveFolderLinkForTests(const std::string& link);

}  // namespace zel::files::win32

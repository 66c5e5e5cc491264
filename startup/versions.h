// Version services: version numbers of two-digit groups (06.02.15.00 gives
// 6021500), file versions, the running Windows.
#pragma once
#include <cstdint>
#include <string>

namespace zel {

// Up to four dotted groups, each written with at least two digits and
// concatenated; missing groups count as 0. With wideGroups each group keeps
// all its digits, otherwise it is taken as a 16-bit number. 0 when the
// result does not fit a signed 32-bit integer.
int32_t VersionNumber(const std::string& text, bool wideGroups);

int32_t GetBrevantVersionNumber();
std::string GetOsName();
// The name for a version as GetVersionEx reports it.
std::string OsName(uint32_t platformId, uint32_t major, uint32_t minor);
// "--" when the version cannot be read, "" without a version resource.
std::string GetFileVersionText(const std::string& path);
int32_t GetFileVersionNumber(const std::string& path);
// True when the system folder holds the same file with at least this version.
bool SystemCopyIsCurrent(const std::string& path);
// Group by group from the left, over the groups of given: true when the
// installed version is not older (a group it lacks counts as 0).
bool InstalledVersionIsCurrent(const std::string& given, const std::string& installed);
// 06.02.15 gives 6.2.15.
std::string NormalizeVersion(const std::string& text);

}  // namespace zel

/*
 * Turns version texts into numbers and comparisons, and reads the versions the installer checks:
 * the panel application's from the registry, a file's through the script host, and Windows' by
 * name. VersionNumber packs four dotted groups into one integer. InstalledVersionIsCurrent
 * compares group by group instead. SystemCopyIsCurrent uses that comparison to tell whether
 * system32 already holds a copy at least as new as a given file.
 */
#include "startup/versions.h"

#include <cstdio>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/scripthost.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/settings.h"

namespace zel {

namespace {

std::string TwoDigits(long long v) {
  char buf[32];
  // At least two digits; a wider value keeps all its digits.
  std::snprintf(buf, sizeof buf, "%02lld", v);
  return buf;
}

// Groups of a dotted version, each as its leading number.
std::vector<long long> Groups(const std::string& text) {
  std::vector<long long> groups;
  if (text.empty()) return groups;
  for (const std::string& part : Split(text, '.')) groups.push_back(LeadingNumber(part));
  return groups;
}

}  // namespace

int32_t VersionNumber(const std::string& text, bool wideGroups) {
  std::vector<std::string> parts = Split(text, '.');
  std::string digits;
  // Each of the four groups becomes two digits, and a missing one becomes 00, before the joined
  // digits are read as a number. For example, "5.2.3" gives "05020300", that is 5020300; a group
  // above 99 widens the text, so "10.120" gives "101200000".
  for (size_t i = 0; i < 4; ++i) {
    long long v = 0;
    if (i < parts.size()) v = wideGroups ? LeadingNumber(parts[i]) : LeadingInt16(parts[i]);
    digits += TwoDigits(v);
  }
  return LeadingInt32(digits);
}

int32_t GetBrevantVersionNumber() {
  std::string version;
  if (!OrDefault(false, [&] {
        return registry::ReadString(registry::Hive::LocalMachine, kBrevantKey, "Version",
                                    version, 255);
      }))
    version.clear();
  return VersionNumber(version, false);
}

std::string OsName(uint32_t platformId, uint32_t major, uint32_t minor) {
  // Platform 1 is the Windows 9x family and 2 the NT family, as in Windows' version info. Any
  // minor above 0 with major 5 is named Windows XP, an unknown version within a known family gives
  // "", and an unknown platform gives "Failed".
  if (platformId == 1) {
    if (minor == 0) return "Windows 95";
    if (minor == 10) return "Windows 98";
    if (minor == 90) return "Windows Millennium";
    return "";
  }
  if (platformId == 2) {
    if (major == 3) return "Windows NT 3.51";
    if (major == 4) return "Windows NT 4.0";
    if (major == 5) return minor == 0 ? "Windows 2000" : "Windows XP";
    return "";
  }
  return "Failed";
}

std::string GetOsName() {
  sys::OsVersion v;
  if (!sys::GetOsVersion(v)) return "Failed";
  return OsName(v.platformId, v.major, v.minor);
}

std::string GetFileVersionText(const std::string& path) {
  std::string version;
  if (!OrDefault(false, [&] { return script::GetFileVersion(path, version); })) return "--";
  return version;
}

int32_t GetFileVersionNumber(const std::string& path) {
  std::string text = GetFileVersionText(path);
  if (text == "--") return 0;
  return VersionNumber(text, true);
}

bool SystemCopyIsCurrent(const std::string& path) {
  return OrDefault(false, [&] {
    std::string sys = sys::ExpandEnvironment("%WINDIR%") + "\\system32";
    std::string name;
    // The name as found on disk is looked up in %WINDIR%\system32; no name, or no such file there,
    // means not current.
    if (!files::NameOnDisk(path, name)) name.clear();
    std::string installedPath = sys + "\\" + name;
    if (name.empty() || !files::FileExists(installedPath)) return false;
    std::string given, installed;
    // Unreadable versions become empty texts, and an empty given version counts as current.
    if (!script::GetFileVersion(path, given)) given.clear();
    if (!script::GetFileVersion(installedPath, installed)) installed.clear();
    return InstalledVersionIsCurrent(given, installed);
  });
}

bool InstalledVersionIsCurrent(const std::string& given, const std::string& installed) {
  std::vector<long long> g = Groups(given), i = Groups(installed);
  // Only the given version's groups are compared, with missing installed groups taken as 0. Given
  // "2.1" against installed "2" is not current, given "2.1.5" against installed "2.3" is current,
  // and equal versions are current.
  for (size_t k = 0; k < g.size(); ++k) {
    long long have = k < i.size() ? i[k] : 0;
    if (have < g[k]) return false;
    if (g[k] < have) return true;
  }
  return true;
}

std::string NormalizeVersion(const std::string& text) {
  std::string out;
  std::vector<std::string> parts = Split(text, '.');
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '.';
    // Each group is written as its leading number, so "05.010" gives "5.10".
    out += std::to_string(LeadingNumber(parts[k]));
  }
  return out;
}

}  // namespace zel

/*
 * Reads and writes ini values, a transfer's job file and a few registry values of the panel
 * application. ReadIni trims the value and grows its buffer until the value fits. ReadIniValue
 * returns the raw value or kNotFound, and ReadLayeredIni uses it over the layer folders below
 * BrevantPath. Most functions wrap their work in OrDefault or IgnoreErrors, so a failure gives a
 * default value instead of reaching the caller.
 */
#include "startup/settings.h"

#include <optional>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"

namespace zel {

const char* const kNotFound = "Ungefunden";
// Order of precedence: ReadLayeredIni stops at the first layer that has a value.
const char* const kLayers[5] = {"user\\", "oem\\", "add_on\\", "zel2\\", "brevant\\"};
const char* const kBrevantKey = "SOFTWARE\\Tervane\\MALDERO\\Brevant";

std::string WithBackslash(const std::string& folder) {
  if (!folder.empty() && folder.back() == '\\') return folder;
  return folder + "\\";
}

std::string WithoutBackslash(const std::string& folder) {
  return !folder.empty() && folder.back() == '\\' ? folder.substr(0, folder.size() - 1) : folder;
}

std::string ReadIni(const std::string& section, const std::string& key,
                    const std::string& defaultValue, const std::string& file,
                    uint32_t bufferSize) {
  return OrDefault(std::string(), [&] {
    // A returned length of size - 1 means the value may have been cut, so the buffer doubles
    // (50000, 100000, ...); at 2^30 the value is taken as it is.
    uint32_t size = bufferSize < 2 ? 50000 : bufferSize;
    std::string out;
    for (;;) {
      uint32_t n = profile::GetString(section, key, defaultValue, out, size, file);
      if (n < size - 1 || size >= (1u << 30)) return Trim(out.substr(0, n));
      size *= 2;
    }
  });
}

bool WriteIni(const std::string& section, const std::string& key, const std::string& value,
              const std::string& file) {
  return OrDefault(false, [&] {
    return profile::WriteString(section, key, value.empty() ? std::string(" ") : value, file);
  });
}

const char* const kPanelRunKeys[] = {
    "DeliveryChecked",    "InstallErrors",       "NetworkError",      "BackupsWritten",
    "ToolDataMarkerWritten", "PendingRegistration", "ToolDataSetUpDone", "DatabaseSetUps",
    "PlantDataSetUpDone", "MainInstallationFailed",
};
const size_t kPanelRunKeyCount = sizeof kPanelRunKeys / sizeof kPanelRunKeys[0];

bool WriteJobFile(const std::string& staging,
                  const std::vector<std::pair<std::string, std::string>>& values) {
  return OrDefault(false, [&] {
    std::vector<profile::core::Change> changes;
    // Each run key is listed without a value, so that it is left out of the written file, before
    // the transfer's values are added.
    for (size_t i = 0; i < kPanelRunKeyCount; ++i)
      changes.push_back({"GLOBAL", std::string(kPanelRunKeys[i]), std::nullopt});
    for (const auto& v : values)
      changes.push_back({"GLOBAL", v.first, v.second.empty() ? std::string(" ") : v.second});
    const std::string own = staging + kStagedOwnJobFile;
    // The staged own file, when present, is the base, and every change goes into hmi_inst.ini in
    // one write. The own file is removed only after that write succeeds.
    if (!profile::WriteStringsOver(own, changes, staging + "hmi_inst.ini")) return false;
    if (files::FileExists(own)) files::DeleteFile(own);
    return true;
  });
}

void WriteZelIni(const std::string& section, const std::string& key, const std::string& value) {
  static const char* const kCandidates[] = {"f:\\user\\zel.ini", "f:\\oem\\zel.ini",
                                            "f:\\add_on\\zel.ini", "f:\\zel2\\zel.ini",
                                            "f:\\brevant\\zel.ini"};
  IgnoreErrors([&] {
    // These fixed f: paths follow kLayers' order, not BrevantPath.
    for (const char* candidate : kCandidates) {
      uint32_t attributes = 0;
      bool take = files::GetAttributes(candidate, attributes);
      if (!take) {
        uint32_t code = LastErrorCode();
        // An existence test that fails for another reason than "missing"
        // takes the candidate.
        take = code != kErrFileNotFound && code != kErrPathNotFound;
      }
      if (take) {
        // Only the first candidate taken is written, and the result of the write is not checked.
        profile::WriteString(section, key, value, candidate);
        return;
      }
    }
  });
}

std::string ReadIniValue(const std::string& file, const std::string& section,
                         const std::string& key) {
  return OrDefault(std::string(kNotFound), [&] {
    std::string out;
    uint32_t n = profile::GetString(section, key, kNotFound, out, 255, file);
    // An empty value gives 0 characters and so reads as kNotFound, like a missing key. The
    // 255-character buffer cuts a value to 254 characters.
    if (n == 0) return std::string(kNotFound);
    return out.substr(0, n);
  });
}

std::string ReadLayeredIni(const std::string& section, const std::string& key,
                           const std::string& fileName) {
  for (const char* layer : kLayers) {
    // Expects BrevantPath to end in a backslash, so the layer and the file name join directly.
    std::string v = ReadIniValue(State().BrevantPath + layer + fileName, section, key);
    if (v != kNotFound) return v;
  }
  return kNotFound;
}

bool ReadLines(const std::string& file, std::vector<std::string>& lines) {
  std::string data;
  if (!files::ReadAll(file, data)) return false;
  lines.clear();
  std::string line;
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // CR LF is one line end, and a lone CR or LF each ends a line, so "a\r\n\r\nb" gives "a", ""
      // and "b".
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // A last line without an end is kept unless it is empty, so a final line end adds no empty line.
  if (!line.empty()) lines.push_back(line);
  return true;
}

int16_t FindTaskNumber(const std::string& text, const std::string& file) {
  return OrDefault<int16_t>(-1, [&]() -> int16_t {
    std::vector<std::string> lines;
    if (!ReadLines(file, lines)) return -1;
    // The line must start with Task and name text anywhere, both without regard to case. The
    // number is read after those four letters, so "Task12=xyz" gives 12, and the first matching
    // line wins.
    for (const std::string& line : lines)
      if (ContainsNoCase(line, text) && StartsWithNoCase(line, "Task"))
        return LeadingInt16(line.substr(4));
    return -1;
  });
}

std::string GetBrevantPath() {
  std::string path;
  bool ok = OrDefault(false, [&] {
    return registry::ReadString(registry::Hive::LocalMachine, kBrevantKey, "AppPath", path, 255);
  });
  // An empty AppPath names no folder; it would make every path relative to
  // the current drive's root.
  if (!ok || path.empty()) return "f:\\";
  return WithBackslash(path);
}

std::string DatabaseAdminPassword() {
  std::string password;
  bool ok = OrDefault(false, [&] {
    return registry::ReadString(registry::Hive::LocalMachine, kBrevantKey, "DBAdminPassword",
                                password, 255);
  });
  return ok && !password.empty() ? password : "k7mu3rwe";
}

std::string ReadBaseVersion() {
  std::vector<std::string> lines;
  // An empty file counts like an unreadable one and also gives "".
  if (!OrDefault(false, [&] { return ReadLines("c:\\basevers.txt", lines); }) || lines.empty())
    return "";
  return lines.front();
}

std::string Txt(int id, const std::string& english) {
  const std::string& file = State().LanguageFile;
  if (file.empty()) return english;
  // The key is Text<id>, so id 17 reads Text17, with the English text as the default; a buffer
  // size of 0 makes ReadIni start at 50000.
  return ReadIni("GLOBAL", "Text" + std::to_string(id), english, file, 0);
}

}  // namespace zel

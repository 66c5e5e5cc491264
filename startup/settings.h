// Settings services: ini reads and writes, the layered lookup over the
// panel application's folders, texts by id, registry reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

// Returned when no layer, file or key has a value.
extern const char* const kNotFound;  // "Ungefunden"

// Layer folders below BrevantPath, in order of precedence.
extern const char* const kLayers[5];

// Registry key of the panel application (HKEY_LOCAL_MACHINE).
extern const char* const kBrevantKey;

// Value of a key, trimmed; a buffer size below 2 means 50000 characters, and
// the buffer grows until the value fits.
std::string ReadIni(const std::string& section, const std::string& key,
                    const std::string& defaultValue, const std::string& file,
                    uint32_t bufferSize = 0);
// Writes the value (an empty value as one blank); true on success.
bool WriteIni(const std::string& section, const std::string& key, const std::string& value,
              const std::string& file);
// The name under which a transfer stages a project's own job file until
// the transfer is complete.
inline constexpr char kStagedOwnJobFile[] = "hmi_inst.prj";

// Keys of section GLOBAL that only the panel's runs write into a job file:
// the state of a run. A job that a transfer stages never carries them, even
// when a project's own job file holds them.
extern const char* const kPanelRunKeys[];
extern const size_t kPanelRunKeyCount;

// Writes a transfer's job file as its last step: the staged own job file (if
// any), without the panel's run keys, with the values of section GLOBAL in
// their order (empty values as one blank), in one replacement of
// <staging>hmi_inst.ini, so that the panel never sees a job with only some
// of them. The own file goes afterwards. True on success.
bool WriteJobFile(const std::string& staging,
                  const std::vector<std::pair<std::string, std::string>>& values);

// Writes into the first zel.ini that exists in the layers of drive f:.
void WriteZelIni(const std::string& section, const std::string& key, const std::string& value);
// Raw value (not trimmed, at most 254 characters) or kNotFound when the key is
// missing or empty.
std::string ReadIniValue(const std::string& file, const std::string& section,
                         const std::string& key);
// First non-empty value among the layers' copies of fileName, or kNotFound.
std::string ReadLayeredIni(const std::string& section, const std::string& key,
                           const std::string& fileName);
// Number of the first task line ("Task<n>=...") of file that names text; -1.
int16_t FindTaskNumber(const std::string& text, const std::string& file);

// Folder of the panel application from the registry; "f:\" by default.
std::string GetBrevantPath();
// The database administrator password of the database set-up and the alarm
// export: value "DBAdminPassword" of the panel application's registry key,
// "k7mu3rwe" when it is not set.
std::string DatabaseAdminPassword();
// First line of c:\basevers.txt; "" when unreadable.
std::string ReadBaseVersion();

// Text by id from the language text file, English default.
std::string Txt(int id, const std::string& english);

// Folder with a backslash at its end.
std::string WithBackslash(const std::string& folder);
// Folder without the one backslash at its end.
std::string WithoutBackslash(const std::string& folder);

// Lines of a text file (CR LF, LF or CR ends); false when it cannot be read.
bool ReadLines(const std::string& file, std::vector<std::string>& lines);

}  // namespace zel

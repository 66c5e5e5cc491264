#include "registry/registration_entries.h"

#include "platform/clock.h"
#include "platform/registry.h"
#include "startup/conventions.h"
#include "startup/logging.h"

namespace zel {

namespace {

using registry::Hive;

const char* const kMaldero = "SOFTWARE\\Tervane\\Maldero";
const char* const kKavro = "SOFTWARE\\Tervane\\KAVRO";
const char* const kBrixel = "SOFTWARE\\Tervane\\Shared Tools\\Brixel";
const char* const kAppPath = "F:\\OEM";

// The procedure whose entries are being written: a write that fails is
// reported under its name, so a run never ends as a success without them.
const char* g_label = "";

void Report(const std::string& what) {
  const std::string why = LastErrorText();
  IgnoreErrors([&] { ReportError(g_label, why + " (HKLM\\" + what + ")"); });
}

void Write(const std::string& key, const std::string& name, const std::string& value) {
  if (!OrDefault(false, [&] { return registry::WriteString(Hive::LocalMachine, key, name, value); }))
    Report(key + "\\" + name);
}

// Each value takes the time of its own write.
std::string TimeNow() { return clock::RegionalTime(clock::NowFileTime()); }
std::string DateNow() { return clock::RegionalDate(clock::NowFileTime()); }

// A base key that cannot be opened keeps what lies below it.
void DeleteSubKey(const char* base, const std::string& name) {
  IgnoreErrors([&] {
    const std::string key = std::string(base) + "\\" + name;
    if (registry::KeyExists(Hive::LocalMachine, base) &&
        registry::KeyExists(Hive::LocalMachine, key) &&
        !registry::DeleteKeyTree(Hive::LocalMachine, key))
      Report(key);
  });
}

bool Create(const std::string& key) {
  if (OrDefault(false, [&] { return registry::CreateKey(Hive::LocalMachine, key); })) return true;
  Report(key);
  return false;
}

}  // namespace

const char* const kInstallLanguages[19] = {"gr", "uk", "fr", "it", "sp", "ch", "sw",
                                           "pl", "hu", "po", "cz", "ko", "ru", "nl",
                                           "sl", "ro", "tr", "ja", "fi"};

std::string TwoDigitVersion(const std::string& v) {
  if (v.empty()) return "000";
  // Each part as it is, a one-character part with a leading "0": 6.10.2.15
  // gives 06.10.02.15 (single-digit parts give what the fixed positions
  // of the first three parts always gave).
  std::string out;
  size_t from = 0;
  while (true) {
    size_t dot = v.find('.', from);
    std::string part = v.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    if (from) out += '.';
    out += part.size() == 1 ? "0" + part : part;
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  return out;
}

void WriteInstallInformation(const std::string& version) {
  LogLine("SetzenRegistryHMIExplorer() >>>>>");
  g_label = "SetzenRegistryHMIExplorer";
  DeleteSubKey(kMaldero, "VELMORA");
  const std::string velmora = std::string(kMaldero) + "\\VELMORA";
  if (OrDefault(false, [] { return registry::KeyExists(Hive::LocalMachine, kMaldero); }) &&
      Create(velmora)) {
    Write(velmora, "AppPath", kAppPath);
    Write(velmora, "Version", TwoDigitVersion(version));
    // Without a version the entries go straight below VELMORA, whose
    // Version stays the two-digit text ("000").
    const std::string versionKey = version.empty() ? velmora : velmora + "\\" + version;
    if (!version.empty() && Create(versionKey)) Write(versionKey, "Version", version);
    const std::string setup = versionKey + "\\Setup";
    if (Create(setup)) {
      Write(setup, "LastInstallTime", TimeNow());
      Write(setup, "LastInstallDate", DateNow());
      Write(setup, "AppPath", kAppPath);
    }
    Create(versionKey + "\\Languages");
    for (const char* code : kInstallLanguages) {
      const std::string language = versionKey + "\\Languages\\" + code;
      if (!Create(language)) continue;
      Write(language, "LastInstallTime", TimeNow());
      Write(language, "LastInstallDate", DateNow());
      Write(language, "Version", version);
    }
  }
  LogLine("SetzenRegistryHMIExplorer() <<<<<");
}

void SetzenRegistryKAVRO(const std::string& path, const std::string& version) {
  LogLine("SetzenRegistryKAVRO() >>>>> Pfad=" + path + " Version2=" + version);
  g_label = "SetzenRegistryKAVRO";
  const std::string twoDigits = TwoDigitVersion(version);
  DeleteSubKey(kKavro, "VELMORA");
  const std::string key = std::string(kKavro) + "\\VELMORA";
  if (OrDefault(false, [] { return registry::KeyExists(Hive::LocalMachine, kKavro); }) &&
      Create(key)) {
    const std::pair<const char*, std::string> values[] = {
        {"Corr", ""},
        {"Release", ""},
        {"Version", ""},
        {"MainFile", ""},
        {"ProdType", ""},
        {"RegPath", ""},
        {"VersionString", "V" + twoDigits},
        {"Path", path},
        {"ProdGroup", "VELMORA"},
        {"ProdName", "ARDENTA VELMORA RT "},
        {"TechnVersion", twoDigits},
        {"Release", twoDigits},
    };
    for (const auto& [name, value] : values) Write(key, name, value);
  }
  // The closing line has the arrows of the opening one.
  LogLine("SetzenRegistryKAVRO() >>>>>");
}

void SetzenRegistryLine(const std::string& line) {
  g_label = "SetzenRegistryLine";
  IgnoreErrors([&] {
    if (registry::KeyExists(Hive::LocalMachine, kBrixel)) Write(kBrixel, "Line", line);
  });
}

}  // namespace zel

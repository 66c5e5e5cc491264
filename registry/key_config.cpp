/*
 * Finds which visualisation runtime is installed, from registry keys under the Tervane software
 * key, and rewrites one task entry of the panel's task configuration to point at it.
 * FindVisualisationRuntime uses the Vistrel and Vistrun keys only when f:\oem\hmi\pro.fwx exists;
 * in every other case it falls back to the Lumiq runtime. AdjustTaskEntry rewrites the
 * DisableKeysHigh value and, for tasks other than panmain, the command line and window class.
 * SetDisableKeyHigh reads the task's entry from regie.ini, adjusts it, and writes it back to
 * regie.ini and to either regie.hmi or regie.pfd.
 */
#include "registry/key_config.h"

#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/logging.h"
#include "startup/settings.h"

namespace zel {

namespace {

using registry::Hive;

const char* const kTervane = "SOFTWARE\\Tervane\\";

// A failed read gives an empty string, whether ReadString returns false or throws. Callers treat
// that empty string as a missing value.
std::string ReadText(const std::string& key, const std::string& name) {
  std::string text;
  if (!OrDefault(false, [&] {
        return registry::ReadString(Hive::LocalMachine, key, name, text, 200);
      }))
    return "";
  return text;
}

// Runtimes registered with one subkey per version.
void ReadVersionedKey(const std::string& key, VisualisationRuntime& rt) {
  // Clearing both fields first means a missing key, or a key with no subkey, leaves the folder
  // empty. The caller tests that empty folder to move on to the next candidate key.
  rt.version.clear();
  rt.folder.clear();
  std::string first;
  // Only the first subkey (index 0) is used. Its name becomes the version, and its "Destination
  // Path" value becomes the folder.
  if (!OrDefault(false, [&] { return registry::EnumSubKey(Hive::LocalMachine, key, 0, first); }))
    return;
  rt.version = first;
  rt.folder = ReadText(key + "\\" + first, "Destination Path");
}

VisualisationRuntime Lumiq() {
  VisualisationRuntime rt;
  ReadVersionedKey(std::string(kTervane) + "LumiqRun", rt);
  // The folder may be empty here if LumiqRun is not registered. AdjustTaskEntry then writes the
  // bare program with no path prefix.
  rt.program = "lumiqrun.EXE f:\\\\oem\\\\hmi\\\\pro.FWD";
  rt.className = "Corvia Lumiq/Pro RT";
  return rt;
}

std::string DoubleBackslashes(const std::string& folder) {
  // No folder gives no prefix: the command line then names the bare program.
  if (folder.empty()) return "";
  std::vector<std::string> pieces = Split(folder, '\\');
  // A trailing backslash ends the folder; it is no piece of its own.
  if (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
  std::string out;
  for (const std::string& piece : pieces) out += piece + "\\\\";
  return out;
}

}  // namespace

VisualisationRuntime FindVisualisationRuntime() {
  // Without pro.fwx the project is not a Vistrun one, so no Vistrel or Vistrun key is consulted.
  if (!files::FileExists("f:\\oem\\hmi\\pro.fwx")) return Lumiq();
  VisualisationRuntime rt;
  ReadVersionedKey(std::string(kTervane) + "Vistrel 2004 Runtime", rt);
  // The candidate keys are tried in order: Vistrel 2004, then Vistrel 2005, then the Version and
  // Path values of Kavro\Vistrun. The first one that yields a non-empty folder wins.
  if (rt.folder.empty()) ReadVersionedKey(std::string(kTervane) + "Vistrel 2005 Runtime", rt);
  if (rt.folder.empty()) {
    std::string key = std::string(kTervane) + "Kavro\\Vistrun";
    rt.version = ReadText(key, "Version");
    rt.folder = ReadText(key, "Path");
  }
  // pro.fwx exists but no key named a folder, so the Lumiq runtime is used after all.
  if (rt.folder.empty()) return Lumiq();
  rt.program = "Vistrun.EXE f:\\\\oem\\\\hmi\\\\pro.FWX";
  rt.className = "Vistrun";
  return rt;
}

std::string AdjustTaskEntry(const std::string& entry, const std::string& sTaskName,
                            const VisualisationRuntime& runtime) {
  std::string result = entry;
  // The text between the '=' after DisableKeysHigh and the next comma (or the end) is replaced,
  // and the comma is kept. Example: DisableKeysHigh=1,X with version 5.1 gives
  // DisableKeysHigh=2147483648,X. Any other version, including an empty one, gives 0.
  size_t item = FindNoCase(result, "DisableKeysHigh");
  if (item != std::string::npos) {
    size_t eq = result.find('=', item);
    if (eq != std::string::npos) {
      size_t comma = result.find(',', eq);
      if (comma == std::string::npos) comma = result.size();
      std::string value = StartsWith(runtime.version, "5") ? "2147483648" : "0";
      result = result.substr(0, eq + 1) + value + result.substr(comma);
    }
  }
  // The panmain entry keeps its own command line and class.
  if (sTaskName != "panmain") {
    size_t cmd = FindNoCase(result, "CmdLine");
    if (cmd != std::string::npos) {
      size_t eq = result.find('=', cmd);
      // Each search starts where the previous one matched, and a miss propagates as npos. So a
      // missing '=' or a missing ClassName after it leaves the command line unchanged. Example:
      // CmdLine:="old", ClassName:="x", R with folder C:\Run, program P and class C becomes
      // CmdLine:="C:\\Run\\P", ClassName :="C", R.
      size_t cls = eq == std::string::npos ? eq : FindNoCase(result, "ClassName", eq);
      size_t comma = cls == std::string::npos ? cls : result.find(',', cls);
      if (comma != std::string::npos) {
        result = result.substr(0, eq + 1) + "\"" + DoubleBackslashes(runtime.folder) +
                 runtime.program + "\", ClassName :=\"" + runtime.className + "\"," +
                 result.substr(comma + 1);
      }
    }
  }
  return result;
}

void SetDisableKeyHigh(const std::string& sTaskName) {
  LogLine("SetDisableKeyHigh() >>>>> (sTaskName=" + sTaskName + ")");
  // Any error other than ProgramEnd is swallowed here, so the closing log line is still written.
  IgnoreErrors([&] {
    bool panmain = sTaskName == "panmain";
    // The task number comes from regie.ini for panmain and from regie.pfd otherwise. A negative
    // number gives the key Task with no number.
    int16_t number =
        FindTaskNumber(sTaskName, panmain ? "f:\\oem\\regie.ini" : "f:\\oem\\regie.pfd");
    std::string key = number < 0 ? "Task" : "Task" + std::to_string(number);
    VisualisationRuntime runtime = FindVisualisationRuntime();
    // The entry is always read from regie.ini. An empty entry leaves all three files untouched.
    std::string entry = ReadIni("TaskConfiguration", key, "", "f:\\oem\\regie.ini", 0);
    if (entry.empty()) return;
    entry = AdjustTaskEntry(entry, sTaskName, runtime);
    // The panmain entry always goes to Task6 of regie.hmi, whatever its own number, and also back
    // under its own key in regie.ini.
    if (panmain)
      WriteIni("TaskConfiguration", "Task6", entry, "f:\\oem\\regie.hmi");
    else
      WriteIni("TaskConfiguration", key, entry, "f:\\oem\\regie.pfd");
    WriteIni("TaskConfiguration", key, entry, "f:\\oem\\regie.ini");
  });
  LogLine("SetDisableKeyHigh() <<<<<");
}

}  // namespace zel

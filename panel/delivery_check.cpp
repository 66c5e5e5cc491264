#include "panel/delivery_check.h"

#include <unordered_map>
#include <vector>

#include "panel/ermzeldir.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folder_lists.h"
#include "platform/hash.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/manifest.h"
#include "startup/settings.h"

namespace zel {

const char* const kDeliveryCheckedKey = "DeliveryChecked";

namespace {

const char kTitle[] = "CheckStagedDelivery";
// How many differing files the report names.
const size_t kNamed = 5;

// What a runtime delivery cannot be without; "" when it is complete.
std::string MissingFromRuntime(const std::string& S) {
  if (!files::FolderExists(S + "oem")) return "the folder " + S + "oem is missing";
  if (!HoldsAFile(S + "oem")) return "the folder " + S + "oem holds no file";
  if (!files::FileExists(S + "oem\\panmain.exe")) return S + "oem\\panmain.exe is missing";
  if (!files::FolderExists(S + "brevant")) return "the folder " + S + "brevant is missing";
  if (!HoldsAFile(S + "brevant")) return "the folder " + S + "brevant holds no file";
  return "";
}

}  // namespace

std::vector<std::string> ManifestDifferences(const std::string& staging,
                                             const std::vector<ManifestEntry>& manifest) {
  std::vector<std::string> out;
  std::vector<ManifestEntry> staged;
  bool unreadable = false;
  if (!HashStagedFiles(staging, staged, unreadable) && !unreadable) {
    out.push_back(staging + " (cannot be listed: " + LastErrorText() + ")");
    return out;
  }
  std::unordered_map<std::string, const ManifestEntry*> byPath;
  for (const ManifestEntry& e : staged) byPath.emplace(Upper(e.path), &e);
  std::unordered_map<std::string, bool> listed;
  for (const ManifestEntry& m : manifest) {
    listed[Upper(m.path)] = true;
    auto it = byPath.find(Upper(m.path));
    if (it == byPath.end())
      out.push_back(m.path + " (missing)");
    else if (it->second->size != m.size || it->second->sha256 != m.sha256)  // unreadable: no digest
      out.push_back(m.path + " (changed)");
  }
  for (const ManifestEntry& e : staged)
    if (!listed.count(Upper(e.path))) out.push_back(e.path + " (not in the manifest)");
  return out;
}

bool CheckStagedDelivery(ErmZelDir& window, const std::string& stagingFolder, int typeCode) {
  const std::string S = WithBackslash(stagingFolder);
  const std::string job = S + "hmi_inst.ini";
  if (ReadIni("GLOBAL", kDeliveryCheckedKey, "", job) == "1") return true;
  LogLine("CheckStagedDelivery() >>>>>");
  std::string refusal;
  IgnoreErrors([&] {
    if (typeCode >= 0) {
      std::string missing = MissingFromRuntime(S);
      if (!missing.empty()) {
        refusal = "The staged runtime system is incomplete: " + missing;
        return;
      }
    }
    const std::string manifest = S + kManifestFile;
    if (!files::FileExists(manifest)) {
      LogLine("CheckStagedDelivery(): no " + std::string(kManifestFile) +
              " in the staging folder (staged by an older transfer or by hand): the files are not compared");
      return;
    }
    std::string text;
    std::vector<ManifestEntry> entries;
    if (!files::ReadAll(manifest, text)) {
      refusal = "The manifest " + manifest + " cannot be read: " + LastErrorText();
      return;
    }
    if (int line = ParseManifest(text, entries)) {
      refusal = "The manifest " + manifest + " is damaged (line " + std::to_string(line) + ")";
      return;
    }
    std::vector<std::string> differences = ManifestDifferences(S, entries);
    if (differences.empty()) {
      LogLine("CheckStagedDelivery(): the " + std::to_string(entries.size()) +
              " staged files match the manifest (SHA-256 by " + hash::Sha256Source() + ")");
      return;
    }
    refusal = "The staged files differ from the manifest " + manifest + " in " +
              std::to_string(differences.size()) + " file(s): ";
    for (size_t i = 0; i < differences.size() && i < kNamed; ++i)
      refusal += (i ? ", " : "") + differences[i];
    if (differences.size() > kNamed) refusal += ", ...";
  });
  if (refusal.empty()) {
    IgnoreErrors([&] { Check(profile::WriteString("GLOBAL", kDeliveryCheckedKey, "1", job)); });
    LogLine("CheckStagedDelivery() <<<<< (installable)");
    return true;
  }
  if (!State().ProgressForm) State().ProgressForm = &window;
  ReportError(kTitle, refusal + "; nothing was installed, the job stays staged");
  LogLine("CheckStagedDelivery() <<<<< (refused)");
  return false;
}

}  // namespace zel

/*
 * Decides, before any install step, whether the job staged in a folder may go on. Refusal first
 * checks a runtime delivery's oem and brevant trees against kNeeded through MissingFromRuntime. It
 * then compares the staged files with the manifest through ManifestDifferences.
 * CheckStagedDelivery turns a refusal or a thrown error into an error report and a false result; a
 * pass writes one new token both into the panel's run record below brevant and into the job file's
 * key. CheckedRun honours a pass only while both places hold the same token, and ForgetCheckedRun
 * clears both when the job ends or is left staged.
 */
#include "panel/delivery_check.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "panel/ermzeldir.h"
#include "panel/protected_run.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folder_lists.h"
#include "platform/hash.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/manifest.h"
#include "startup/settings.h"

namespace zel {

const char* const kDeliveryCheckedKey = "DeliveryChecked";
const char* const kCheckedRunFile = "zelname.run";

namespace {

// Title under which a refusal is reported in the window's error box.
const char kTitle[] = "CheckStagedDelivery";
// How many differing or missing files the report names.
const size_t kNamed = 5;

// What the runtime install types need in the staged oem tree besides its
// common files: the connection files that the installation deletes on the
// panel and that the transfer stages for the type ("*" a pattern of which
// at least one file must be there).
struct Needed {
  const char* name;
  // Each digit is compared with the character '0' + typeCode, so only type codes 0 to 9 can ever
  // match a row.
  const char* types;  // type codes, as digits
};
// For type code 2 only panmain.exe and hmi.ini are needed. For code 4 all nine rows apply, and
// *.nsk needs at least one matching file.
const Needed kNeeded[] = {
    {"panmain.exe", "01234"}, {"hmi.ini", "01234"},      {"*.nsk", "04"},
    {"keys.ini", "04"},       {"regie.plc", "04"},       {"zel.plc", "0134"},
    {"baudrate.reg", "0134"}, {"netnames.ini", "0134"},  {"netnames.org", "0134"},
};

// The record sits directly in the brevant folder, whether or not brevant was given with its
// trailing backslash.
std::string RunRecord(const std::string& brevant) { return WithBackslash(brevant) + kCheckedRunFile; }

// Joins the current file time, as 16 hex digits, with the process id, so a later run or another
// process gets a different token. For example, time 255 and process id 7 give
// "00000000000000FF-7", which easily fits the 48-byte buffer.
std::string NewToken() {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%016llX-%u",
                static_cast<unsigned long long>(clock::NowFileTime()), sys::CurrentProcessId());
  return buf;
}

// Names at most kNamed entries, separated by commas, and appends ", ..." when there are more.
// Seven names give the first five and then ", ...".
std::string NameList(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size() && i < kNamed; ++i) out += (i ? ", " : "") + names[i];
  if (names.size() > kNamed) out += ", ...";
  return out;
}

// Why the staged job may not be installed; "" when it may. Throws when the
// check cannot be made.
std::string Refusal(const std::string& S, int typeCode) {
  // A project (negative code) skips the file table; its check rests on the manifest alone.
  if (typeCode >= 0) {
    std::string missing = MissingFromRuntime(S, typeCode);
    if (!missing.empty()) return "The staged runtime system is incomplete: " + missing;
  }
  const std::string job = S + "hmi_inst.ini";
  const std::string manifest = S + kManifestFile;
  // A job without a manifest still passes, unless the job file says the transfer wrote one; then
  // its absence is a refusal.
  if (!files::FileExists(manifest)) {
    if (ReadIni("GLOBAL", kManifestWrittenKey, "", job) == "1")
      return "The transfer wrote the manifest " + manifest + " (" + kManifestWrittenKey +
             "=1), but it is missing";
    LogLine("CheckStagedDelivery(): no " + std::string(kManifestFile) +
            " in the staging folder and no " + kManifestWrittenKey +
            " in the job file (staged by an older transfer or by hand): the files are not compared");
    return "";
  }
  std::string text;
  std::vector<ManifestEntry> entries;
  if (!files::ReadAll(manifest, text))
    return "The manifest " + manifest + " cannot be read: " + LastErrorText();
  // ParseManifest returns 0 when the text parsed; any other value is reported as the damaged line.
  if (int line = ParseManifest(text, entries))
    return "The manifest " + manifest + " is damaged (line " + std::to_string(line) + ")";
  // An empty list is the only case in which the files count as matching.
  std::vector<std::string> differences = ManifestDifferences(S, entries);
  if (differences.empty()) {
    LogLine("CheckStagedDelivery(): the " + std::to_string(entries.size()) +
            " staged files match the manifest (SHA-256 by " + hash::Sha256Source() + ")");
    return "";
  }
  return "The staged files differ from the manifest " + manifest + " in " +
         std::to_string(differences.size()) + " file(s): " + NameList(differences);
}

}  // namespace

// Checks in a fixed order and stops at the first stage that fails: oem exists and holds a file,
// then the table rows for the type, then brevant exists and holds a file. One missing entry is
// named alone; two or more go through NameList, as in "S\oem\keys.ini, S\oem\regie.plc are
// missing".
std::string MissingFromRuntime(const std::string& S, int typeCode) {
  if (!files::FolderExists(S + "oem")) return "the folder " + S + "oem is missing";
  if (!HoldsAFile(S + "oem")) return "the folder " + S + "oem holds no file";
  std::vector<std::string> missing;
  // A code above 9 gives a character that no row's digits contain, so the table then asks for
  // nothing.
  const char code = static_cast<char>('0' + typeCode);
  for (const Needed& n : kNeeded) {
    if (!std::strchr(n.types, code)) continue;
    const std::string path = S + "oem\\" + n.name;
    std::vector<std::string> found;
    // A pattern counts as present only if the listing succeeds and finds a match, so a failed
    // listing counts as missing. The reported path then holds the pattern itself.
    bool there = std::strchr(n.name, '*')
                     ? ListFiles(S + "oem", n.name, true, found) && !found.empty()
                     : files::FileExists(path);
    if (!there) missing.push_back(path);
  }
  if (missing.size() == 1) return missing[0] + " is missing";
  if (!missing.empty()) return NameList(missing) + " are missing";
  if (!files::FolderExists(S + "brevant")) return "the folder " + S + "brevant is missing";
  if (!HoldsAFile(S + "brevant")) return "the folder " + S + "brevant holds no file";
  return "";
}

// Any error while reading yields "", so a pass that cannot be confirmed means the job is checked
// again.
std::string CheckedRun(const std::string& brevant, const std::string& jobFile) {
  return OrDefault(std::string(), [&] {
    std::string token = ReadIni("GLOBAL", kDeliveryCheckedKey, "", jobFile);
    // An empty key never counts, not even against an absent record that also reads as "".
    if (token.empty() || ReadIni("Run", "Job", "", RunRecord(brevant)) != token) return std::string();
    return token;
  });
}

void ForgetCheckedRun(const std::string& brevant, const std::string& jobFile) {
  // Only a pass of this job's is forgotten: a key or a record of another
  // stays as it is (it counts for nothing).
  if (CheckedRun(brevant, jobFile).empty()) return;
  // The record is deleted before the key is cleared, each in its own guard, so a failure on one
  // still lets the other be tried.
  IgnoreErrors([&] {
    const std::string record = RunRecord(brevant);
    if (!files::DeleteFile(record))
      LogLine("ForgetCheckedRun(): " + record + " cannot be deleted: " + LastErrorText());
  });
  IgnoreErrors([&] { profile::WriteString("GLOBAL", kDeliveryCheckedKey, std::nullopt, jobFile); });
}

std::vector<std::string> ManifestDifferences(const std::string& staging,
                                             const std::vector<ManifestEntry>& manifest) {
  std::vector<std::string> out;
  std::vector<ManifestEntry> staged;
  bool unreadable = false;
  // When hashing fails only because some files were unreadable, the comparison still runs. Any
  // other failure means the tree could not be listed, and the whole result is one entry naming the
  // folder.
  if (!HashStagedFiles(staging, staged, unreadable) && !unreadable) {
    out.push_back(staging + " (cannot be listed: " + LastErrorText() + ")");
    return out;
  }
  std::unordered_map<std::string, const ManifestEntry*> byPath;
  // Paths are matched case-insensitively: both sides are keyed by their Upper form.
  for (const ManifestEntry& e : staged) byPath.emplace(Upper(e.path), &e);
  // Marks every manifest path so the second loop can report staged files the manifest lacks. A
  // duplicate manifest entry is compared each time but marked once.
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

// A pass recorded for this job by an earlier run skips the whole check, its log lines and its
// report.
bool CheckStagedDelivery(ErmZelDir& window, const std::string& stagingFolder, int typeCode,
                         const std::string& brevant) {
  const std::string S = WithBackslash(stagingFolder);
  const std::string job = S + "hmi_inst.ini";
  // A run of this job checked it before a restart or a power cut.
  const std::string checked = CheckedRun(brevant, job);
  if (!checked.empty()) {
    SetRunJob(checked);
    return true;
  }
  LogLine("CheckStagedDelivery() >>>>>");
  std::string refusal;
  // Any exception from the check becomes refusal text, except ProgramEnd, which must keep
  // unwinding so the program ends.
  try {
    refusal = Refusal(S, typeCode);
  } catch (const ProgramEnd&) {
    throw;
  } catch (...) {
    refusal = "The staged job cannot be checked (" + CurrentErrorDescription() + ")";
  }
  if (refusal.empty()) {
    // The pass counts for this job and this run only: the panel's record
    // and the job file name the same new token.
    const std::string token = NewToken();
    const std::string record = RunRecord(brevant);
    // The panel's record is written before the job file. If the job file write then fails, the
    // record is removed below, but only while it still holds this token, so no half-written pass
    // is left to count.
    if (!OrDefault(false, [&] { return profile::WriteString("Run", "Job", token, record); }))
      refusal = "The passed check cannot be noted in " + record + ": " + LastErrorText();
    else if (!OrDefault(false, [&] {
               return profile::WriteString("GLOBAL", kDeliveryCheckedKey, token, job);
             }))
      refusal = "The passed check cannot be noted in " + job + ": " + LastErrorText();
    if (refusal.empty()) {
      SetRunJob(token);
      LogLine("CheckStagedDelivery() <<<<< (installable, run " + token + ")");
      return true;
    }
    IgnoreErrors([&] {
      if (ReadIni("Run", "Job", "", record) == token) files::DeleteFile(record);
    });
  }
  // The error box belongs to the window passed in, unless a progress form is already set.
  if (!State().ProgressForm) State().ProgressForm = &window;
  ReportError(kTitle, refusal + "; nothing was installed, the job stays staged");
  LogLine("CheckStagedDelivery() <<<<< (refused)");
  return false;
}

}  // namespace zel

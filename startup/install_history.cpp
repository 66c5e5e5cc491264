/*
 * Keeps the panel's installation history as a text file of numbered records, one per installation
 * job. BeginRecord either resumes the last record, when the same staged delivery runs again, or
 * appends a new one, and remembers its id in g_open. NoteRestartAhead and EndRecord later update
 * that record; NoteOutcome only notes a result for EndRecord. Every write reloads and rewrites the
 * whole file through Load and Save. Load sets a damaged file aside and starts afresh, while Format
 * and Parse convert between records and text. History errors are swallowed so the installation
 * itself continues.
 */
#include "startup/install_history.h"
#include "platform/forms.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/settings.h"
#include "startup/versions.h"

namespace zel::history {

namespace {

const char kHeader[] =
    "; ZelName installation history of this panel: one record per installation job, "
    "oldest first";

// An id of 0 means no record is open; Update, NoteOutcome and EndRecord then do nothing.
struct Open {
  long long id = 0;
  std::string jobFile;
  std::string noted;  // an outcome a procedure of the run noted
};
Open g_open;

// A value stays on its line.
std::string OneLine(std::string text) {
  // Line breaks and tabs become spaces, so a value cannot start a new line that Parse would read
  // as a key or a header.
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return Trim(text);
}

bool ParseCount(const std::string& text, long long& n) {
  // At most 12 digits and nothing else, so stoll cannot overflow or throw. An empty string, a sign
  // or a space is refused.
  if (text.empty() || text.size() > 12) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  n = std::stoll(text);
  return true;
}

std::string Now() { return clock::FormatLocalTime(clock::NowFileTime()); }

std::string RuntimeVersion() {
  // A missing file, an empty version or a thrown error all give "--".
  return OrDefault(std::string("--"), [] {
    std::string v = GetFileVersionText("f:\\oem\\panmain.exe");
    return v.empty() ? std::string("--") : v;
  });
}

std::string ProjectVersion() {
  return OrDefault(std::string("--"),
                   [] { return ReadIni("GLOBAL", "Version", "--", "f:\\oem\\hmi\\hmi.ver"); });
}

std::string ManifestDigest(const std::string& staging) {
  std::string digest;
  uint64_t size = 0;
  const std::string manifest = staging + "\\delivery.sha256";
  // The result is "none" without a manifest, "unreadable" when hashing fails, and otherwise the
  // digest. BeginRecord compares it to recognise the same delivery.
  if (!OrDefault(false, [&] { return files::FileExists(manifest); })) return "none";
  if (!OrDefault(false, [&] { return hash::FileSha256(manifest, digest, size); }))
    return "unreadable";
  return digest;
}

// When the delivery was staged: its manifest's time, written once by the
// transfer and never on the panel.
std::string StagedTime(const std::string& staging) {
  uint64_t t = 0;
  // If the time cannot be read, Staged is empty.
  if (!OrDefault(false, [&] {
        files::FileTime ft = 0;
        bool ok = files::GetModifiedTime(staging + "\\delivery.sha256", ft);
        t = ft;
        return ok;
      }))
    return "";
  return clock::FormatLocalTime(t);
}

int RunErrors() {
  const ProgramState& s = State();
  // Example: 2 errors carried over, 7 reported and this run's count starting at 5 gives 2 + (7 -
  // 5) = 4.
  return s.CarriedRunErrors + (s.ErrorsReported - s.RunErrorsFrom);
}

// The first error line of the progress form's red box (its first line is
// the heading).
std::string FirstErrorShown() {
  ui::Form* form = State().ProgressForm;
  if (!form) return "";
  return OrDefault(std::string(), [&] {
    std::string text = form->Get("lblError", "Text");
    std::vector<std::string> lines = Split(text, '\n');
    // Index 1 skips the heading, and blank lines are passed over. A box with no error line gives
    // an empty string.
    for (size_t i = 1; i < lines.size(); ++i) {
      std::string line = OneLine(lines[i]);
      if (!line.empty()) return line;
    }
    return std::string();
  });
}

// The history as it stands; a damaged file is set aside and the history
// starts anew (it is a record of the panel, never a reason to stop).
std::vector<Record> Load() {
  std::vector<Record> records;
  std::string error;
  // A missing file reads as an empty history, because Read returns true for it.
  if (Read(kHistoryFile, records, error)) return records;
  records.clear();
  // Whether or not the move works, an empty list is returned, so the next Save replaces the file.
  bool moved = OrDefault(false, [] { return files::MoveFile(kHistoryFile, kHistoryDamaged, true); });
  LogLine("History: " + std::string(kHistoryFile) + " " + error +
          (moved ? "; set aside as " + std::string(kHistoryDamaged) + ", a new history begins"
                 : "; a new history begins"));
  return records;
}

bool Save(std::vector<Record>& records) {
  while (records.size() > kMaxRecords) records.erase(records.begin());
  const std::string text = Format(records);
  bool saved = OrDefault(false, [&] {
    // The text goes to the temporary file, which is flushed and then moved over the history. The
    // && chain stops at the first failing step, and a failure is only logged.
    return files::WriteAll(kHistoryTemp, text) && files::FlushFile(kHistoryTemp) &&
           files::MoveFileThrough(kHistoryTemp, kHistoryFile, true);
  });
  if (!saved)
    LogLine("History: " + std::string(kHistoryFile) + " could not be written (" + LastErrorText() +
            "); the installation goes on");
  return saved;
}

Record* Find(std::vector<Record>& records, long long id) {
  for (Record& r : records)
    if (r.id == id) return &r;
  return nullptr;
}

// Brings the open record up to date and writes the history.
void Update(const char* result, bool ended) {
  if (g_open.id == 0) return;
  IgnoreErrors([&] {
    std::vector<Record> records = Load();
    Record* r = Find(records, g_open.id);
    // The re-created record gets its id, a new start time and the job type from the job file's
    // GLOBAL Typ. Its manifest, staged time and before-versions stay empty.
    if (!r) {
      // The history was set aside meanwhile: the record begins again here.
      records.push_back(Record());
      r = &records.back();
      r->id = g_open.id;
      r->start = Now();
      r->job = ReadIni("GLOBAL", "Typ", "", g_open.jobFile);
    }
    r->result = result;
    r->errors = RunErrors();
    // A first error, once recorded, is kept through later updates.
    if (r->firstError.empty()) r->firstError = FirstErrorShown();
    // Only an ending update sets End and the after-versions; NoteRestartAhead passes false.
    if (ended) {
      r->end = Now();
      r->runtimeAfter = RuntimeVersion();
      r->projectAfter = ProjectVersion();
    }
    Save(records);
  });
}

}  // namespace

std::string Format(const std::vector<Record>& records) {
  // Produces a header comment, then a blank line and a [Record n] header per record, with the keys
  // in a fixed order and CRLF line ends. Parse reads this form back.
  std::string out = std::string(kHeader) + ", at most " + std::to_string(kMaxRecords) + ".\r\n";
  for (const Record& r : records) {
    out += "\r\n[Record " + std::to_string(r.id) + "]\r\n";
    auto line = [&](const char* key, const std::string& value) {
      out += std::string(key) + "=" + OneLine(value) + "\r\n";
    };
    line("Start", r.start);
    line("End", r.end);
    line("Job", r.job);
    line("Manifest", r.manifest);
    line("Staged", r.staged);
    line("RuntimeBefore", r.runtimeBefore);
    line("RuntimeAfter", r.runtimeAfter);
    line("ProjectBefore", r.projectBefore);
    line("ProjectAfter", r.projectAfter);
    line("Result", r.result);
    line("Errors", std::to_string(r.errors));
    line("FirstError", r.firstError);
  }
  return out;
}

// Returns 0 for valid text, or else the 1-based number of the first bad line. A record missing
// Start or Result reports the total line count instead.
int Parse(const std::string& text, std::vector<Record>& records) {
  records.clear();
  std::vector<std::string> lines = Split(text, '\n');
  // A final newline leaves an empty last piece, which is not counted as a line.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  Record* r = nullptr;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const int number = static_cast<int>(i + 1);
    // Blank lines and lines starting with ';' (such as the header) are skipped.
    if (Trim(line).empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      long long id = 0;
      const std::string head = "[Record ";
      // The header must be exactly [Record n] with n a positive count. [Record 07] gives 7, while
      // [Record -1] or [Record  7] make the line bad.
      if (!StartsWith(line, head) || line.back() != ']' ||
          !ParseCount(line.substr(head.size(), line.size() - head.size() - 1), id) || id <= 0)
        return number;
      // A repeated id marks the file as damaged.
      for (const Record& other : records)
        if (other.id == id) return number;
      records.push_back(Record());
      r = &records.back();
      r->id = id;
      continue;
    }
    size_t eq = line.find('=');
    // A key line before any header, or one without '=', is damage. Keys are compared untrimmed, so
    // "Start =x" is an unknown key.
    if (!r || eq == std::string::npos) return number;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    std::string* field = key == "Start"           ? &r->start
                         : key == "End"           ? &r->end
                         : key == "Job"           ? &r->job
                         : key == "Manifest"      ? &r->manifest
                         : key == "Staged"        ? &r->staged
                         : key == "RuntimeBefore" ? &r->runtimeBefore
                         : key == "RuntimeAfter"  ? &r->runtimeAfter
                         : key == "ProjectBefore" ? &r->projectBefore
                         : key == "ProjectAfter"  ? &r->projectAfter
                         : key == "Result"        ? &r->result
                         : key == "FirstError"    ? &r->firstError
                                                  : nullptr;
    if (field) {
      *field = value;
    } else if (key == "Errors") {
      long long n = 0;
      // Errors must be a digit count of at most 1000000.
      if (!ParseCount(value, n) || n > 1000000) return number;
      r->errors = static_cast<int>(n);
    } else {
      // An unknown key is damage.
      return number;
    }
  }
  // A record without its result was not written by this program.
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].result.empty() || records[i].start.empty()) return static_cast<int>(lines.size());
  return 0;
}

bool Read(const std::string& path, std::vector<Record>& records, std::string& error) {
  records.clear();
  // A missing file is an empty history, not an error.
  if (!files::FileExists(path)) return true;
  std::string text;
  if (!files::ReadAll(path, text)) {
    error = "cannot be read (" + LastErrorText() + ")";
    return false;
  }
  int bad = Parse(text, records);
  if (bad != 0) {
    // A damaged file yields no records at all, not even those parsed before the bad line.
    records.clear();
    error = "is damaged (line " + std::to_string(bad) + ")";
    return false;
  }
  return true;
}

void BeginRecord(const std::string& jobFile, const std::string& staging, const std::string& typ) {
  // The previous open state is dropped first. If anything below throws, no record is open and
  // later updates do nothing.
  g_open = Open();
  IgnoreErrors([&] {
    const std::string digest = ManifestDigest(staging);
    const std::string staged = StagedTime(staging);
    // OnlyAddOnJobs=1 in the job file marks the main part of the job as done.
    const bool mainDone = ReadIni("GLOBAL", "OnlyAddOnJobs", "0", jobFile) == "1";
    std::vector<Record> records = Load();
    Record* r = records.empty() ? nullptr : &records.back();
    // The same job goes on: a run cut off by a restart or a power cut, or
    // one cut off after its record said installed, before the job was
    // marked done. One job at a time is staged, so it is the last record.
    const bool goesOn = r && r->job == typ && r->manifest == digest && r->staged == staged &&
                        (r->end.empty() || (r->result == kInstalled && mainDone));
    // Example: the last record has the same job, manifest digest and staged time, and an empty
    // End, so it is reused. Its End is cleared and its Result goes back to running. A record that
    // already has an End is resumed only if it says installed and the main part is done.
    if (goesOn) {
      r->end.clear();
      r->result = kRunning;
      LogLine("History: record " + std::to_string(r->id) + " of " + kHistoryFile + " goes on");
    } else {
      long long id = 0;
      // The new id is one above the largest present, so an empty history starts at 1.
      for (const Record& other : records) id = std::max(id, other.id);
      records.push_back(Record());
      r = &records.back();
      r->id = id + 1;
      r->start = Now();
      r->job = typ;
      r->manifest = digest;
      r->staged = staged;
      r->runtimeBefore = RuntimeVersion();
      r->projectBefore = ProjectVersion();
      r->result = kRunning;
      LogLine("History: record " + std::to_string(r->id) + " begins in " + kHistoryFile);
    }
    g_open.id = r->id;
    g_open.jobFile = jobFile;
    // The error count is refreshed whether the record is new or resumed.
    r->errors = RunErrors();
    Save(records);
  });
}

void NoteOutcome(const char* result) {
  // A note is kept only while a record is open, and a later note replaces an earlier one.
  if (g_open.id != 0) g_open.noted = result;
}

void NoteRestartAhead() { Update(kWaitingForRestart, false); }

void EndRecord(const char* result) {
  if (g_open.id == 0) return;
  // A noted outcome takes precedence over the result passed in.
  const std::string final = g_open.noted.empty() ? result : g_open.noted;
  Update(final.c_str(), true);
  // Clearing the open state makes later notes and ends do nothing until the next BeginRecord.
  g_open = Open();
}

long long OpenRecord() { return g_open.id; }

// Forgets the open record without writing anything.
void Reset() { g_open = Open(); }

}  // namespace zel::history

// The panel's installation history: one record per installation job in
// f:\zelname.history.txt, kept outside every folder an installation
// replaces or keeps, so that the engineering PC (Status) can tell what was
// installed, when, and how it ended. The file is plain text, rewritten as a
// whole through a temporary file and a written-through rename, so a cut at
// any point leaves the old or the new file, never half of one. A run after
// a restart (or a power cut) in the middle of a job completes the job's
// record, the last one, instead of adding one: the job is known by its
// type, its manifest's digest and the time the manifest was staged.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel::history {

inline constexpr char kHistoryFile[] = "f:\\zelname.history.txt";
inline constexpr char kHistoryTemp[] = "f:\\zelname.history.new";
inline constexpr char kHistoryDamaged[] = "f:\\zelname.history.damaged";
// The oldest records go beyond this number.
inline constexpr size_t kMaxRecords = 100;

// Results of a record.
inline constexpr char kRunning[] = "running";
inline constexpr char kInstalled[] = "installed";
inline constexpr char kRefused[] = "refused with nothing changed";
inline constexpr char kFailedPutBack[] = "failed and put back";
inline constexpr char kFailedNotPutBack[] = "failed, not all put back";
inline constexpr char kWaitingForRestart[] = "waiting for a restart";
inline constexpr char kExportPending[] = "export pending";

struct Record {
  long long id = 0;
  std::string start;
  std::string end;  // empty while the job is not over
  std::string job;  // the job file's Typ
  std::string manifest;  // SHA-256 of the staged delivery.sha256, "none" without one
  std::string staged;    // when the manifest was written; "" without one
  std::string runtimeBefore, runtimeAfter;
  std::string projectBefore, projectAfter;
  std::string result;
  int errors = 0;
  std::string firstError;
};

// The file's text and back. Parse gives the number of the first line it
// cannot read (1-based), 0 when the whole text is a history.
std::string Format(const std::vector<Record>& records);
int Parse(const std::string& text, std::vector<Record>& records);

// Reads the history at path; a missing file is an empty history. False
// when the file cannot be read or is damaged (error says why).
bool Read(const std::string& path, std::vector<Record>& records, std::string& error);

// ---- the installation run on the panel ----

// A run starts the job of jobFile (staged in staging, without backslash):
// the job's record is opened, or taken up again after a restart in the
// middle of the job. Written through before the run goes on; a history
// that cannot be written is logged and never stops the run.
void BeginRecord(const std::string& jobFile, const std::string& staging, const std::string& typ);
// How the run ended, where a procedure of the run knows it better than the
// run's end (a put-back, an export still pending).
void NoteOutcome(const char* result);
// A restart of Windows is about to cut the run: the record says so.
void NoteRestartAhead();
// The run is over: the record gets its end, the versions after it, the
// result (a noted outcome, else result), the errors and the first error.
void EndRecord(const char* result);
// The record this process has open (tests); 0 when none.
long long OpenRecord();
// Forgets the open record (tests).
void Reset();

}  // namespace zel::history

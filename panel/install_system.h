// Pieces of the runtime system installation that its phases share, and the
// conditions of its database and alarm-history phases.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace zel {

// Type codes of the runtime install types.
enum SystemTypeCode : int { kTypeQ6 = 0, kTypeNc = 1, kTypeUpdate = 2, kTypeVx = 3, kTypeSlot = 4 };

// What the database phase has to do for a staging folder S (with its
// backslash) on this panel.
enum class DatabaseAction {
  None,     // nothing staged, skipped on this Windows, or the engine is in place
  Install,  // no engine on e: or c:
  Upgrade,  // engine without its maintenance tool, or an older service pack
};
DatabaseAction DatabaseSetUpDue(const std::string& S);

// Whether the alarm history of the installed runtime below B (with its
// backslash) must be exported before the runtime is replaced: versions
// 3.2.0.1 to 6.1.0.12 of oem\panmain.exe.
bool AlarmRescueDue(const std::string& B);

// How often the database set-up of the job has run (section GLOBAL of the
// job file), and how often it may run before the installation goes on
// without the database.
extern const char* const kDatabaseSetUpsKey;  // "DatabaseSetUps"
extern const int kDatabaseSetUpLimit;         // 3

// Keys (section GLOBAL of the job file) that carry what an interrupted run
// of a system job did already: a repeated run keeps the backups and the
// tool-data marker of the first one.
extern const char* const kBackupsWrittenKey;  // "BackupsWritten"
extern const char* const kToolMarkerKey;      // "ToolDataMarkerWritten"
// A component copied into place whose registration may not have been
// started yet: the repeated run copies and registers it again, whatever the
// version test says.
extern const char* const kPendingRegistrationKey;  // "PendingRegistration"
// The tool-data set-up of the job has run: a repeated run does not start it
// again.
extern const char* const kToolSetUpKey;  // "ToolDataSetUpDone"
// Key of the job file: the plant-data set-up of this job has run.
extern const char* const kPlantSetUpKey;  // "PlantDataSetUpDone"

class Procedure;
// Writes a key of the resume state (value nullopt deletes it). False when
// the job file does not take it: reported as a failure of step `line`
// that names the file and the key; the caller stops the run.
bool WriteResumeState(Procedure& p, int line, const char* key,
                      const std::optional<std::string>& value);

// The export's note in the job file (section GLOBAL) while its file is
// complete and its rows may still be in the table: the highest SysId in the
// file and the number of its rows.
extern const char* const kAlarmsExportedUpToKey;  // "AlarmsExportedUpTo"
extern const char* const kAlarmsExportedKey;      // "AlarmsExported"

}  // namespace zel

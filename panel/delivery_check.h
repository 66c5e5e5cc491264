// The check of a staged job before the installation changes anything on
// the panel: a runtime delivery must hold its oem tree with panmain.exe and
// its brevant tree, and the staged files must be those of the delivery's
// manifest where the transfer wrote one.
#pragma once
#include <string>
#include <vector>

#include "startup/manifest.h"

namespace zel {

class ErmZelDir;

// Key of the job file (section GLOBAL) that records a passed check: a run
// repeated after a restart or a power cut goes on without it, since the
// set-ups of the first run may have written into the staging folder. Its
// value is the token of the run that checked; it counts only while the
// panel's own record of that run (kCheckedRunFile below the Brevant
// folder) holds the same token, so a key written by hand or carried in by
// a transfer counts for nothing.
extern const char* const kDeliveryCheckedKey;  // "DeliveryChecked"
extern const char* const kCheckedRunFile;      // "zelname.run"

// Whether the job staged in stagingFolder ("d:\VELMORA") may be installed;
// typeCode is the runtime type code, below 0 for a project; brevant is the
// panel application's folder. A refusal is reported in the window's error
// box and the log; nothing is changed then. A check that cannot complete
// is a refusal. On a pass the run's job token is set (SetRunJob).
bool CheckStagedDelivery(ErmZelDir& window, const std::string& stagingFolder, int typeCode,
                         const std::string& brevant = "f:\\");

// The token of the passed check of the job in jobFile, "" when there is
// none that counts.
std::string CheckedRun(const std::string& brevant, const std::string& jobFile);
// Forgets the passed check (the panel's record and the key): the job is
// checked again before its next run. Ignores errors.
void ForgetCheckedRun(const std::string& brevant, const std::string& jobFile);

// What the install type's file table needs in a staged runtime delivery
// below S (with its backslash) and is not there; "" when complete.
std::string MissingFromRuntime(const std::string& S, int typeCode);

// The differences between the staged tree and the manifest's entries, as
// "<path> (missing|changed|not in the manifest)", in manifest order and
// then the extra files.
std::vector<std::string> ManifestDifferences(const std::string& staging,
                                             const std::vector<ManifestEntry>& manifest);

}  // namespace zel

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
// set-ups of the first run may have written into the staging folder.
extern const char* const kDeliveryCheckedKey;  // "DeliveryChecked"

// Whether the job staged in stagingFolder ("d:\VELMORA") may be installed;
// typeCode is the runtime type code, below 0 for a project. A refusal is
// reported in the window's error box and the log; nothing is changed then.
bool CheckStagedDelivery(ErmZelDir& window, const std::string& stagingFolder, int typeCode);

// The differences between the staged tree and the manifest's entries, as
// "<path> (missing|changed|not in the manifest)", in manifest order and
// then the extra files.
std::vector<std::string> ManifestDifferences(const std::string& staging,
                                             const std::vector<ManifestEntry>& manifest);

}  // namespace zel

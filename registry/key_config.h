// Task entries of the hosted visualisation runtime in the panel's task
// configuration.
#pragma once
#include <string>

namespace zel {

struct VisualisationRuntime {
  std::string version;
  std::string folder;
  std::string program;    // program and project, backslashes doubled
  std::string className;
};

// The runtime the task entries must point at.
VisualisationRuntime FindVisualisationRuntime();

// Adjusts DisableKeysHigh (and, for other tasks than "panmain", the command
// line and window class) of the task entry to the installed runtime.
void SetDisableKeyHigh(const std::string& sTaskName);

// The new entry text for a runtime; exposed for tests.
std::string AdjustTaskEntry(const std::string& entry, const std::string& sTaskName,
                            const VisualisationRuntime& runtime);

}  // namespace zel

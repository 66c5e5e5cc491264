// The errors of an installation run outlive a restart of Windows in the
// middle of it: every restart point saves them as InstallErrors in the job
// file first, and the next run of the job shows them.
#pragma once
#include <cstdint>
#include <string>

namespace zel {

// Reports the errors a run before a restart saved in jobFile (into the
// progress form's error box); from here on the run counts its own on top of
// them. Returns their number.
int32_t TakeOverRunErrors(const std::string& jobFile);
// Saves the errors of the run so far, with those taken over, into jobFile;
// called right before a restart of Windows. Nothing when there are none.
void SaveRunErrorsBeforeRestart(const std::string& jobFile);

}  // namespace zel

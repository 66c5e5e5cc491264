// One function that hears of every change a file is about to undergo in
// this process: written, appended to, replaced, moved or deleted. An
// installation keeps the first versions of the files it changes with it.
#pragma once
#include <string>

namespace zel::files {

using BeforeChangeHook = void (*)(const std::string& path);
// nullptr ends it. Changes made by the hook itself are not reported.
void SetBeforeChangeHook(BeforeChangeHook hook);

// Called by the file functions before they change path.
void BeforeChange(const std::string& path);

}  // namespace zel::files

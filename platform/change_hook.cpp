/*
 * Keeps one process-wide before-change callback and calls it with a path, skipping any call made
 * while the callback itself runs.
 */
#include "platform/change_hook.h"

namespace zel::files {

namespace {
BeforeChangeHook g_hook = nullptr;
bool g_inHook = false;
}  // namespace

void SetBeforeChangeHook(BeforeChangeHook hook) { g_hook = hook; }

void BeforeChange(const std::string& path) {
  if (!g_hook || g_inHook) return;
  g_inHook = true;
  g_hook(path);
  g_inHook = false;
}

}  // namespace zel::files

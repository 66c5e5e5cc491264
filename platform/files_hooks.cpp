#include "platform/files.h"

namespace zel::files {

namespace {
PathHook g_listingHook = nullptr;
PathHook g_changeHook = nullptr;
PathHook g_flushHook = nullptr;
}  // namespace

void SetListingHook(PathHook hook) { g_listingHook = hook; }
void SetChangeHook(PathHook hook) { g_changeHook = hook; }
PathHook ChangeHook() { return g_changeHook; }
void SetFlushHook(PathHook hook) { g_flushHook = hook; }
PathHook FlushHook() { return g_flushHook; }

void NoteListing(const std::string& folder) {
  if (g_listingHook) g_listingHook(folder);
}

void NoteChange(const std::string& path) {
  if (g_changeHook) g_changeHook(path);
}

void NoteFlush(const std::string& path) {
  if (g_flushHook) g_flushHook(path);
}

}  // namespace zel::files

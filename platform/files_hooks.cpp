#include "platform/files.h"

namespace zel::files {

namespace {
PathHook g_listingHook = nullptr;
PathHook g_changeHook = nullptr;
}  // namespace

void SetListingHook(PathHook hook) { g_listingHook = hook; }
void SetChangeHook(PathHook hook) { g_changeHook = hook; }
PathHook ChangeHook() { return g_changeHook; }

void NoteListing(const std::string& folder) {
  if (g_listingHook) g_listingHook(folder);
}

void NoteChange(const std::string& path) {
  if (g_changeHook) g_changeHook(path);
}

}  // namespace zel::files

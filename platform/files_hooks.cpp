/*
 * Holds the file layer's hook pointers and the functions the implementations call, each of which
 * forwards to its hook when one is set.
 */
#include "platform/files.h"

#include "platform/hash.h"

namespace zel::files {

namespace {
BeforeChangeHook g_beforeChangeHook = nullptr;
bool g_inBeforeChangeHook = false;
PathHook g_listingHook = nullptr;
PathHook g_changeHook = nullptr;
PathHook g_flushHook = nullptr;
}  // namespace

void SetBeforeChangeHook(BeforeChangeHook hook) { g_beforeChangeHook = hook; }
void SetListingHook(PathHook hook) { g_listingHook = hook; }
void SetChangeHook(PathHook hook) { g_changeHook = hook; }
PathHook ChangeHook() { return g_changeHook; }
void SetFlushHook(PathHook hook) { g_flushHook = hook; }
PathHook FlushHook() { return g_flushHook; }

bool BeforeChange(const std::string& path) {
  // No hook, or a change made from inside the hook, counts as allowed; the flag keeps the hook
  // from hearing its own changes.
  if (!g_beforeChangeHook || g_inBeforeChangeHook) return true;
  g_inBeforeChangeHook = true;
  bool ok = g_beforeChangeHook(path);
  g_inBeforeChangeHook = false;
  return ok;
}

void NoteListing(const std::string& folder) {
  if (g_listingHook) g_listingHook(folder);
}

void NoteChange(const std::string& path) {
  // Cached copy digests for the path are dropped even when no change hook is set.
  hash::ForgetCopyDigests(path);
  if (g_changeHook) g_changeHook(path);
}

void NoteFlush(const std::string& path) {
  if (g_flushHook) g_flushHook(path);
}

}  // namespace zel::files

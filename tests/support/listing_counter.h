// Counts the folder listings of the files layer, for tests that bound the
// work of a run instead of its time.
#pragma once
#include <map>
#include <string>

#include "platform/files.h"
#include "platform/text.h"

namespace zel::test {

// Listings by folder (upper case, no trailing backslash) from now until the
// listing hook is taken away (files::SetListingHook(nullptr)).
inline std::map<std::string, int>& CountListings() {
  static std::map<std::string, int> listed;
  listed.clear();
  files::SetListingHook([](const std::string& folder) {
    std::string key = Upper(folder);
    while (!key.empty() && key.back() == '\\') key.pop_back();
    ++listed[key];
  });
  return listed;
}

}  // namespace zel::test

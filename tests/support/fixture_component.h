// The generated component images of the build (small Windows images with a
// version resource), by file name; "" where the build made none. Test
// targets that have them define ZEL_FIXTURE_COMPONENTS.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/fixture_paths.h"

namespace zel::test {

inline std::string Component(const std::string& name) {
#ifdef ZEL_FIXTURE_COMPONENTS
  std::ifstream in(std::string(ZEL_FIXTURE_COMPONENTS) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
#else
  (void)name;
  return "";
#endif
}

}  // namespace zel::test
